#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

struct DiagnosticLine {
  DiagnosticStream stream;
  std::string text;
};

// Keeps every line instead of printing it. Watch threads write while tests read, hence the lock.
class FakeDiagnostics final : public Diagnostics {
 public:
  void Write(DiagnosticStream stream, std::string_view text) override;

  // The lines written since the last call, oldest first; the record starts empty again.
  std::vector<DiagnosticLine> TakeLines();

 private:
  std::mutex mutex_;
  std::vector<DiagnosticLine> lines_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
