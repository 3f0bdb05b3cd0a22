#include <napi.h>

#include <memory>
#include <utility>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/proxy_resolver_descriptor.h"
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
  callback.Call(env.Undefined(), {result});
}

using ResultFunction = Napi::TypedThreadSafeFunction<void, NegotiateResponse, CallWithResult>;

// The thread-safe function of one call. The request's callback holds the only references, so the
// function is released once that callback is gone: after its one delivery was queued, or
// refused, whichever thread that happened on.
class TokenDelivery {
 public:
  explicit TokenDelivery(ResultFunction function) : function_(std::move(function)) {}
  TokenDelivery(const TokenDelivery&) = delete;
  TokenDelivery& operator=(const TokenDelivery&) = delete;
  ~TokenDelivery() { function_.Release(); }

  // On the pool thread, or on the JavaScript thread when nothing could be queued. The queue is
  // unlimited, so the blocking call never waits; a refused call leaves the copy to us.
  void Deliver(const NegotiateResponse& response) const {
    auto copy = std::make_unique<NegotiateResponse>(response);
    if (function_.BlockingCall(copy.get()) == napi_ok) {
      copy.release();  // CallWithResult owns it now.
    }
  }

 private:
  ResultFunction function_;
};

}  // namespace

Napi::Value GenerateNegotiateToken(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!IsDescriptor(info[0])) {
    ThrowArgumentError(env, kExpectedDescriptor);
    return env.Undefined();
  }
  Napi::EscapableHandleScope scope(env);
  if (!IsCallback(info[1])) {
    ThrowArgumentError(env, kExpectedCallback);
    return env.Undefined();
  }
  const ProxyResolverDescriptor descriptor(info[0].As<Napi::Object>());
  // A getter that threw must not let the token be made for someone else.
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  ResultFunction function =
      ResultFunction::New(env, info[1].As<Napi::Function>(), "GenerateNegotiateToken", 0, 1);
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  const auto delivery = std::make_shared<const TokenDelivery>(std::move(function));
  QueueNegotiateRequest(
      descriptor.spn, descriptor.username, descriptor.password, descriptor.domain,
      [delivery](const NegotiateResponse* response) { delivery->Deliver(*response); });
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
