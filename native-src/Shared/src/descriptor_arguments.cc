#include "native-src/Shared/src/descriptor_arguments.h"

#include "native-src/Shared/src/argument_checks.h"

namespace norvo::qvlibrary::nodeproxyresolver {

bool CheckDescriptorArguments(const Napi::CallbackInfo& info,
                              std::optional<Napi::EscapableHandleScope>& scope) {
  Napi::Env env = info.Env();
  if (!IsDescriptor(info[0])) {
    ThrowArgumentError(env, kExpectedDescriptor);
    return false;
  }
  scope.emplace(env);
  if (!IsCallback(info[1])) {
    ThrowArgumentError(env, kExpectedCallback);
    return false;
  }
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
