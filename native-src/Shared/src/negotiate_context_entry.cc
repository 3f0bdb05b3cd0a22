#include <napi.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/environment_hook.h"
#include "native-src/Shared/src/native_additions.h"
#include "native-src/Shared/src/proxy_resolver_descriptor.h"
#include "negotiate/negotiate_context.h"
#include "negotiate/security_leg.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr char kExpectedContextOptions[] =
    "Expected an object with the context's spn and credentials";
constexpr char kExpectedPackage[] = "Expected the package as \"Negotiate\" or \"NTLM\"";
constexpr char kExpectedChallenge[] = "Expected the challenge as bytes, or null for the first step";
constexpr char kQueueError[] = "Error creating worker thread";

using SharedContext = std::shared_ptr<NegotiateContext>;

Napi::Object StepObject(Napi::Env env, const NegotiateStep& step) {
  Napi::Object result = Napi::Object::New(env);
  result.Set("error", Napi::String::New(env, step.error));
  result.Set("token", Napi::String::New(env, step.token));
  result.Set("done", Napi::Boolean::New(env, step.done));
  return result;
}

// On the JavaScript thread: settles the step's promise with one outcome. While the environment
// goes away the host passes no environment, and only the outcome is freed.
// The outcome travels with the run it settles: the function's hook keeps the run alive until the
// function has been finalized, after its last call.
struct StepRun;
struct StepOutcome {
  StepRun* run;
  NegotiateStep step;
};
void SettleStep(Napi::Env env, Napi::Function /*callback*/, std::nullptr_t* /*context*/,
                StepOutcome* outcome);

using StepFunction = Napi::TypedThreadSafeFunction<std::nullptr_t, StepOutcome, SettleStep>;

// One claimed step, shared by the pool thread that runs it and the end of the environment. It
// holds the context, so that a context dropped by JavaScript mid-step lives until the step has
// ended; the last holder releases the handles. Once `environment_gone` is set nobody calls or
// releases the function, which Node frees; the mutex keeps the environment from going during
// either.
struct StepRun {
  StepRun(Napi::Env env, SharedContext owner, std::vector<uint8_t> input)
      : deferred(Napi::Promise::Deferred::New(env)),
        context(std::move(owner)),
        challenge(std::move(input)) {}

  std::mutex mutex;
  bool environment_gone = false;
  StepFunction function;
  Napi::Promise::Deferred deferred;  // Settled on the JavaScript thread only.
  SharedContext context;
  const std::vector<uint8_t> challenge;
};

void SettleStep(Napi::Env env, Napi::Function /*callback*/, std::nullptr_t* /*context*/,
                StepOutcome* outcome) {
  const std::unique_ptr<StepOutcome> owned(outcome);
  if (env == nullptr) {
    return;
  }
  owned->run->deferred.Resolve(StepObject(env, owned->step));
}

void OnEnvironmentCleanup(void* argument) {
  auto& run = *static_cast<StepRun*>(argument);
  std::lock_guard<std::mutex> lock(run.mutex);
  run.environment_gone = true;
}

// The pool-thread routine: runs the leg, hands the outcome to the JavaScript thread (a copy not
// queued is freed here) and releases the function.
void RunStepWork(void* argument) {
  const std::unique_ptr<std::shared_ptr<StepRun>> owned(
      static_cast<std::shared_ptr<StepRun>*>(argument));
  StepRun& run = **owned;
  auto outcome =
      std::make_unique<StepOutcome>(StepOutcome{&run, run.context->RunStep(run.challenge)});
  run.context.reset();  // The context may go now, on this thread, if JavaScript let it go.
  std::lock_guard<std::mutex> lock(run.mutex);
  if (run.environment_gone) {
    return;
  }
  if (run.function.BlockingCall(outcome.get()) == napi_ok) {
    outcome.release();  // SettleStep owns it now.
  }
  run.function.Release();
}

Napi::Value Settled(Napi::Env env, const std::string& error) {
  NegotiateStep refused;
  refused.error = error;
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  deferred.Resolve(StepObject(env, refused));
  return deferred.Promise();
}

// step(challenge: Uint8Array | null): a promise of {error, token, done}; a refused step
// resolves at once with its error, as a failed one does later. Each leg runs on the module's
// work queue, as the first-leg function's requests do, so that a KDC that keeps it waiting holds
// none of Node's own threads.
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
    return Settled(env, *refusal);
  }
  auto run = std::make_shared<StepRun>(env, context, std::move(challenge));
  run->function = NewFunctionWithEnvironmentHook<StepFunction>(
      env, Napi::Function(), "NegotiateContextStep", {OnEnvironmentCleanup, run.get(), run});
  if (env.IsExceptionPending()) {
    context->AbandonStep();
    return env.Undefined();
  }
  const Napi::Promise promise = run->deferred.Promise();
  auto work = std::make_unique<std::shared_ptr<StepRun>>(run);
  if (platform::System().work_queue.QueueUserWorkItem(&RunStepWork, work.get(),
                                                      platform::kTransferImpersonation)) {
    work.release();  // RunStepWork owns it now.
    return promise;
  }
  context->AbandonStep();
  run->function.Release();
  return Settled(env, kQueueError);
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
  const Napi::Value package = info[0].As<Napi::Object>().Get("package");
  std::string package_name = kNegotiatePackage;
  if (!package.IsUndefined()) {
    package_name = package.IsString() ? package.As<Napi::String>().Utf8Value() : "";
    if (package_name != kNegotiatePackage && package_name != kNtlmPackage) {
      ThrowArgumentError(env, kExpectedPackage);
      return env.Undefined();
    }
  }
  // The functions below hold the context; it goes when both are collected and no step runs.
  const auto context = std::make_shared<NegotiateContext>(
      descriptor.spn, descriptor.username, descriptor.password, descriptor.domain, package_name);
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
