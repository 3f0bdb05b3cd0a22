#include "platform/win32/stream_diagnostics.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/win32/text_conversion.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

void StreamDiagnostics::Write(DiagnosticStream stream, std::string_view text) {
  if (stream == DiagnosticStream::kWideStandardError) {
    std::fputws(Utf8ToWide(std::string(text)).c_str(), stderr);
    std::fflush(stderr);
    return;
  }
  std::FILE* file = stream == DiagnosticStream::kStandardOutput ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
