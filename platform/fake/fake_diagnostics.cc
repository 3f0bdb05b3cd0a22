#include "platform/fake/fake_diagnostics.h"

#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

void FakeDiagnostics::Write(DiagnosticStream stream, std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({stream, std::string(text)});
}

std::vector<DiagnosticLine> FakeDiagnostics::TakeLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(lines_, {});
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
