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
};

// Node-API 8 has no call for registered symbols, so the global Symbol.for makes the key.
Napi::Value RegisteredSymbol(Napi::Env env, const char* key) {
  const Napi::Object symbol = env.Global().Get("Symbol").As<Napi::Object>();
  const Napi::Function symbol_for = symbol.Get("for").As<Napi::Function>();
  return symbol_for.Call(symbol, {Napi::String::New(env, key)});
}

}  // namespace

void AddNativeAdditions(Napi::Env env, Napi::Object exports) {
  Napi::Object additions = Napi::Object::New(env);
  for (const AdditionRow& row : kAdditions) {
    additions.Set(row.property_name, Napi::Function::New(env, row.entry, row.property_name));
  }
  additions.Freeze();
  // A failed step leaves its error pending, and the host fails the load with it.
  const Napi::Value key = RegisteredSymbol(env, kNativeAdditionsKey);
  if (key.IsEmpty()) {
    return;
  }
  exports.DefineProperty(
      Napi::PropertyDescriptor::Value(key.As<Napi::Name>(), additions, napi_default));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
