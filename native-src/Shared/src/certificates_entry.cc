#include <napi.h>

#include <exception>
#include <functional>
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

Napi::Array ToStringArray(Napi::Env env, const std::vector<std::string>& texts) {
  Napi::Array result = Napi::Array::New(env, texts.size());
  for (uint32_t i = 0; i < texts.size(); ++i) {
    Napi::EscapableHandleScope element_scope(env);
    // Each text ends at its first NUL, as a C string would.
    result.Set(i, element_scope.Escape(Napi::String::New(env, texts[i].c_str())));
  }
  return result;
}

// A walk of the stores on a pool thread; the promise settles on the JavaScript thread with the
// texts it gives. Owns itself once queued and deletes itself after settling.
class StoreWalkWorker final : public Napi::AsyncWorker {
 public:
  StoreWalkWorker(Napi::Env env, const char* name, std::function<std::vector<std::string>()> walk)
      : Napi::AsyncWorker(env, name),
        deferred_(Napi::Promise::Deferred::New(env)),
        walk_(std::move(walk)) {}

  Napi::Promise Promise() const { return deferred_.Promise(); }

  void Execute() override {
    // Nothing may escape a pool thread; memory exhaustion becomes a rejection.
    try {
      texts_ = walk_();
    } catch (const std::exception& error) {
      SetError(std::string(kWalkFailed) + error.what());
    }
  }

  void OnOK() override { deferred_.Resolve(ToStringArray(Env(), texts_)); }

  void OnError(const Napi::Error& error) override { deferred_.Reject(error.Value()); }

 private:
  Napi::Promise::Deferred deferred_;
  std::function<std::vector<std::string>()> walk_;
  std::vector<std::string> texts_;
};

Napi::Value Queue(StoreWalkWorker* worker) {
  const Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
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
  return scope.Escape(ToStringArray(env, certificates));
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
  return Queue(new StoreWalkWorker(env, "systemCertificates", [names = std::move(names)]() mutable {
    return CollectRootCertificates(std::move(names));
  }));
}

Napi::Value SystemStoreNamesInBackground(const Napi::CallbackInfo& info) {
  return Queue(new StoreWalkWorker(info.Env(), "systemStoreNames", ListSystemStoreNames));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
