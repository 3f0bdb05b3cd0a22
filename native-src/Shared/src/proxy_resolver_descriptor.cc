#include "native-src/Shared/src/proxy_resolver_descriptor.h"

#include "platform/secret_wipe.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// Node-API calls straight, no handle scope of its own: the entries' scope holds the few values,
// and a key given as a C string is looked up as an internalized name, with no new string made
// per read.
std::string GetStringProperty(const Napi::Object& object, const char* key) {
  const napi_env env = object.Env();
  napi_value value = nullptr;
  napi_valuetype type = napi_undefined;
  size_t length = 0;
  if (napi_get_named_property(env, object, key, &value) != napi_ok ||
      napi_typeof(env, value, &type) != napi_ok || type != napi_string ||
      napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok || length == 0) {
    return std::string();
  }
  std::string text(length, '\0');
  if (napi_get_value_string_utf8(env, value, text.data(), length + 1, &length) != napi_ok) {
    WipeSecret(text);
    return std::string();
  }
  return text;
}

ProxyResolverDescriptor::ProxyResolverDescriptor(const Napi::Object& object)
    : spn(GetStringProperty(object, "spn")),
      username(GetStringProperty(object, "username")),
      password(GetStringProperty(object, "password")),
      domain(GetStringProperty(object, "domain")),
      input(GetStringProperty(object, "input")) {}

ProxyResolverDescriptor::~ProxyResolverDescriptor() { WipeSecret(password); }

}  // namespace norvo::qvlibrary::nodeproxyresolver
