#pragma once

#include <napi.h>

#include <memory>
#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver {

// An environment cleanup hook tied to one thread-safe function. Node frees a thread-safe
// function while its environment is torn down, whatever its thread count, so other threads that
// still hold it must stop first: `run(argument)` tells them. `owner` keeps `argument` alive for
// as long as the hook stays registered.
struct EnvironmentHook {
  napi_cleanup_hook run;
  void* argument;
  std::shared_ptr<void> owner;
};

namespace internal {

// The function's finalizer: once the function is gone its hook has nothing left to guard.
struct RemoveEnvironmentHook {
  template <typename Context>
  void operator()(Napi::Env env, EnvironmentHook* hook, Context* /*context*/) const {
    const std::unique_ptr<EnvironmentHook> owned(hook);
    napi_remove_env_cleanup_hook(env, owned->run, owned->argument);
  }
};

}  // namespace internal

// Makes a thread-safe function of one thread with an unlimited queue, then adds `hook`. Hooks
// run newest first, so the hook runs before the function's own cleanup frees it. On failure the
// error stays pending, the function is empty and no hook is added.
template <typename Function>
Function NewFunctionWithEnvironmentHook(Napi::Env env, const Napi::Function& callback,
                                        const char* resource_name, EnvironmentHook hook) {
  auto finalizer_data = std::make_unique<EnvironmentHook>(std::move(hook));
  Function function = Function::New(env, callback, resource_name, 0, 1, nullptr,
                                    internal::RemoveEnvironmentHook{}, finalizer_data.get());
  if (function) {
    napi_add_env_cleanup_hook(env, finalizer_data->run, finalizer_data->argument);
    finalizer_data.release();  // The finalizer owns it now.
  }
  return function;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
