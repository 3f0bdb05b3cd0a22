#include <napi.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "native-src/Shared/src/compiled_function.h"
#include "native-src/Shared/src/deliveries_in_flight.h"
#include "native-src/Shared/src/descriptor_arguments.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/module_environment.h"
#include "native-src/Shared/src/proxy_resolver_descriptor.h"
#include "native-src/Shared/src/uncaught_exception.h"
#include "negotiate/negotiate_request.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// The result comes from an object literal in a function compiled once per environment, which
// also makes the call, so that a delivery enters JavaScript once: a plain object with the data
// properties "data", "error" and "more" in that order, as setting them one by one on a new object
// gives, in a fraction of the time. A plain call, so `this` is undefined as with any other.
constexpr char kTokenDeliverySource[] =
    "(function (callback, data, error, more) { callback({ data, error, more }); })";

// On the JavaScript thread: hands one response to the callback and frees the copy. While the
// environment goes away the host passes no environment, and only the copy is freed.
void CallWithResult(Napi::Env env, Napi::Function callback, void* /*context*/,
                    NegotiateResponse* delivered) {
  const std::unique_ptr<NegotiateResponse> response(delivered);
  if (env == nullptr || callback.IsEmpty()) {
    return;
  }
  const Napi::Function deliver =
      CompiledOnce(env, ModuleEnvironment::Of(env).token_delivery, kTokenDeliverySource);
  if (deliver.IsEmpty()) {
    return;  // Only while the environment ends, when JavaScript no longer runs.
  }
  CallReportingExceptions(
      env, deliver,
      {callback, Napi::String::New(env, response->data), Napi::String::New(env, response->error),
       Napi::Boolean::New(env, response->more)});
}

using ResultFunction = Napi::TypedThreadSafeFunction<void, NegotiateResponse, CallWithResult>;

// One call's function, in the environment's list of deliveries in flight until released. The
// request's callback holds the only references, so the function is released once that callback
// is gone: after its one delivery was queued, or refused, whichever thread that happened on.
class TokenDelivery {
 public:
  TokenDelivery(ResultFunction function, std::shared_ptr<DeliveriesInFlight> in_flight)
      : function_(std::move(function)), in_flight_(std::move(in_flight)) {
    in_flight_->Add(guard_);
  }
  TokenDelivery(const TokenDelivery&) = delete;
  TokenDelivery& operator=(const TokenDelivery&) = delete;
  ~TokenDelivery() {
    {
      std::lock_guard<std::mutex> lock(guard_.mutex);
      if (!guard_.environment_gone) {
        function_.Release();
      }
    }
    // Only once released: until then the environment's hook must be able to wait for it.
    in_flight_->Remove(guard_);
  }

  // On the pool thread, or on the JavaScript thread when nothing could be queued. The queue is
  // unlimited, so the blocking call never waits; a response not queued is freed here.
  void Deliver(NegotiateResponse&& response) const {
    auto copy = std::make_unique<NegotiateResponse>(std::move(response));
    std::lock_guard<std::mutex> lock(guard_.mutex);
    if (!guard_.environment_gone && function_.BlockingCall(copy.get()) == napi_ok) {
      copy.release();  // CallWithResult owns it now.
    }
  }

 private:
  mutable DeliveryGuard guard_;  // its lock is taken by the delivery too
  const ResultFunction function_;
  const std::shared_ptr<DeliveriesInFlight> in_flight_;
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
  // One thread and an unlimited queue; the environment's hook guards it at teardown.
  ResultFunction function =
      ResultFunction::New(env, info[1].As<Napi::Function>(), "GenerateNegotiateToken", 0, 1);
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  const auto delivery = std::make_shared<const TokenDelivery>(
      std::move(function), ModuleEnvironment::Of(env).negotiate_deliveries);
  QueueNegotiateRequest(
      descriptor.spn, descriptor.username, descriptor.password, descriptor.domain,
      [delivery](NegotiateResponse* response) { delivery->Deliver(std::move(*response)); });
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
