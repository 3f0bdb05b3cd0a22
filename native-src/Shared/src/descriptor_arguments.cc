#include "native-src/Shared/src/descriptor_arguments.h"

#include "native-src/Shared/src/argument_checks.h"

namespace norvo::qvlibrary::nodeproxyresolver {

std::optional<ProxyResolverDescriptor> ReadDescriptorArguments(
    const Napi::CallbackInfo& info, std::optional<Napi::EscapableHandleScope>& scope) {
  Napi::Env env = info.Env();
  if (!IsDescriptor(info[0])) {
    ThrowArgumentError(env, kExpectedDescriptor);
    return std::nullopt;
  }
  scope.emplace(env);
  if (!IsCallback(info[1])) {
    ThrowArgumentError(env, kExpectedCallback);
    return std::nullopt;
  }
  std::optional<ProxyResolverDescriptor> descriptor(std::in_place, info[0].As<Napi::Object>());
  // A getter that threw left the record incomplete: no request may be made with it.
  if (env.IsExceptionPending()) {
    return std::nullopt;
  }
  return descriptor;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
