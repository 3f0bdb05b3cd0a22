#include "native-src/Shared/src/compiled_function.h"

namespace norvo::qvlibrary::nodeproxyresolver {

Napi::Function CompiledOnce(Napi::Env env, Napi::FunctionReference& kept, const char* source) {
  if (!kept.IsEmpty()) return kept.Value();
  napi_value compiled = nullptr;
  if (napi_run_script(env, Napi::String::New(env, source), &compiled) != napi_ok) {
    return Napi::Function();
  }
  kept = Napi::Persistent(Napi::Function(env, compiled));
  return kept.Value();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
