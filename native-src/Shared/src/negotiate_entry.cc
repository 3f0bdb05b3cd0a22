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

class TokenRequest;
void CallWithResult(Napi::Env env, Napi::Function callback, void* context, TokenRequest* delivered);
using ResultFunction = Napi::TypedThreadSafeFunction<void, TokenRequest, CallWithResult>;

// One call's request with its function, in the environment's list of deliveries in flight while
// it lives. Queued with its response, it travels to the JavaScript thread that made it and is
// freed there, so that what that thread allocated goes back to it; one that could not be queued
// is freed on the thread that tried.
class TokenRequest final : public NegotiateRequest {
 public:
  TokenRequest(ResultFunction function, std::shared_ptr<DeliveriesInFlight> in_flight)
      : function_(std::move(function)), in_flight_(std::move(in_flight)) {
    in_flight_->Add(guard_);
  }
  ~TokenRequest() override {
    {
      std::lock_guard<std::mutex> lock(guard_.mutex);
      if (!guard_.environment_gone && !released_) {
        function_.Release();
      }
    }
    // Only once released: until then the environment's hook must be able to wait for it.
    in_flight_->Remove(guard_);
  }

  // A request not queued is freed here, once the lock is given back.
  void Deliver(std::unique_ptr<NegotiateRequest> self) override {
    if (Queue()) {
      self.release();  // CallWithResult owns it now.
    }
  }

 private:
  // The queue is unlimited, so the blocking call never waits. The function is released as soon
  // as its one call is queued, so that the host can finish it right after that call without a
  // further wake-up; the lock keeps the JavaScript thread from freeing the request before then.
  bool Queue() {
    std::lock_guard<std::mutex> lock(guard_.mutex);
    if (guard_.environment_gone || function_.BlockingCall(this) != napi_ok) {
      return false;
    }
    function_.Release();
    released_ = true;
    return true;
  }

  DeliveryGuard guard_;  // its lock is taken by the delivery too
  const ResultFunction function_;
  bool released_ = false;  // under the guard's lock
  const std::shared_ptr<DeliveriesInFlight> in_flight_;
};

// On the JavaScript thread: hands the response to the callback and frees the request. While the
// environment goes away the host passes no environment, and the request is only freed.
void CallWithResult(Napi::Env env, Napi::Function callback, void* /*context*/,
                    TokenRequest* delivered) {
  const std::unique_ptr<TokenRequest> request(delivered);
  if (env == nullptr || callback.IsEmpty()) {
    return;
  }
  const Napi::Function deliver =
      CompiledOnce(env, ModuleEnvironment::Of(env).token_delivery, kTokenDeliverySource);
  if (deliver.IsEmpty()) {
    return;  // Only while the environment ends, when JavaScript no longer runs.
  }
  const NegotiateResponse& response = request->response;
  CallReportingExceptions(
      env, deliver,
      {callback, Napi::String::New(env, response.data), Napi::String::New(env, response.error),
       Napi::Boolean::New(env, response.more)});
}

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
  QueueNegotiateRequest(std::make_unique<TokenRequest>(
                            std::move(function), ModuleEnvironment::Of(env).negotiate_deliveries),
                        descriptor.spn, descriptor.username, descriptor.password,
                        descriptor.domain);
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
