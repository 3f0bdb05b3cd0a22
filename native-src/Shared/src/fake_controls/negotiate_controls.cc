#include <napi.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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
      {"continue", ThrowPoint::kContinue},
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

// setNegotiateScript({queueFails, acquireStatus, missingPackage, allocationFails, initializeStatus,
// tokenLength, continueStatus, continueTokenLength, completeStatus, measureFails, encodeFails,
// encodeOverreports, encodeWithoutTerminator, throwAt}): the script for the requests that follow;
// missing fields take their defaults.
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
  if (fields.Has("missingPackage")) {
    script.missing_package = fields.Get("missingPackage").ToString().Utf8Value();
  }
  flag("allocationFails", script.allocation_fails);
  number("initializeStatus", script.initialize_status);
  number("tokenLength", script.token_length);
  number("continueStatus", script.continue_status);
  number("continueTokenLength", script.continue_token_length);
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
    call.Set("operation",
             Napi::String::New(env, calls[i].operation.data(), calls[i].operation.size()));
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

// setCanonicalName(host, {status, name}): the resolver's answer for that host from now on;
// takeLookedUpHosts(): the hosts asked for since the last take.
Napi::Value SetCanonicalName(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsString() || !info[1].IsObject()) {
    Napi::TypeError::New(env, "setCanonicalName expects a host and an answer")
        .ThrowAsJavaScriptException();
    return env.Undefined();
  }
  const Napi::Object answer = info[1].As<Napi::Object>();
  platform::CanonicalNameResult result;
  if (answer.Has("status")) result.status = answer.Get("status").ToNumber().Int32Value();
  if (answer.Has("name")) result.name = answer.Get("name").ToString().Utf8Value();
  if (!env.IsExceptionPending()) {
    platform::fake::Fake().name_lookup.Script(info[0].As<Napi::String>().Utf8Value(), result);
  }
  return env.Undefined();
}

Napi::Value TakeLookedUpHosts(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::vector<std::string> hosts = platform::fake::Fake().name_lookup.TakeHosts();
  Napi::Array result = Napi::Array::New(env, hosts.size());
  for (uint32_t i = 0; i < hosts.size(); ++i) result.Set(i, hosts[i]);
  return result;
}

}  // namespace

void AddNegotiateControls(Napi::Env env, Napi::Object controls) {
  controls.Set("setNegotiateScript", Napi::Function::New(env, SetNegotiateScript));
  controls.Set("takeNegotiateCalls", Napi::Function::New(env, TakeNegotiateCalls));
  controls.Set("takeSecretWipes", Napi::Function::New(env, TakeSecretWipes));
  controls.Set("holdNegotiateWork", Napi::Function::New(env, HoldNegotiateWork));
  controls.Set("releaseNegotiateWork", Napi::Function::New(env, ReleaseNegotiateWork));
  controls.Set("pendingNegotiateWork", Napi::Function::New(env, PendingNegotiateWork));
  controls.Set("setCanonicalName", Napi::Function::New(env, SetCanonicalName));
  controls.Set("takeLookedUpHosts", Napi::Function::New(env, TakeLookedUpHosts));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
