#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// One of the http, https, ftp and socks children of org.gnome.system.proxy.
struct GnomeProxyServer {
  std::string host;
  int32_t port = 0;
};

// The keys of org.gnome.system.proxy that say which proxy applies.
struct GnomeProxySettings {
  std::string mode;  // "none", "manual" or "auto"
  std::string autoconfig_url;
  std::vector<std::string> ignore_hosts;
  bool use_same_proxy = false;
  GnomeProxyServer http;
  GnomeProxyServer https;
  GnomeProxyServer ftp;
  GnomeProxyServer socks;
};

// The settings as Internet Options would hold them, with the meaning GLib's GNOME proxy resolver
// gives them. Manual: the rule list "http=h:p;https=h:p;ftp=h:p;socks=h:p" of the servers whose
// host is set (https falling back to the http server; with use-same-proxy and no SOCKS server,
// the http server also as the bare default entry, for every other scheme). Auto: the PAC URL, or
// automatic detection when it is empty. ignore-hosts, joined by commas, is the bypass list in
// both (kIgnoreHosts). Any other mode: no proxy. The source is kGnome.
IeProxyConfig GnomeProxyConfig(const GnomeProxySettings& settings);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
