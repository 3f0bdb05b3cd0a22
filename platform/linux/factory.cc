#include "platform/linux/environment_capture.h"
#include "platform/linux/environment_registry.h"
#include "platform/linux/environment_winhttp.h"
#include "platform/linux/locale_environment.h"
#include "platform/linux/stream_diagnostics.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static linux_backend::StreamDiagnostics diagnostics;
  static linux_backend::EnvironmentCapture caller_context;
  static linux_backend::EnvironmentWinHttp winhttp;
  static linux_backend::EnvironmentRegistry registry;
  static linux_backend::EnvironmentLanguage language;
  static Services services{diagnostics, caller_context, winhttp, registry, language};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
