#include "platform/linux/stream_diagnostics.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static linux_backend::StreamDiagnostics diagnostics;
  static Services services{diagnostics};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
