#include "platform/posix/stream_diagnostics.h"

#include <cstdio>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

void StreamDiagnostics::Write(DiagnosticStream stream, std::string_view text) {
  std::FILE* file = stream == DiagnosticStream::kStandardOutput ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
