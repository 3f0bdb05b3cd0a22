#include <napi.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/compiled_function.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/module_environment.h"
#include "native-src/Shared/src/utf8_reads.h"
#include "rule-lists/server_choice.h"
#include "rule-lists/text_buffer.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// Each answer is cut at its first NUL, as a C string would be. An empty answer may have no
// storage at all, which memchr must not be given. Null when the string could not be made (a
// duplicate text past the engine's longest string): Node-API's error is then recorded, or the
// engine's pending.
napi_value NewStringUpToNul(napi_env env, std::string_view text) {
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  const std::size_t size = nul ? static_cast<const char*>(nul) - text.data() : text.size();
  napi_value string = nullptr;
  if (napi_create_string_utf8(env, text.data(), size, &string) != napi_ok) {
    return nullptr;
  }
  return string;
}

// A failed Node-API call: its error (or the exception already pending) is thrown, and the call
// answers nothing.
Napi::Value ThrowFailedCall(napi_env env) {
  Napi::Error::New(env).ThrowAsJavaScriptException();
  return Napi::Value();
}

// The answer object comes from a JavaScript object literal compiled once per environment: a
// plain object with the data properties "error" then "value", as setting them one by one on a
// new object gives, in well under half the time. (Node-API 8 keeps no references to strings, so
// the property keys themselves cannot be kept from one call to the next.) Without duplicates the
// empty error text is JavaScript's own, which saves making one string per call.
constexpr char kResultFactorySource[] =
    "(function (value, error = '') { return { error, value }; })";

}  // namespace

Napi::Value GetServerURLFromRules(const Napi::CallbackInfo& info) {
  // No handle scope of its own: the handles below die with the call's, and the answer is one.
  napi_env env = info.Env();
  if (info.Length() < 2) {
    ThrowArgumentError(env, kExpectedRulesAndUrl);
    return Napi::Env(env).Null();
  }
  // A value that is not a string leaves Node-API's TypeError pending, so the call throws.
  TextBuffer rules;
  TextBuffer url;
  if (!ReadUtf8(env, info[0], rules) || !ReadUtf8(env, info[1], url)) {
    return ThrowFailedCall(env);
  }

  const ServerChoiceInPlace choice(rules.data(), rules.size(), url.view());

  const Napi::Function factory =
      CompiledOnce(env, ModuleEnvironment::Of(env).rule_list_result_factory, kResultFactorySource);
  if (factory.IsEmpty()) return Napi::Value();
  // Only values that were made are handed on: a null one would be taken for a live handle.
  const napi_value value = NewStringUpToNul(env, choice.server());
  if (value == nullptr) return ThrowFailedCall(env);
  if (choice.errors().empty()) return factory.Call({value});
  const napi_value errors = NewStringUpToNul(env, choice.errors());
  if (errors == nullptr) return ThrowFailedCall(env);
  return factory.Call({value, errors});
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
