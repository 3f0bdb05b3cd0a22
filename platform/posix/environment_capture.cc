#include "platform/posix/environment_capture.h"

#include <cstdlib>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

constexpr const char* kVariables[] = {
    "http_proxy",
    "https_proxy",
    "HTTPS_PROXY",
    "ftp_proxy",
    "FTP_PROXY",
    "all_proxy",
    "ALL_PROXY",
    "no_proxy",
    "NO_PROXY",
    "LC_ALL",
    "LC_MESSAGES",
    "LC_CTYPE",
    "LANG",
    // KDE's ProxyType 4 may name these too (the proxy variables read HTTP_PROXY no further).
    "HTTP_PROXY",
    "socks_proxy",
    "SOCKS_PROXY",
    // Which desktop's settings apply, and where KDE keeps them.
    "XDG_CURRENT_DESKTOP",
    "DESKTOP_SESSION",
    "KDE_FULL_SESSION",
    "XDG_CONFIG_HOME",
    "HOME",
};

}  // namespace

CallerContext EnvironmentCapture::Capture() {
  CallerContext context;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      context.environment.emplace(name, value);
    }
  }
  return context;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
