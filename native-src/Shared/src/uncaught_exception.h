#pragma once

#include <napi.h>

#include <initializer_list>

namespace norvo::qvlibrary::nodeproxyresolver {

// Calls `callback` from a thread-safe function's delivery. Node does not report an exception
// left pending there (it only prints a deprecation warning and drops it), so a callback that
// throws is handed to the process as an uncaught exception, as a throw from any other Node
// callback would be: 'uncaughtException' listeners see it, and without one the process ends.
inline void CallReportingExceptions(Napi::Env env, const Napi::Function& callback,
                                    const std::initializer_list<napi_value>& arguments) {
  callback.Call(env.Undefined(), arguments);
  napi_value thrown = nullptr;
  if (env.IsExceptionPending() && napi_get_and_clear_last_exception(env, &thrown) == napi_ok) {
    napi_fatal_exception(env, thrown);
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
