#include <napi.h>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

Napi::Value GenerateNegotiateToken(const Napi::CallbackInfo& info) {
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
  ThrowNotAvailableYet(env, "GenerateNegotiateToken");
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
