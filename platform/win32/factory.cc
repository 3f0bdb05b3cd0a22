#include "platform/platform.h"
#include "platform/win32/advapi_registry_watch.h"
#include "platform/win32/crypt32_binary_to_string.h"
#include "platform/win32/crypt32_certificate_stores.h"
#include "platform/win32/ip_helper_address_change.h"
#include "platform/win32/kernel_events.h"
#include "platform/win32/language.h"
#include "platform/win32/registry.h"
#include "platform/win32/secur32_sspi.h"
#include "platform/win32/stream_diagnostics.h"
#include "platform/win32/thread_pool_work_queue.h"
#include "platform/win32/winhttp.h"
#include "platform/win32/winsock_name_lookup.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static win32::StreamDiagnostics diagnostics;
  static win32::KernelEvents events;
  static win32::AdvapiRegistryWatch registry_watch;
  static win32::IpHelperAddressChange address_change{events};
  static StandardThreads threads;
  static win32::NoCallerContext caller_context;
  static win32::SystemWinHttp winhttp;
  static win32::SystemRegistry registry;
  static win32::SystemLanguage language;
  static win32::Crypt32CertificateStores certificate_stores;
  static win32::Secur32Sspi sspi;
  static win32::Crypt32BinaryToString binary_to_string;
  static win32::ThreadPoolWorkQueue work_queue;
  static win32::WinsockNameLookup name_lookup;
  static Services services{
      diagnostics,    events,           registry_watch, address_change, threads,
      caller_context, winhttp,          registry,       language,       certificate_stores,
      sspi,           binary_to_string, work_queue,     name_lookup};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
