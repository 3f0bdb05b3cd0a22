#include "platform/platform.h"
#include "platform/win32/stream_diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static win32::StreamDiagnostics diagnostics;
  static Services services{diagnostics};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
