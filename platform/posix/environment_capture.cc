#include "platform/posix/environment_capture.h"

#include <cstdlib>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

// Upper-case HTTP_PROXY is left out on purpose: CGI hosts fill it from a request header.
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
