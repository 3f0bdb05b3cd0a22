// Feeds arbitrary bytes to the kioslaverc reader as a file's text: it must not fail, and a
// manual configuration's rule list must hold only "key=server" entries of the four known keys,
// in order, each server one token of the rule list.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/kioslaverc.h"
#include "platform/proxy_list_separators.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "kioslaverc fuzz check failed: %s\n", what);
  std::abort();
}

void CheckRules(std::string_view rules) {
  constexpr std::string_view kKeys[] = {"http=", "https=", "ftp=", "socks="};
  std::size_t next_key = 0;
  while (!rules.empty()) {
    const auto end = rules.find(';');
    const std::string_view entry = rules.substr(0, end);
    rules = end == std::string_view::npos ? std::string_view() : rules.substr(end + 1);
    while (next_key < std::size(kKeys) && entry.rfind(kKeys[next_key], 0) != 0) ++next_key;
    Require(next_key < std::size(kKeys), "an entry of a known key, in order");
    const std::string_view server = entry.substr(kKeys[next_key].size());
    ++next_key;
    Require(!server.empty(), "a server in each entry");
    for (const char c : server) {
      Require(!IsRuleSeparator(c) && c != '=', "one token per server");
    }
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace norvo::qvlibrary::nodeproxyresolver::platform;
  const std::string text(reinterpret_cast<const char*>(data), size);
  posix::KdeProxySettings settings = posix::ParseKioslaverc(text);
  settings.type = posix::KdeProxyType::kManual;
  const IeProxyConfig config = posix::KdeProxyConfig(settings, {});
  if (config.proxy.utf8) {
    posix::CheckRules(*config.proxy.utf8);
  }
  return 0;
}
