#include "native-src/Shared/src/argument_checks.h"

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

void ThrowArgumentError(Napi::Env env, const char* message) {
  Napi::TypeError::New(env, message).ThrowAsJavaScriptException();
}

void ThrowNotAvailableYet(Napi::Env env, const char* function_name) {
  Napi::Error::New(env, std::string(function_name) + " is not available yet")
      .ThrowAsJavaScriptException();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
