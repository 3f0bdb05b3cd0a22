#include <napi.h>

#include <memory>
#include <utility>

#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/proxy_resolver_descriptor.h"
#include "negotiate/negotiate_request.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// The thread-safe function of one call. The request's callback holds the only references, so the
// function is released once that callback is gone: after its one delivery was queued, or
// refused, whichever thread that happened on.
class TokenDelivery {
 public:
  explicit TokenDelivery(Napi::ThreadSafeFunction function) : function_(std::move(function)) {}
  TokenDelivery(const TokenDelivery&) = delete;
  TokenDelivery& operator=(const TokenDelivery&) = delete;
  ~TokenDelivery() { function_.Release(); }

  // Runs on the pool thread (or the JavaScript thread when nothing could be queued): the copy
  // travels inside the queued callable, which node-addon-api deletes if the call is refused.
  void Deliver(const NegotiateResponse& response) const {
    function_.BlockingCall([copy = response](Napi::Env env, Napi::Function callback) {
      if (env == nullptr || callback.IsEmpty()) {
        return;  // The environment is going away: nobody is left to tell.
      }
      Napi::Object result = Napi::Object::New(env);
      result.Set("data", Napi::String::New(env, copy.data));
      result.Set("error", Napi::String::New(env, copy.error));
      result.Set("more", Napi::Boolean::New(env, copy.more));
      callback.Call(env.Undefined(), {result});
    });
  }

 private:
  Napi::ThreadSafeFunction function_;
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
  Napi::ThreadSafeFunction function = Napi::ThreadSafeFunction::New(
      env, info[1].As<Napi::Function>(), "GenerateNegotiateToken", 0, 1);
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
