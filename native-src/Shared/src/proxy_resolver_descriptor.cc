#include "native-src/Shared/src/proxy_resolver_descriptor.h"

#include <array>

#include "native-src/Shared/src/compiled_function.h"
#include "native-src/Shared/src/module_environment.h"
#include "platform/secret_wipe.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// The five properties read by one function compiled per environment: JavaScript's own property
// loads, with their inline caches, cost a fraction of a Node-API lookup per key, which took more
// than the rest of a request's start. Each is an ordinary read in the record's field order, so
// getters, prototypes and proxies see exactly what they would; a getter that throws ends the
// reads with its exception. A proxy request's usual descriptor, with "input" the only string,
// comes back as that one value; any other as the five values in order.
constexpr char kDescriptorReaderSource[] = R"((function (d) {
  const spn = d.spn, username = d.username, password = d.password, domain = d.domain;
  const input = d.input;
  if (typeof spn !== 'string' && typeof username !== 'string' &&
      typeof password !== 'string' && typeof domain !== 'string') {
    return typeof input === 'string' ? input : undefined;
  }
  return [spn, username, password, domain, input];
}))";

// Node-API calls straight, no handle scope of their own: the entries' scope holds the few values.
std::string StringText(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  size_t length = 0;
  if (napi_typeof(env, value, &type) != napi_ok || type != napi_string ||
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

}  // namespace

ProxyResolverDescriptor::ProxyResolverDescriptor(const Napi::Object& object) {
  const Napi::Env env = object.Env();
  const Napi::Function reader =
      CompiledOnce(env, ModuleEnvironment::Of(env).descriptor_reader, kDescriptorReaderSource);
  napi_value undefined = nullptr;
  napi_value argument = object;
  napi_value read = nullptr;
  napi_valuetype type = napi_undefined;
  if (reader.IsEmpty() || napi_get_undefined(env, &undefined) != napi_ok ||
      napi_call_function(env, undefined, reader, 1, &argument, &read) != napi_ok ||
      napi_typeof(env, read, &type) != napi_ok) {
    return;
  }
  if (type != napi_object) {
    input = StringText(env, read);
    return;
  }
  const std::array<std::string*, 5> fields = {&spn, &username, &password, &domain, &input};
  for (uint32_t index = 0; index < fields.size(); ++index) {
    napi_value value = nullptr;
    if (napi_get_element(env, read, index, &value) == napi_ok) {
      *fields[index] = StringText(env, value);
    }
  }
}

ProxyResolverDescriptor::~ProxyResolverDescriptor() { WipeSecret(password); }

}  // namespace norvo::qvlibrary::nodeproxyresolver
