#include "platform/platform.h"
#include "platform/win32/crypt32_certificate_stores.h"
#include "platform/win32/stream_diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static win32::StreamDiagnostics diagnostics;
  static win32::Crypt32CertificateStores certificate_stores;
  static Services services{diagnostics, certificate_stores};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
