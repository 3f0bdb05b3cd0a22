#include "platform/platform.h"
#include "platform/win32/crypt32_binary_to_string.h"
#include "platform/win32/secur32_sspi.h"
#include "platform/win32/stream_diagnostics.h"
#include "platform/win32/thread_pool_work_queue.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static win32::StreamDiagnostics diagnostics;
  static win32::Secur32Sspi sspi;
  static win32::Crypt32BinaryToString binary_to_string;
  static win32::ThreadPoolWorkQueue work_queue;
  static Services services{diagnostics, sspi, binary_to_string, work_queue};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
