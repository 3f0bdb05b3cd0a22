#include "native-src/Shared/src/proxy_resolver_descriptor.h"

#include "platform/secret_wipe.h"

namespace norvo::qvlibrary::nodeproxyresolver {

std::string GetStringProperty(const Napi::Object& object, const std::string& key) {
  Napi::Env env = object.Env();
  Napi::HandleScope scope(env);
  const Napi::Value value = object.Get(Napi::String::New(env, key));
  if (value.IsEmpty() || !value.IsString()) {
    return std::string();
  }
  return value.As<Napi::String>().Utf8Value();
}

ProxyResolverDescriptor::ProxyResolverDescriptor(const Napi::Object& object)
    : spn(GetStringProperty(object, "spn")),
      username(GetStringProperty(object, "username")),
      password(GetStringProperty(object, "password")),
      domain(GetStringProperty(object, "domain")),
      input(GetStringProperty(object, "input")) {}

ProxyResolverDescriptor::~ProxyResolverDescriptor() { WipeSecret(password); }

}  // namespace norvo::qvlibrary::nodeproxyresolver
