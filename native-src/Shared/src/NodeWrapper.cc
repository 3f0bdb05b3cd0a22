#include <napi.h>

#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/native_additions.h"
#include "native-src/Shared/src/startup_registration.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

struct FunctionTableRow {
  const char* property_name;
  Napi::Value (*entry)(const Napi::CallbackInfo&);
};

constexpr FunctionTableRow kFunctionTable[] = {
    {"GetOSLocale", GetOSLocale},
    {"StartListeningForProxySettingsChanges", StartListeningForProxySettingsChanges},
    {"StopListeningForProxySettingsChanges", StopListeningForProxySettingsChanges},
    {"GenerateNegotiateToken", GenerateNegotiateToken},
    {"ProxiesForURL", ProxiesForURL},
    {"LocalhostProxied", LocalhostProxied},
    {"SystemRootCA", SystemRootCA},
    {"PacProxyStatus", PacProxyStatus},
    {"GetServerURLFromRules", GetServerURLFromRules},
};

napi_value RegisterProxyResolver(napi_env env, napi_value exports) {
  return Napi::RegisterModule(env, exports, Init);
}

// The host keeps a pointer to the record, so it lives as long as the library.
napi_module module_record = {
    1,                      // nm_version
    0,                      // nm_flags
    "NodeWrapper.cc",       // nm_filename
    RegisterProxyResolver,  // nm_register_func
    "proxyResolver",        // nm_modname
    nullptr,                // nm_priv
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  // No early return: a failed step leaves its error pending and the host fails the load with it.
  for (const FunctionTableRow& row : kFunctionTable) {
    // An unnamed function: its `name` is the empty string. The wrapper allocates the binding
    // record and frees it from the function object's finalizer.
    exports.Set(Napi::String::New(env, row.property_name), Napi::Function::New(env, row.entry));
  }
  AddNativeAdditions(env, exports);
  AddBuildExtras(env, exports);
  return exports;
}

void RegisterModuleRecord() { napi_module_register(&module_record); }

}  // namespace norvo::qvlibrary::nodeproxyresolver

// The library stays loaded once loaded, so its start-up initializer runs only once. A host that
// loads it again after every environment that had it has ended (a later worker thread) has no
// record left and looks for the module under this name instead.
extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return norvo::qvlibrary::nodeproxyresolver::RegisterProxyResolver(env, exports);
}
