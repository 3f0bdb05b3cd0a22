#pragma once

#include "platform/diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// The C run-time's streams: narrow lines as bytes, wide lines through the wide stream.
class StreamDiagnostics final : public Diagnostics {
 public:
  void Write(DiagnosticStream stream, std::string_view text) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
