#include "platform/linux/environment_capture.h"
#include "platform/linux/environment_registry.h"
#include "platform/linux/environment_winhttp.h"
#include "platform/linux/fd_events.h"
#include "platform/linux/gssapi_sspi.h"
#include "platform/linux/locale_environment.h"
#include "platform/linux/netlink_address_change.h"
#include "platform/linux/quiet_registry_watch.h"
#include "platform/linux/stream_diagnostics.h"
#include "platform/linux/trust_store_certificates.h"
#include "platform/platform.h"
#include "platform/portable/base64_lines.h"
#include "platform/portable/worker_pool.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static linux_backend::StreamDiagnostics diagnostics;
  static linux_backend::FdEvents events;
  static linux_backend::QuietRegistryWatch registry_watch;
  static linux_backend::NetlinkAddressChange address_change{events};
  static StandardThreads threads;
  static linux_backend::EnvironmentCapture caller_context;
  static linux_backend::EnvironmentWinHttp winhttp;
  static linux_backend::EnvironmentRegistry registry;
  static linux_backend::EnvironmentLanguage language;
  static linux_backend::TrustStoreCertificates certificate_stores;
  static linux_backend::GssapiSspi sspi;
  static portable::Base64Lines binary_to_string;
  static portable::WorkerPool work_queue;
  static Services services{
      diagnostics,    events,           registry_watch, address_change, threads,
      caller_context, winhttp,          registry,       language,       certificate_stores,
      sspi,           binary_to_string, work_queue};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
