#include <napi.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "certificates/root_certificates.h"
#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/native_additions.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr char kExpectedStoreNames[] = "Expected an array of store names";
constexpr char kWalkFailed[] = "The certificate walk failed: ";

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

Napi::Array ToPemArray(Napi::Env env, const std::vector<std::string>& certificates) {
  Napi::Array result = Napi::Array::New(env, certificates.size());
  for (uint32_t i = 0; i < certificates.size(); ++i) {
    Napi::EscapableHandleScope element_scope(env);
    // Each text ends at its first NUL, as a C string would.
    result.Set(i, element_scope.Escape(Napi::String::New(env, certificates[i].c_str())));
  }
  return result;
}

// The walk on a pool thread; the promise settles on the JavaScript thread. Owns itself once
// queued and deletes itself after settling.
class CertificateWalkWorker final : public Napi::AsyncWorker {
 public:
  CertificateWalkWorker(Napi::Env env, std::vector<std::string> store_names)
      : Napi::AsyncWorker(env, "systemCertificates"),
        deferred_(Napi::Promise::Deferred::New(env)),
        store_names_(std::move(store_names)) {}

  Napi::Promise Promise() const { return deferred_.Promise(); }

  void Execute() override {
    // Nothing may escape a pool thread; memory exhaustion becomes a rejection.
    try {
      certificates_ = CollectRootCertificates(std::move(store_names_));
    } catch (const std::exception& error) {
      SetError(std::string(kWalkFailed) + error.what());
    }
  }

  void OnOK() override { deferred_.Resolve(ToPemArray(Env(), certificates_)); }

  void OnError(const Napi::Error& error) override { deferred_.Reject(error.Value()); }

 private:
  Napi::Promise::Deferred deferred_;
  std::vector<std::string> store_names_;
  std::vector<std::string> certificates_;
};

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
  return scope.Escape(ToPemArray(env, certificates));
}

Napi::Value SystemCertificatesInBackground(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsArray()) {
    ThrowArgumentError(env, kExpectedStoreNames);
    return env.Undefined();
  }
  std::vector<std::string> names = ReadStoreNames(info[0].As<Napi::Array>());
  // Unlike SystemRootCA, a bad element starts no walk: the caller sees only the error.
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  auto* worker = new CertificateWalkWorker(env, std::move(names));
  const Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
