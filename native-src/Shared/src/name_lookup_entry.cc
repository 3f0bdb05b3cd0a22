#include <napi.h>

#include <string>
#include <utility>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/native_additions.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr char kExpectedHost[] = "Expected a host name";
constexpr char kLookupError[] = "Error looking up the canonical name of ";

// The lookup on a pool thread: resolvers block, sometimes for seconds.
class CanonicalNameWorker final : public Napi::AsyncWorker {
 public:
  CanonicalNameWorker(Napi::Env env, std::string host)
      : Napi::AsyncWorker(env, "canonicalName"),
        deferred_(Napi::Promise::Deferred::New(env)),
        host_(std::move(host)) {}

  Napi::Promise Promise() const { return deferred_.Promise(); }

  void Execute() override {
    try {
      result_ = platform::System().name_lookup.CanonicalName(host_);
    } catch (...) {
      result_ = {-1, ""};  // Only memory can run out here; reported as a failed lookup.
    }
  }

  // {name} on success, {error} with the resolver's code at its end otherwise.
  void OnOK() override {
    Napi::Env env = Env();
    Napi::Object answer = Napi::Object::New(env);
    if (result_.status == 0) {
      answer.Set("name", result_.name);
    } else {
      answer.Set("error", kLookupError + host_ + " " + std::to_string(result_.status));
    }
    deferred_.Resolve(answer);
  }

 private:
  Napi::Promise::Deferred deferred_;
  const std::string host_;
  platform::CanonicalNameResult result_;
};

}  // namespace

Napi::Value CanonicalNameInBackground(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsString()) {
    ThrowArgumentError(env, kExpectedHost);
    return env.Undefined();
  }
  auto* worker = new CanonicalNameWorker(env, info[0].As<Napi::String>().Utf8Value());
  const Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
