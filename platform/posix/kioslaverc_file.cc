#include "platform/posix/kioslaverc_file.h"

#include <fstream>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

constexpr std::streamsize kMaximumSize = 1 << 20;

}  // namespace

std::optional<std::string> KioslavercFolder(const CallerContext& caller) {
  const auto config_home = caller.environment.find("XDG_CONFIG_HOME");
  if (config_home != caller.environment.end() && config_home->second.front() == '/') {
    return config_home->second;
  }
  const auto home = caller.environment.find("HOME");
  if (home == caller.environment.end()) {
    return std::nullopt;
  }
  return home->second + "/.config";
}

std::optional<KdeProxySettings> ReadKioslaverc(const std::string& folder) {
  std::ifstream file(folder + "/" + kKioslavercName, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0 || size > kMaximumSize) {
    return std::nullopt;
  }
  file.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  if (!file.read(text.data(), size)) {
    return std::nullopt;
  }
  return ParseKioslaverc(text);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
