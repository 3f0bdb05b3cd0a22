#include <napi.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "native-src/Shared/src/descriptor_arguments.h"
#include "native-src/Shared/src/environment_hook.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/proxy_resolver_descriptor.h"
#include "native-src/Shared/src/uncaught_exception.h"
#include "negotiate/negotiate_request.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// On the JavaScript thread: hands one response to the callback and frees the copy. While the
// environment goes away the host passes no environment, and only the copy is freed.
void CallWithResult(Napi::Env env, Napi::Function callback, void* /*context*/,
                    NegotiateResponse* delivered) {
  const std::unique_ptr<NegotiateResponse> response(delivered);
  if (env == nullptr || callback.IsEmpty()) {
    return;
  }
  Napi::Object result = Napi::Object::New(env);
  result.Set("data", Napi::String::New(env, response->data));
  result.Set("error", Napi::String::New(env, response->error));
  result.Set("more", Napi::Boolean::New(env, response->more));
  CallReportingExceptions(env, callback, {result});
}

using ResultFunction = Napi::TypedThreadSafeFunction<void, NegotiateResponse, CallWithResult>;

// One call's function, shared by the pool thread and the end of the function's environment.
// Node frees the function as the environment goes, so once `environment_gone` is set nobody
// calls or releases it; the mutex keeps the environment from going during either.
struct SharedFunction {
  std::mutex mutex;
  bool environment_gone = false;
  ResultFunction function;
};

void OnEnvironmentCleanup(void* argument) {
  auto& shared = *static_cast<SharedFunction*>(argument);
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.environment_gone = true;
}

// The request's callback holds the only references, so the function is released once that
// callback is gone: after its one delivery was queued, or refused, whichever thread that
// happened on.
class TokenDelivery {
 public:
  explicit TokenDelivery(std::shared_ptr<SharedFunction> shared) : shared_(std::move(shared)) {}
  TokenDelivery(const TokenDelivery&) = delete;
  TokenDelivery& operator=(const TokenDelivery&) = delete;
  ~TokenDelivery() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->environment_gone) {
      shared_->function.Release();
    }
  }

  // On the pool thread, or on the JavaScript thread when nothing could be queued. The queue is
  // unlimited, so the blocking call never waits; a response not queued is freed here.
  void Deliver(NegotiateResponse&& response) const {
    auto copy = std::make_unique<NegotiateResponse>(std::move(response));
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (!shared_->environment_gone && shared_->function.BlockingCall(copy.get()) == napi_ok) {
      copy.release();  // CallWithResult owns it now.
    }
  }

 private:
  const std::shared_ptr<SharedFunction> shared_;
};

}  // namespace

Napi::Value GenerateNegotiateToken(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  std::optional<Napi::EscapableHandleScope> scope;
  if (!CheckDescriptorArguments(info, scope)) {
    return env.Undefined();
  }
  const ProxyResolverDescriptor descriptor(info[0].As<Napi::Object>());
  // A getter that threw must not let the token be made for someone else.
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  auto shared = std::make_shared<SharedFunction>();
  shared->function = NewFunctionWithEnvironmentHook<ResultFunction>(
      env, info[1].As<Napi::Function>(), "GenerateNegotiateToken",
      {OnEnvironmentCleanup, shared.get(), shared});
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  const auto delivery = std::make_shared<const TokenDelivery>(std::move(shared));
  QueueNegotiateRequest(
      descriptor.spn, descriptor.username, descriptor.password, descriptor.domain,
      [delivery](NegotiateResponse* response) { delivery->Deliver(std::move(*response)); });
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
