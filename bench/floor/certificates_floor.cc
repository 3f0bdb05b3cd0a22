// The plain OpenSSL loop as a function JavaScript can time beside SystemRootCA: it answers the
// same way, an array of PEM texts. Built only for benchmarks.
#include <napi.h>

#include "bench/floor/plain_openssl_loop.h"

namespace {

struct Collected {
  Napi::Env env;
  Napi::Array texts;
  uint32_t count;
};

void AddText(void* context, const char* pem, size_t length) {
  auto* collected = static_cast<Collected*>(context);
  collected->texts.Set(collected->count++, Napi::String::New(collected->env, pem, length));
}

Napi::Value PlainLoop(const Napi::CallbackInfo& info) {
  Collected collected{info.Env(), Napi::Array::New(info.Env()), 0};
  PlainOpenSslLoop(AddText, &collected);
  return collected.texts;
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("plainOpenSslLoop", Napi::Function::New(env, PlainLoop));
  return exports;
}

}  // namespace

NODE_API_MODULE(certificates_floor, Init)
