#pragma once

#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// Where the lines go that never reach JavaScript. Windows keeps separate narrow and wide C
// streams; a backend may map them onto one stream as long as each line's text is kept.
enum class DiagnosticStream {
  kStandardOutput,
  kStandardError,
  kWideStandardError,
};

// Diagnostics is introduced so that tests can read the lines the subsystems print.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;

  // Writes the UTF-8 text as it stands (it carries its own line end) and flushes the stream.
  virtual void Write(DiagnosticStream stream, std::string_view text) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
