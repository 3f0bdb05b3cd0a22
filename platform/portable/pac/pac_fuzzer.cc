// Feeds arbitrary bytes to the engine as a proxy script and to the answer reader as an answer:
// neither may fail, whatever the bytes; every entry read must be usable (a server of one token
// for a proxy, none for DIRECT).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/portable/pac/pac_script.h"
#include "platform/portable/pac/scripted_pac_host.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "proxy script fuzz check failed: %s\n", what);
  std::abort();
}

void CheckAnswer(std::string_view answer) {
  for (const ProxyEntry& entry : ParsePacAnswer(answer)) {
    if (entry.kind == ProxyKind::kDirect) {
      Require(entry.server.empty(), "no server for DIRECT");
      continue;
    }
    Require(!entry.server.empty(), "a server for each proxy");
    for (char c : entry.server) {
      Require(c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n', "one token");
    }
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace norvo::qvlibrary::nodeproxyresolver::platform::pac;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckAnswer(text);
  ScriptedPacHost host;
  host.ipv4_names["a.example"] = {"10.0.0.1"};
  host.all_names["a.example"] = {"2001:db8::1", "10.0.0.1"};
  PacLimits limits;
  limits.deadline = std::chrono::milliseconds(50);
  limits.memory_bytes = 4 * 1024 * 1024;
  PacLoadResult loaded = PacScript::Load(text, host, limits);
  if (loaded.script) {
    PacResult result = loaded.script->FindProxy("http://a.example/path", "a.example");
    if (result.outcome == PacOutcome::kAnswer) CheckAnswer(result.text);
  }
  return 0;
}
