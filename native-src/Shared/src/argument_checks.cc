#include "native-src/Shared/src/argument_checks.h"

namespace norvo::qvlibrary::nodeproxyresolver {

void ThrowArgumentError(Napi::Env env, const char* message) {
  Napi::TypeError::New(env, message).ThrowAsJavaScriptException();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
