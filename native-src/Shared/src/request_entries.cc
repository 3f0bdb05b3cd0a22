#include <napi.h>

#include <memory>
#include <optional>
#include <utility>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/descriptor_arguments.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/proxy_resolver_descriptor.h"
#include "native-src/Shared/src/proxy_resolver_worker.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

void QueueRequest(Napi::Env env, const Napi::Function& callback, RequestKind kind,
                  ProxyResolverDescriptor&& descriptor) {
  auto worker = std::make_unique<ProxyResolverWorker>(callback, kind, std::move(descriptor));
  // A failure to create the host's work leaves its error pending; the call then throws it.
  if (env.IsExceptionPending()) {
    return;
  }
  worker.release()->Queue();
}

Napi::Value CallbackOnlyRequest(const Napi::CallbackInfo& info, RequestKind kind) {
  Napi::Env env = info.Env();
  Napi::EscapableHandleScope scope(env);
  if (!IsCallback(info[0])) {
    ThrowArgumentError(env, kExpectedCallback);
    return env.Undefined();
  }
  QueueRequest(env, info[0].As<Napi::Function>(), kind, ProxyResolverDescriptor());
  return env.Undefined();
}

}  // namespace

Napi::Value GetOSLocale(const Napi::CallbackInfo& info) {
  return CallbackOnlyRequest(info, RequestKind::GetOSLocale);
}

Napi::Value LocalhostProxied(const Napi::CallbackInfo& info) {
  return CallbackOnlyRequest(info, RequestKind::LocalhostProxied);
}

Napi::Value PacProxyStatus(const Napi::CallbackInfo& info) {
  return CallbackOnlyRequest(info, RequestKind::PacProxyStatus);
}

// The descriptor is read before the worker exists: the host's work is created with the worker,
// and a getter that throws must leave none behind.
Napi::Value ProxiesForURL(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::optional<Napi::EscapableHandleScope> scope;
  if (!CheckDescriptorArguments(info, scope)) {
    return env.Undefined();
  }
  ProxyResolverDescriptor descriptor(info[0].As<Napi::Object>());
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  QueueRequest(env, info[1].As<Napi::Function>(), RequestKind::ProxiesForURL,
               std::move(descriptor));
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
