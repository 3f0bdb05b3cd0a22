# GLib's own answer for each URL of argv, from the default proxy resolver (the GNOME one of
# glib-networking when GIO_USE_PROXY_RESOLVER=gnome), as JSON: {url: [proxy URIs]}.
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

resolver = Gio.ProxyResolver.get_default()
if type(resolver).__gtype__.name != "GProxyResolverGnome":
    sys.exit("not GLib's GNOME resolver: " + type(resolver).__gtype__.name)
print(json.dumps({url: resolver.lookup(url, None) for url in sys.argv[1:]}))
