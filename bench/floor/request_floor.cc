// The floors the request benchmarks compare the module's background requests with; built only
// for benchmarks, never shipped.
//   emptyWorker(callback): a Napi::AsyncWorker that does nothing on the pool and calls back with
//     no arguments, the least a worker request can cost.
//   perCallFunctionRequest(callback): a request delivered through a thread-safe function made
//     for this one call, its (empty) work on the libuv pool, the least a token request can cost.
#include <napi.h>

#include <memory>

namespace {

class EmptyWorker final : public Napi::AsyncWorker {
 public:
  explicit EmptyWorker(const Napi::Function& callback) : Napi::AsyncWorker(callback) {}
  void Execute() override {}
};

Napi::Value QueueEmptyWorker(const Napi::CallbackInfo& info) {
  (new EmptyWorker(info[0].As<Napi::Function>()))->Queue();
  return info.Env().Undefined();
}

void CallBack(Napi::Env env, Napi::Function callback, void* /*context*/, void* /*data*/) {
  if (env != nullptr) {
    callback.Call(env.Undefined(), {});
  }
}

using DeliveryFunction = Napi::TypedThreadSafeFunction<void, void, CallBack>;

struct PerCallRequest {
  napi_async_work work = nullptr;
  DeliveryFunction delivery;
};

// On the pool: the one delivery, then the pool's hold on the function ends.
void ExecuteRequest(napi_env /*env*/, void* data) {
  auto* request = static_cast<PerCallRequest*>(data);
  request->delivery.BlockingCall();
  request->delivery.Release();
}

void CompleteRequest(napi_env env, napi_status /*status*/, void* data) {
  const std::unique_ptr<PerCallRequest> request(static_cast<PerCallRequest*>(data));
  napi_delete_async_work(env, request->work);
}

Napi::Value QueuePerCallFunctionRequest(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  auto request = std::make_unique<PerCallRequest>();
  request->delivery =
      DeliveryFunction::New(env, info[0].As<Napi::Function>(), "perCallFunctionRequest", 0, 1);
  napi_value name = Napi::String::New(env, "perCallFunctionRequest");
  if (napi_create_async_work(env, nullptr, name, ExecuteRequest, CompleteRequest, request.get(),
                             &request->work) != napi_ok ||
      napi_queue_async_work(env, request->work) != napi_ok) {
    Napi::Error::New(env, "could not queue the work").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  request.release();  // CompleteRequest frees it.
  return env.Undefined();
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("emptyWorker", Napi::Function::New(env, QueueEmptyWorker));
  exports.Set("perCallFunctionRequest", Napi::Function::New(env, QueuePerCallFunctionRequest));
  return exports;
}

}  // namespace

NODE_API_MODULE(request_floor, Init)
