#pragma once

#include <napi.h>

#include <cstdint>
#include <string>

#include "native-src/Shared/src/proxy_resolver_descriptor.h"
#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The operation a background request runs. The numbers are fixed; they are not 0 to 3.
enum class RequestKind : int32_t {
  GetOSLocale = 2,
  ProxiesForURL = 5,
  LocalhostProxied = 9,
  PacProxyStatus = 10,
};

// One background request: runs its operation on a pool thread and hands the text to the
// callback on the JavaScript thread as its only argument, null when it is empty. Owns itself
// once queued and deletes itself after completing.
class ProxyResolverWorker : public Napi::AsyncWorker {
 public:
  // Takes over the descriptor, which the entry has read already (its getters run before the
  // host's work exists, so a hook on asynchronous resources sees them first, and a getter that
  // throws leaves no work behind), and captures the caller's context, which sees what the
  // getters changed. A failure to create the host's work leaves its error pending; the worker
  // must then be destroyed unqueued.
  ProxyResolverWorker(const Napi::Function& callback, RequestKind request_kind,
                      ProxyResolverDescriptor&& request_descriptor);

  void Execute() override;
  void OnOK() override;

 private:
  RequestKind kind;
  std::string result;
  ProxyResolverDescriptor descriptor;
  platform::CallerContext caller;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
