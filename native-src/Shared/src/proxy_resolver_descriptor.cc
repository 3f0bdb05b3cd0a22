#include "native-src/Shared/src/proxy_resolver_descriptor.h"

#include <array>
#include <utility>

#include "native-src/Shared/src/compiled_function.h"
#include "native-src/Shared/src/module_environment.h"
#include "native-src/Shared/src/utf8_reads.h"
#include "platform/secret_wipe.h"
#include "rule-lists/text_buffer.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// The five properties are read by a function compiled once per environment: JavaScript's own
// property loads, with their inline caches, cost a fraction of a Node-API lookup per key, which
// took more than the rest of a request's start. Each is an ordinary read in the record's field
// order, so getters, prototypes and proxies see exactly what they would; a getter that throws
// ends the reads with its exception. A proxy request's usual descriptor, with "input" the only
// string, comes back as that one value; any other hands the five values to a native function as
// its arguments, all taken in one Node-API call. Strict, so that no getter can reach that
// function through the reader's arguments.
constexpr char kDescriptorReaderSource[] = R"((function (receive) {
  'use strict';
  return function (d) {
    const spn = d.spn, username = d.username, password = d.password, domain = d.domain;
    const input = d.input;
    if (typeof spn !== 'string' && typeof username !== 'string' &&
        typeof password !== 'string' && typeof domain !== 'string') {
      return typeof input === 'string' ? input : undefined;
    }
    receive(spn, username, password, domain, input);
  };
}))";

// Node-API calls straight, no handle scope of their own: the entries' scope holds the few values.
// Anything but a string primitive gives the empty text.
std::string PlainText(napi_env env, napi_value value) {
  TextBuffer text;
  return ReadUtf8(env, value, text) ? std::string(text.view()) : std::string();
}

// The password is measured first and copied once, straight into its string, so that no copy is
// left behind that would need wiping.
std::string SecretText(napi_env env, napi_value value) {
  size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok || length == 0) {
    return std::string();
  }
  std::string text(length, '\0');
  if (napi_get_value_string_utf8(env, value, text.data(), length + 1, &length) != napi_ok) {
    WipeSecret(text);
    return std::string();
  }
  return text;
}

// The reader's `receive`: copies the five values into the descriptor being read.
napi_value ReceiveFields(napi_env env, napi_callback_info info) {
  size_t count = 5;
  std::array<napi_value, 5> values{};
  void* data = nullptr;
  if (napi_get_cb_info(env, info, &count, values.data(), nullptr, &data) != napi_ok) {
    return nullptr;
  }
  if (ProxyResolverDescriptor* target =
          static_cast<ModuleEnvironment*>(data)->descriptor_being_read) {
    target->spn = PlainText(env, values[0]);
    target->username = PlainText(env, values[1]);
    target->password = SecretText(env, values[2]);
    target->domain = PlainText(env, values[3]);
    target->input = PlainText(env, values[4]);
  }
  return nullptr;
}

// The environment's reader, made on first use; empty when it could not be (the environment is
// ending).
Napi::Function Reader(Napi::Env env, ModuleEnvironment& module) {
  if (!module.descriptor_reader.IsEmpty()) {
    return module.descriptor_reader.Value();
  }
  const Napi::Function factory = Compiled(env, kDescriptorReaderSource);
  napi_value receive = nullptr;
  napi_value undefined = nullptr;
  napi_value reader = nullptr;
  if (factory.IsEmpty() ||
      napi_create_function(env, "receive", NAPI_AUTO_LENGTH, &ReceiveFields, &module, &receive) !=
          napi_ok ||
      napi_get_undefined(env, &undefined) != napi_ok ||
      napi_call_function(env, undefined, factory, 1, &receive, &reader) != napi_ok) {
    return Napi::Function();
  }
  module.descriptor_reader = Napi::Persistent(Napi::Function(env, reader));
  return module.descriptor_reader.Value();
}

}  // namespace

ProxyResolverDescriptor::ProxyResolverDescriptor(const Napi::Object& object) {
  const Napi::Env env = object.Env();
  ModuleEnvironment& module = ModuleEnvironment::Of(env);
  const Napi::Function reader = Reader(env, module);
  napi_value undefined = nullptr;
  if (reader.IsEmpty() || napi_get_undefined(env, &undefined) != napi_ok) {
    return;
  }
  // A getter may read a descriptor of its own; its reader call ends before this one hands over.
  ProxyResolverDescriptor*& being_read = module.descriptor_being_read;
  ProxyResolverDescriptor* const outer = being_read;
  being_read = this;
  napi_value argument = object;
  napi_value read = nullptr;
  const bool called = napi_call_function(env, undefined, reader, 1, &argument, &read) == napi_ok;
  being_read = outer;
  // The reader answers undefined when it handed the fields over.
  if (called && input.empty()) {
    input = PlainText(env, read);
  }
}

ProxyResolverDescriptor::ProxyResolverDescriptor(ProxyResolverDescriptor&& other) noexcept
    : spn(std::move(other.spn)),
      username(std::move(other.username)),
      password(std::move(other.password)),
      domain(std::move(other.domain)),
      input(std::move(other.input)) {
  // A short password lives inside the string itself and is copied out of it, not handed over:
  // the whole of the room it leaves is wiped. Within the capacity the resize cannot allocate.
  other.password.resize(other.password.capacity());
  WipeSecret(other.password);
}

ProxyResolverDescriptor::~ProxyResolverDescriptor() { WipeSecret(password); }

}  // namespace norvo::qvlibrary::nodeproxyresolver
