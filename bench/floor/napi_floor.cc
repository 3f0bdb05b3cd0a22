// The floor the rule-list entry is measured against: the least a Node-API function can do for
// the same call (read two strings, answer with a two-property object), written against the raw
// C interface. The other exports make the same object in other ways, so the benchmark can show
// which one the entry should use. Built only with the benchmarks, never shipped.
#include <node_api.h>

#include <cstddef>

namespace {

constexpr std::size_t kTextRoom = 512;

// Node-API 8 keeps references to objects and functions only, not to strings: property keys
// cannot be kept from one call to the next, but a function that makes the object can.
struct Factory {
  napi_ref function = nullptr;
};

napi_value Undefined(napi_env env) {
  napi_value undefined;
  napi_get_undefined(env, &undefined);
  return undefined;
}

// Reads both arguments into stack buffers and makes the two answer strings: "" and the rules.
bool ReadAnswer(napi_env env, napi_callback_info info, napi_value* error, napi_value* value) {
  std::size_t argc = 2;
  napi_value argv[2];
  if (napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr) != napi_ok || argc < 2) {
    return false;
  }
  char rules[kTextRoom];
  char url[kTextRoom];
  std::size_t rules_size = 0;
  std::size_t url_size = 0;
  if (napi_get_value_string_utf8(env, argv[0], rules, kTextRoom, &rules_size) != napi_ok ||
      napi_get_value_string_utf8(env, argv[1], url, kTextRoom, &url_size) != napi_ok) {
    return false;
  }
  return napi_create_string_utf8(env, "", 0, error) == napi_ok &&
         napi_create_string_utf8(env, rules, rules_size, value) == napi_ok;
}

napi_value WithSetNamedProperty(napi_env env, napi_callback_info info) {
  napi_value error, value, result;
  if (!ReadAnswer(env, info, &error, &value) || napi_create_object(env, &result) != napi_ok) {
    return Undefined(env);
  }
  napi_set_named_property(env, result, "error", error);
  napi_set_named_property(env, result, "value", value);
  return result;
}

napi_value WithDefineProperties(napi_env env, napi_callback_info info) {
  napi_value error, value, result;
  if (!ReadAnswer(env, info, &error, &value) || napi_create_object(env, &result) != napi_ok) {
    return Undefined(env);
  }
  constexpr napi_property_attributes kPlain =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  const napi_property_descriptor properties[] = {
      {"error", nullptr, nullptr, nullptr, nullptr, error, kPlain, nullptr},
      {"value", nullptr, nullptr, nullptr, nullptr, value, kPlain, nullptr},
  };
  napi_define_properties(env, result, 2, properties);
  return result;
}

napi_value WithFactory(napi_env env, napi_callback_info info) {
  napi_value error, value, factory, result;
  Factory* kept = nullptr;
  if (!ReadAnswer(env, info, &error, &value) ||
      napi_get_instance_data(env, reinterpret_cast<void**>(&kept)) != napi_ok) {
    return Undefined(env);
  }
  napi_get_reference_value(env, kept->function, &factory);
  const napi_value argv[] = {error, value};
  if (napi_call_function(env, Undefined(env), factory, 2, argv, &result) != napi_ok) {
    return Undefined(env);
  }
  return result;
}

napi_value Init(napi_env env, napi_value exports) {
  auto* kept = new Factory;  // Freed by the finalizer below, with the environment.
  napi_value source, factory;
  const char kFactory[] = "(function (error, value) { return { error, value }; })";
  napi_create_string_utf8(env, kFactory, NAPI_AUTO_LENGTH, &source);
  napi_run_script(env, source, &factory);
  napi_create_reference(env, factory, 1, &kept->function);
  napi_set_instance_data(
      env, kept,
      [](napi_env finalizing_env, void* data, void*) {
        auto* owned = static_cast<Factory*>(data);
        napi_delete_reference(finalizing_env, owned->function);
        delete owned;
      },
      nullptr);

  const struct {
    const char* name;
    napi_callback callback;
  } functions[] = {
      {"withSetNamedProperty", WithSetNamedProperty},
      {"withDefineProperties", WithDefineProperties},
      {"withFactory", WithFactory},
  };
  for (const auto& function : functions) {
    napi_value fn;
    napi_create_function(env, function.name, NAPI_AUTO_LENGTH, function.callback, nullptr, &fn);
    napi_set_named_property(env, exports, function.name, fn);
  }
  return exports;
}

// Like the project's add-ons, the floor registers itself while it loads and exports no symbol.
napi_module module_record = {1, 0, __FILE__, Init, "napi_floor", nullptr, {nullptr}};

struct RegisterAtLoad {
  RegisterAtLoad() { napi_module_register(&module_record); }
} register_at_load;

}  // namespace
