#pragma once

#include <napi.h>

#include <initializer_list>

namespace norvo::qvlibrary::nodeproxyresolver {

// Calls a JavaScript callback from a delivery on the JavaScript thread. A callback that throws is
// handed to the process as an uncaught exception at once, as a throw from any Node callback is:
// 'uncaughtException' listeners see it, and without one the process ends with its stack. Left
// pending instead, a thread-safe function's delivery would drop it with a deprecation warning,
// and after asynchronous work Node would raise it again from the next call into the module.
inline void CallReportingExceptions(Napi::Env env, const Napi::Function& callback,
                                    const std::initializer_list<napi_value>& arguments) {
  callback.Call(env.Undefined(), arguments);
  napi_value thrown = nullptr;
  if (env.IsExceptionPending() && napi_get_and_clear_last_exception(env, &thrown) == napi_ok) {
    napi_fatal_exception(env, thrown);
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
