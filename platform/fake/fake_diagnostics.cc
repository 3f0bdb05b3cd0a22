#include "platform/fake/fake_diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

void FakeDiagnostics::Write(DiagnosticStream stream, std::string_view text) {
  lines_.Add({stream, std::string(text)});
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
