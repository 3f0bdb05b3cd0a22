#include <napi.h>

#include <string>
#include <utility>
#include <vector>

#include "certificates/root_certificates.h"
#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// The elements as UTF-8, without coercion. The length is read before every element, so a getter
// that grows or shrinks the array is seen; once a JavaScript error is pending, Node-API refuses
// the next length read and the reading ends there.
std::vector<std::string> ReadStoreNames(const Napi::Array& names) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < names.Length(); ++i) {
    const Napi::Value element = names.Get(i);
    // A failed read or an element that is not a string leaves its error pending.
    texts.push_back(element.IsEmpty() ? std::string() : element.As<Napi::String>().Utf8Value());
  }
  return texts;
}

}  // namespace

Napi::Value SystemRootCA(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::EscapableHandleScope scope(env);
  // Only a call with exactly one argument reads store names, and that argument must be an array.
  if (info.Length() == 1 && !info[0].IsArray()) {
    ThrowArgumentError(env, kExpectedArray);
    return env.Null();
  }
  std::vector<std::string> names;
  if (info.Length() == 1) {
    names = ReadStoreNames(info[0].As<Napi::Array>());
  }

  const std::vector<std::string> certificates = CollectRootCertificates(std::move(names));

  Napi::Array result = Napi::Array::New(env, certificates.size());
  for (uint32_t i = 0; i < certificates.size(); ++i) {
    Napi::EscapableHandleScope element_scope(env);
    // Each text ends at its first NUL, as a C string would.
    result.Set(i, element_scope.Escape(Napi::String::New(env, certificates[i].c_str())));
  }
  return scope.Escape(result);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
