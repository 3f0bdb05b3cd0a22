#pragma once

#include <optional>

#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

inline constexpr char kGnomeProxySchema[] = "org.gnome.system.proxy";
inline constexpr const char* kGnomeProxyServers[] = {"http", "https", "ftp", "socks"};

// GNOME's proxy settings (org.gnome.system.proxy and its http, https, ftp and socks children)
// read through GSettings from libgio-2.0.so.0, opened on the first call, so that the add-on loads
// and answers on machines without GLib. Nothing when the library, one of its functions, a schema
// or a key is missing: GLib aborts the process on an unknown schema or key, so each is looked up
// first. Safe on any thread: each read makes its own GSettings objects, one read at a time; no
// main loop is needed to read (the keyfile backend's values are current only while the watch runs
// SettingsContext, see gio_library.h). GLib reads its own variables (GSETTINGS_BACKEND,
// XDG_CONFIG_HOME, XDG_DATA_DIRS...) itself when it first starts.
std::optional<IeProxyConfig> ReadGnomeSettings();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
