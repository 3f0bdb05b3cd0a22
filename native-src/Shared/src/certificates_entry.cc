#include <napi.h>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

Napi::Value SystemRootCA(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::EscapableHandleScope scope(env);
  // Only a call with exactly one argument reads store names, and that argument must be an array.
  if (info.Length() == 1 && !info[0].IsArray()) {
    ThrowArgumentError(env, kExpectedArray);
    return env.Null();
  }
  ThrowNotAvailableYet(env, "SystemRootCA");
  return env.Null();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
