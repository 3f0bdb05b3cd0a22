#include "platform/linux/starting_environment.h"

#include <fstream>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

constexpr const char* kVariables[] = {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                      "XDG_CONFIG_HOME", "HOME"};

}  // namespace

CallerContext StartingEnvironment() {
  CallerContext context;
  std::ifstream environ("/proc/self/environ", std::ios::binary);
  std::string entry;
  while (std::getline(environ, entry, '\0')) {
    const std::string::size_type equals = entry.find('=');
    if (equals == std::string::npos || equals + 1 == entry.size()) continue;
    for (const char* name : kVariables) {
      if (entry.compare(0, equals, name) == 0) {
        context.environment.emplace(name, entry.substr(equals + 1));
      }
    }
  }
  return context;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
