#include "native-src/Shared/src/proxy_resolver_worker.h"

#include <utility>

#include "locale/os_locale.h"
#include "native-src/Shared/src/uncaught_exception.h"
#include "platform/platform.h"
#include "proxy-discovery/localhost_exemption.h"
#include "proxy-discovery/pac_status.h"
#include "proxy-discovery/proxy_for_url.h"

namespace norvo::qvlibrary::nodeproxyresolver {

ProxyResolverWorker::ProxyResolverWorker(const Napi::Function& callback, RequestKind request_kind,
                                         ProxyResolverDescriptor&& request_descriptor)
    : Napi::AsyncWorker(callback),
      kind(request_kind),
      descriptor(std::move(request_descriptor)),
      caller(platform::System().caller_context.Capture()) {}

// Each operation catches its own failures, so nothing here can throw.
void ProxyResolverWorker::Execute() {
  switch (kind) {
    case RequestKind::GetOSLocale:
      result = ResolveOSLocale(caller);
      break;
    case RequestKind::ProxiesForURL:
      result = ResolveProxyForUrl(caller, descriptor.input);
      break;
    case RequestKind::LocalhostProxied:
      result = IsLocalhostProxied(caller);
      break;
    case RequestKind::PacProxyStatus:
      result = ProbePacStatus(caller);
      break;
  }
}

void ProxyResolverWorker::OnOK() {
  Napi::Env env = Env();
  Napi::HandleScope scope(env);
  // The text ends at its first NUL, as a C string would.
  const Napi::Value value = result.empty() ? env.Null() : Napi::String::New(env, result.c_str());
  CallReportingExceptions(env, Callback().Value(), {value});
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
