#include <napi.h>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

Napi::Value StartListeningForProxySettingsChanges(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!IsCallback(info[0])) {
    ThrowArgumentError(env, kExpectedCallback);
    return env.Undefined();
  }
  ThrowNotAvailableYet(env, "StartListeningForProxySettingsChanges");
  return env.Undefined();
}

// With no listener that can have been started there is nothing to stop.
Napi::Value StopListeningForProxySettingsChanges(const Napi::CallbackInfo& info) {
  return info.Env().Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
