#include <napi.h>

#include <memory>
#include <optional>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/descriptor_arguments.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/proxy_resolver_worker.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// `descriptor_object` is null for the kinds that take none.
void QueueRequest(Napi::Env env, const Napi::Function& callback, RequestKind kind,
                  const Napi::Object* descriptor_object) {
  auto worker = std::make_unique<ProxyResolverWorker>(callback, kind, descriptor_object);
  // A failure to create the host's work, or a descriptor getter that threw, leaves its error
  // pending; the call then throws it and makes no request.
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
  QueueRequest(env, info[0].As<Napi::Function>(), kind, nullptr);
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

Napi::Value ProxiesForURL(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::optional<Napi::EscapableHandleScope> scope;
  if (!CheckDescriptorArguments(info, scope)) {
    return env.Undefined();
  }
  const Napi::Object descriptor_object = info[0].As<Napi::Object>();
  QueueRequest(env, info[1].As<Napi::Function>(), RequestKind::ProxiesForURL, &descriptor_object);
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
