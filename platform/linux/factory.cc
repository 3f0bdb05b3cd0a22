#include "platform/linux/curl_pac_fetch.h"
#include "platform/linux/exit_guard.h"
#include "platform/linux/fd_events.h"
#include "platform/linux/gsettings_proxy.h"
#include "platform/linux/gssapi_sspi.h"
#include "platform/linux/netlink_address_change.h"
#include "platform/linux/settings_registry_watch.h"
#include "platform/linux/trust_store_certificates.h"
#include "platform/never_destroyed.h"
#include "platform/platform.h"
#include "platform/portable/base64_lines.h"
#include "platform/portable/worker_pool.h"
#include "platform/posix/desktop_winhttp.h"
#include "platform/posix/environment_capture.h"
#include "platform/posix/environment_registry.h"
#include "platform/posix/getaddrinfo_name_lookup.h"
#include "platform/posix/locale_environment.h"
#include "platform/posix/pac_file.h"
#include "platform/posix/settings_cache.h"
#include "platform/posix/settings_changes.h"
#include "platform/posix/stream_diagnostics.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

namespace {

// The backends behind the services. Pool and watch threads are never joined, so they may still
// be using these while the process runs its static destructors at exit: they are never destroyed.
struct LinuxBackends {
  posix::StreamDiagnostics diagnostics;
  linux_backend::FdEvents events;
  posix::DesktopSettingsCache settings_cache{linux_backend::ReadGnomeSettings};
  linux_backend::ChangeWatchHolder change_watch{settings_cache};
  linux_backend::SettingsRegistryWatch registry_watch{change_watch};
  linux_backend::NetlinkAddressChange address_change{events, change_watch};
  StandardThreads threads;
  posix::EnvironmentCapture caller_context;
  // Forgets fetched scripts when the settings change, and detection's result too when the
  // network does.
  posix::PacDiscovery pac_discovery{posix::PacUrlFetch(&linux_backend::FetchPacOverHttp),
                                    posix::SystemWpadResolver()};
  posix::DesktopWinHttp winhttp{settings_cache.Readers(), pac_discovery};
  posix::EnvironmentRegistry registry{winhttp};
  posix::EnvironmentLanguage language;
  linux_backend::TrustStoreCertificates certificate_stores;
  linux_backend::GssapiSspi sspi;
  portable::Base64Lines binary_to_string;
  portable::WorkerPool work_queue;
  posix::GetaddrinfoNameLookup name_lookup;
  linux_backend::ExitGuard exit_guard{work_queue};

  LinuxBackends() {
    posix::OnSettingsChanged([this] { pac_discovery.OnSettingsChanged(); });
    posix::OnNetworkChanged([this] { pac_discovery.OnNetworkChanged(); });
  }
};

}  // namespace

Services& System() {
  static NeverDestroyed<LinuxBackends> backends;
  LinuxBackends& backend = backends.value;
  static Services services{backend.diagnostics,    backend.events,
                           backend.registry_watch, backend.address_change,
                           backend.threads,        backend.caller_context,
                           backend.winhttp,        backend.registry,
                           backend.language,       backend.certificate_stores,
                           backend.sspi,           backend.binary_to_string,
                           backend.work_queue,     backend.name_lookup};
  return services;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
