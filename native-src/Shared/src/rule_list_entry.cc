#include <napi.h>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"
#include "rule-lists/server_choice.h"

namespace norvo::qvlibrary::nodeproxyresolver {

Napi::Value GetServerURLFromRules(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::EscapableHandleScope scope(env);
  if (info.Length() < 2) {
    ThrowArgumentError(env, kExpectedRulesAndUrl);
    return env.Null();
  }
  // A value that is not a string reads as the empty text and leaves Node-API's TypeError
  // pending, so the call throws and the object below is never seen.
  const std::string rules = info[0].As<Napi::String>().Utf8Value();
  const std::string url = info[1].As<Napi::String>().Utf8Value();

  const ServerChoice choice = ChooseServer(rules, url);

  Napi::Object result = Napi::Object::New(env);
  // Each text is cut at its first NUL, as a C string would be.
  result.Set("error", Napi::String::New(env, choice.errors.c_str()));
  result.Set("value", Napi::String::New(env, choice.server.c_str()));
  return scope.Escape(result);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
