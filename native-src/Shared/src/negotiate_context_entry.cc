#include <napi.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/native_additions.h"
#include "native-src/Shared/src/proxy_resolver_descriptor.h"
#include "negotiate/negotiate_context.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr char kExpectedContextOptions[] = "Expected an object with the context's spn and credentials";
constexpr char kExpectedChallenge[] = "Expected the challenge as bytes, or null for the first step";

using SharedContext = std::shared_ptr<NegotiateContext>;

Napi::Object StepObject(Napi::Env env, const NegotiateStep& step) {
  Napi::Object result = Napi::Object::New(env);
  result.Set("error", Napi::String::New(env, step.error));
  result.Set("token", Napi::String::New(env, step.token));
  result.Set("done", Napi::Boolean::New(env, step.done));
  return result;
}

// One claimed step on a pool thread. It holds the context, so that a context dropped by
// JavaScript mid-step lives until the step has ended; the last holder releases the handles.
class StepWorker final : public Napi::AsyncWorker {
 public:
  StepWorker(Napi::Env env, SharedContext context, std::vector<uint8_t> challenge)
      : Napi::AsyncWorker(env, "NegotiateContextStep"),
        deferred_(Napi::Promise::Deferred::New(env)),
        context_(std::move(context)),
        challenge_(std::move(challenge)) {}

  Napi::Promise Promise() const { return deferred_.Promise(); }

  void Execute() override { step_ = context_->RunStep(challenge_); }  // Never throws.

  void OnOK() override { deferred_.Resolve(StepObject(Env(), step_)); }

 private:
  Napi::Promise::Deferred deferred_;
  const SharedContext context_;
  const std::vector<uint8_t> challenge_;
  NegotiateStep step_;
};

// step(challenge: Uint8Array | null): a promise of {error, token, done}; a refused step
// resolves at once with its error, as a failed one does later.
Napi::Value Step(const Napi::CallbackInfo& info, const SharedContext& context) {
  Napi::Env env = info.Env();
  const bool with_challenge = !info[0].IsNull() && !info[0].IsUndefined();
  if (with_challenge && !info[0].IsTypedArray()) {
    ThrowArgumentError(env, kExpectedChallenge);
    return env.Undefined();
  }
  std::vector<uint8_t> challenge;
  if (with_challenge) {
    const Napi::TypedArray bytes = info[0].As<Napi::TypedArray>();
    const auto* first =
        static_cast<const uint8_t*>(bytes.ArrayBuffer().Data()) + bytes.ByteOffset();
    challenge.assign(first, first + bytes.ByteLength());
  }
  if (const std::optional<std::string> refusal = context->BeginStep(with_challenge)) {
    NegotiateStep refused;
    refused.error = *refusal;
    Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
    deferred.Resolve(StepObject(env, refused));
    return deferred.Promise();
  }
  auto* worker = new StepWorker(env, context, std::move(challenge));
  const Napi::Promise promise = worker->Promise();
  worker->Queue();
  return promise;
}

}  // namespace

Napi::Value NegotiateContextInBackground(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsObject()) {
    ThrowArgumentError(env, kExpectedContextOptions);
    return env.Undefined();
  }
  const ProxyResolverDescriptor descriptor(info[0].As<Napi::Object>());
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  // The functions below hold the context; it goes when both are collected and no step runs.
  const auto context = std::make_shared<NegotiateContext>(descriptor.spn, descriptor.username,
                                                          descriptor.password, descriptor.domain);
  Napi::Object handle = Napi::Object::New(env);
  handle.Set(
      "step",
      Napi::Function::New(
          env, [context](const Napi::CallbackInfo& call) { return Step(call, context); }, "step"));
  handle.Set("close", Napi::Function::New(
                          env,
                          [context](const Napi::CallbackInfo& call) {
                            context->Close();
                            return call.Env().Undefined();
                          },
                          "close"));
  return handle;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
