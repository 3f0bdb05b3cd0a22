#pragma once

#include "platform/diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// Every line goes out narrow, in UTF-8: on glibc a wide write to a stream fixes its orientation,
// and later narrow writes to it would be dropped.
class StreamDiagnostics final : public Diagnostics {
 public:
  void Write(DiagnosticStream stream, std::string_view text) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
