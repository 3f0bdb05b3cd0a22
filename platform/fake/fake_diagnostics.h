#pragma once

#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/fake/call_log.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

struct DiagnosticLine {
  DiagnosticStream stream;
  std::string text;
};

// Keeps every line instead of printing it, with its stream, which tests compare as a field.
class FakeDiagnostics final : public Diagnostics {
 public:
  void Write(DiagnosticStream stream, std::string_view text) override;

  // The lines written since the last call, oldest first; the record starts empty again.
  std::vector<DiagnosticLine> TakeLines() { return lines_.Take(); }

 private:
  RecordLog<DiagnosticLine> lines_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
