#pragma once

#include <napi.h>

#include <algorithm>
#include <initializer_list>

namespace norvo::qvlibrary::nodeproxyresolver {

// Calls a JavaScript callback from a delivery on the JavaScript thread. A callback that throws is
// handed to the process as an uncaught exception at once, as a throw from any Node callback is:
// 'uncaughtException' listeners see it, and without one the process ends with its stack. Left
// pending instead, a thread-safe function's delivery would drop it with a deprecation warning,
// and after asynchronous work Node would raise it again from the next call into the module.
// An argument that could not be made is null, with its Node-API error pending: the callback is
// then not called (a null handle would be taken for a live one) and that error is reported the
// same way, as there is no caller to throw it to.
inline void CallReportingExceptions(Napi::Env env, const Napi::Function& callback,
                                    const std::initializer_list<napi_value>& arguments) {
  if (std::none_of(arguments.begin(), arguments.end(),
                   [](napi_value argument) { return argument == nullptr; })) {
    callback.Call(env.Undefined(), arguments);
  }
  napi_value thrown = nullptr;
  if (env.IsExceptionPending() && napi_get_and_clear_last_exception(env, &thrown) == napi_ok) {
    napi_fatal_exception(env, thrown);
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
