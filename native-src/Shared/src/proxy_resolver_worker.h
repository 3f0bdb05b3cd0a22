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
  // Reads the descriptor object, when there is one, straight into the worker (no copy of its
  // texts, the password's included), then captures the caller's context: after the getters, so
  // that what they change is seen. A getter that threw leaves its exception pending; the
  // worker must then be destroyed unqueued.
  ProxyResolverWorker(const Napi::Function& callback, RequestKind request_kind,
                      const Napi::Object* descriptor_object);

  void Execute() override;
  void OnOK() override;

 private:
  RequestKind kind;
  std::string result;
  ProxyResolverDescriptor descriptor;
  platform::CallerContext caller;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
