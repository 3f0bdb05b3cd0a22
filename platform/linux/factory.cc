#include "platform/linux/gssapi_sspi.h"
#include "platform/linux/stream_diagnostics.h"
#include "platform/platform.h"
#include "platform/portable/base64_lines.h"
#include "platform/portable/worker_pool.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static linux_backend::StreamDiagnostics diagnostics;
  static linux_backend::GssapiSspi sspi;
  static portable::Base64Lines binary_to_string;
  static portable::WorkerPool work_queue;
  static Services services{diagnostics, sspi, binary_to_string, work_queue};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
