#include <napi.h>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

Napi::Value CallbackOnlyRequest(const Napi::CallbackInfo& info, const char* function_name) {
  Napi::Env env = info.Env();
  Napi::EscapableHandleScope scope(env);
  if (!IsCallback(info[0])) {
    ThrowArgumentError(env, kExpectedCallback);
    return env.Undefined();
  }
  ThrowNotAvailableYet(env, function_name);
  return env.Undefined();
}

}  // namespace

Napi::Value GetOSLocale(const Napi::CallbackInfo& info) {
  return CallbackOnlyRequest(info, "GetOSLocale");
}

Napi::Value LocalhostProxied(const Napi::CallbackInfo& info) {
  return CallbackOnlyRequest(info, "LocalhostProxied");
}

Napi::Value PacProxyStatus(const Napi::CallbackInfo& info) {
  return CallbackOnlyRequest(info, "PacProxyStatus");
}

Napi::Value ProxiesForURL(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!IsDescriptor(info[0])) {
    ThrowArgumentError(env, kExpectedDescriptor);
    return env.Undefined();
  }
  Napi::EscapableHandleScope scope(env);
  if (!IsCallback(info[1])) {
    ThrowArgumentError(env, kExpectedCallback);
    return env.Undefined();
  }
  ThrowNotAvailableYet(env, "ProxiesForURL");
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
