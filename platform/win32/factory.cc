#include "platform/platform.h"
#include "platform/win32/advapi_registry_watch.h"
#include "platform/win32/ip_helper_address_change.h"
#include "platform/win32/kernel_events.h"
#include "platform/win32/stream_diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static win32::StreamDiagnostics diagnostics;
  static win32::KernelEvents events;
  static win32::AdvapiRegistryWatch registry_watch;
  static win32::IpHelperAddressChange address_change{events};
  static StandardThreads threads;
  static Services services{diagnostics, events, registry_watch, address_change, threads};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
