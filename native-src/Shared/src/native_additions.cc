#include "native-src/Shared/src/native_additions.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

struct AdditionRow {
  const char* property_name;
  Napi::Value (*entry)(const Napi::CallbackInfo&);
};

// A later addition is one more row.
constexpr AdditionRow kAdditions[] = {
    {"systemCertificates", SystemCertificatesInBackground},
    {"proxyConfiguration", ProxyConfigurationInBackground},
    {"resolveProxy", ResolveProxyInBackground},
    {"negotiateContext", NegotiateContextInBackground},
    {"canonicalName", CanonicalNameInBackground},
    {"subscribeToProxySettings", SubscribeToProxySettings},
    {"unsubscribeFromProxySettings", UnsubscribeFromProxySettings},
    {"systemStoreNames", SystemStoreNamesInBackground},
    {"referenceProxySettings", ReferenceProxySettings},
};

}  // namespace

void AddNativeAdditions(Napi::Env env, Napi::Object exports) {
  Napi::Object additions = Napi::Object::New(env);
  for (const AdditionRow& row : kAdditions) {
    additions.Set(row.property_name, Napi::Function::New(env, row.entry, row.property_name));
  }
  additions.Freeze();
  // A symbol of its own, not Symbol.for: Init runs no JavaScript, so the load cannot fail in a
  // worker that is being terminated.
  exports.DefineProperty(Napi::PropertyDescriptor::Value(
      Napi::Symbol::New(env, kNativeAdditionsDescription), additions, napi_default));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
