#include "platform/linux/stream_diagnostics.h"
#include "platform/linux/trust_store_certificates.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static linux_backend::StreamDiagnostics diagnostics;
  static linux_backend::TrustStoreCertificates certificate_stores;
  static Services services{diagnostics, certificate_stores};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
