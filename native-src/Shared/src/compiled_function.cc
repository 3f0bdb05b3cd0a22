#include "native-src/Shared/src/compiled_function.h"

namespace norvo::qvlibrary::nodeproxyresolver {

Napi::Function Compiled(Napi::Env env, const char* source) {
  napi_value compiled = nullptr;
  if (napi_run_script(env, Napi::String::New(env, source), &compiled) != napi_ok) {
    return Napi::Function();
  }
  return Napi::Function(env, compiled);
}

Napi::Function CompiledOnce(Napi::Env env, Napi::FunctionReference& kept, const char* source) {
  if (!kept.IsEmpty()) return kept.Value();
  const Napi::Function compiled = Compiled(env, source);
  if (compiled.IsEmpty()) return compiled;
  kept = Napi::Persistent(compiled);
  return kept.Value();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
