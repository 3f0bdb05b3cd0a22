#include "platform/linux/fd_events.h"
#include "platform/linux/netlink_address_change.h"
#include "platform/linux/quiet_registry_watch.h"
#include "platform/linux/stream_diagnostics.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

Services& System() {
  static linux_backend::StreamDiagnostics diagnostics;
  static linux_backend::FdEvents events;
  static linux_backend::QuietRegistryWatch registry_watch;
  static linux_backend::NetlinkAddressChange address_change{events};
  static StandardThreads threads;
  static Services services{diagnostics, events, registry_watch, address_change, threads};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
