#pragma once

#include <napi.h>

namespace norvo::qvlibrary::nodeproxyresolver {

// A small JavaScript function compiled on first use and kept in `kept`, a member of the
// environment's ModuleEnvironment. For work that JavaScript's own object literals and property
// loads do in a fraction of the time a Node-API call per property takes. Empty when it could not
// be compiled (the environment is ending); Node's error, if any, is then pending.
Napi::Function CompiledOnce(Napi::Env env, Napi::FunctionReference& kept, const char* source);

}  // namespace norvo::qvlibrary::nodeproxyresolver
