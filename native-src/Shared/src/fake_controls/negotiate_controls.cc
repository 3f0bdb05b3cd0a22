#include <napi.h>

#include <string>
#include <type_traits>
#include <utility>

#include "native-src/Shared/src/fake_controls/fake_controls.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::fake_controls {

namespace {

using platform::fake::NegotiateScript;
using platform::fake::ThrowPoint;

platform::fake::FakeNegotiate& Negotiate() { return platform::fake::Fake().negotiate; }

bool ReadThrowPoint(const std::string& name, ThrowPoint& point) {
  static const std::pair<const char*, ThrowPoint> kPoints[] = {
      {"", ThrowPoint::kNowhere},
      {"acquire", ThrowPoint::kAcquire},
      {"initialize", ThrowPoint::kInitialize},
      {"complete", ThrowPoint::kComplete},
      {"encode", ThrowPoint::kEncode},
  };
  for (const auto& [text, value] : kPoints) {
    if (name == text) {
      point = value;
      return true;
    }
  }
  return false;
}

// setNegotiateScript({queueFails, acquireStatus, allocationFails, initializeStatus, tokenLength,
// completeStatus, measureFails, encodeFails, encodeOverreports, encodeWithoutTerminator,
// throwAt}): the script for the requests that follow; missing fields take their defaults.
Napi::Value SetNegotiateScript(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsObject()) {
    Napi::TypeError::New(env, "setNegotiateScript expects an object").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  const Napi::Object fields = info[0].As<Napi::Object>();
  NegotiateScript script;
  auto flag = [&](const char* key, bool& target) {
    if (fields.Has(key)) target = fields.Get(key).ToBoolean();
  };
  auto number = [&](const char* key, auto& target) {
    if (fields.Has(key)) {
      target = static_cast<std::remove_reference_t<decltype(target)>>(
          fields.Get(key).ToNumber().Int64Value());
    }
  };
  flag("queueFails", script.queue_fails);
  number("acquireStatus", script.acquire_status);
  flag("allocationFails", script.allocation_fails);
  number("initializeStatus", script.initialize_status);
  number("tokenLength", script.token_length);
  number("completeStatus", script.complete_status);
  flag("measureFails", script.measure_fails);
  flag("encodeFails", script.encode_fails);
  flag("encodeOverreports", script.encode_overreports);
  flag("encodeWithoutTerminator", script.encode_without_terminator);
  if (fields.Has("throwAt") &&
      !ReadThrowPoint(fields.Get("throwAt").ToString().Utf8Value(), script.throw_point)) {
    Napi::TypeError::New(env, "throwAt names no scripted failure point")
        .ThrowAsJavaScriptException();
    return env.Undefined();
  }
  if (env.IsExceptionPending()) {
    return env.Undefined();
  }
  Negotiate().SetScript(script);
  return env.Undefined();
}

// Addresses as text: JavaScript only compares them.
std::string AddressText(uintptr_t address) { return std::to_string(address); }

// takeNegotiateCalls(): the calls since the last take, as {operation, text, flags, withIdentity,
// bufferSize, passwordAddress}.
Napi::Value TakeNegotiateCalls(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto calls = Negotiate().TakeCalls();
  Napi::Array result = Napi::Array::New(env, calls.size());
  for (uint32_t i = 0; i < calls.size(); ++i) {
    Napi::Object call = Napi::Object::New(env);
    call.Set("operation", calls[i].operation);
    call.Set("text", calls[i].text);
    call.Set("flags", calls[i].flags);
    call.Set("withIdentity", calls[i].with_identity);
    call.Set("bufferSize", static_cast<double>(calls[i].buffer_size));
    call.Set("passwordAddress", AddressText(calls[i].password_address));
    result.Set(i, call);
  }
  return result;
}

// takeSecretWipes(): every wipe of a secret since the last take, as {address, bytes, zeroed}.
Napi::Value TakeSecretWipes(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto wipes = Negotiate().TakeSecretWipes();
  Napi::Array result = Napi::Array::New(env, wipes.size());
  for (uint32_t i = 0; i < wipes.size(); ++i) {
    Napi::Object wipe = Napi::Object::New(env);
    wipe.Set("address", AddressText(wipes[i].address));
    wipe.Set("bytes", static_cast<double>(wipes[i].bytes));
    wipe.Set("zeroed", wipes[i].zeroed);
    result.Set(i, wipe);
  }
  return result;
}

// holdNegotiateWork() / releaseNegotiateWork(): requests wait on their pool thread until let go;
// pendingNegotiateWork() counts those whose pool thread has not yet finished with them.
Napi::Value HoldNegotiateWork(const Napi::CallbackInfo& info) {
  Negotiate().HoldWork();
  return info.Env().Undefined();
}

Napi::Value ReleaseNegotiateWork(const Napi::CallbackInfo& info) {
  Negotiate().ReleaseWork();
  return info.Env().Undefined();
}

Napi::Value PendingNegotiateWork(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), Negotiate().PendingWork());
}

}  // namespace

void AddNegotiateControls(Napi::Env env, Napi::Object controls) {
  controls.Set("setNegotiateScript", Napi::Function::New(env, SetNegotiateScript));
  controls.Set("takeNegotiateCalls", Napi::Function::New(env, TakeNegotiateCalls));
  controls.Set("takeSecretWipes", Napi::Function::New(env, TakeSecretWipes));
  controls.Set("holdNegotiateWork", Napi::Function::New(env, HoldNegotiateWork));
  controls.Set("releaseNegotiateWork", Napi::Function::New(env, ReleaseNegotiateWork));
  controls.Set("pendingNegotiateWork", Napi::Function::New(env, PendingNegotiateWork));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
