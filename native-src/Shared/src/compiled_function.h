#pragma once

#include <napi.h>

namespace norvo::qvlibrary::nodeproxyresolver {

// A small JavaScript function, for work that JavaScript's own object literals and property loads
// do in a fraction of the time a Node-API call per property takes. `source` is one function
// expression. Empty when it could not be compiled (the environment is ending); Node's error, if
// any, is then pending.
Napi::Function Compiled(Napi::Env env, const char* source);

// The same, compiled on first use and kept in `kept`, a member of the environment's
// ModuleEnvironment.
Napi::Function CompiledOnce(Napi::Env env, Napi::FunctionReference& kept, const char* source);

}  // namespace norvo::qvlibrary::nodeproxyresolver
