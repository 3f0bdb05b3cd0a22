#include <napi.h>

#include "native-src/Shared/src/fake_controls/fake_controls.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::fake_controls {

namespace {

// resetFakes(): every fake back to its defaults, as the C++ fixture starts each test.
Napi::Value ResetFakes(const Napi::CallbackInfo& info) {
  platform::fake::Fake().Reset();
  return info.Env().Undefined();
}

// setRecording(on): with false, no fake keeps a record of calls, lines or wipes, so that a
// benchmark times the module rather than the fake; true, or resetFakes(), keeps them again.
Napi::Value SetRecording(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsBoolean()) {
    Napi::TypeError::New(env, "setRecording expects a boolean").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  platform::fake::FakePlatform::SetRecording(info[0].As<Napi::Boolean>().Value());
  return env.Undefined();
}

// ledger(): what is open now across every fake: {sessions, keys, handles, threads,
// notifications, heldNotifications, securityHandles, certificateHandles}.
Napi::Value Ledger(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const platform::fake::FakeLedger open = platform::fake::Fake().Ledger();
  Napi::Object ledger = Napi::Object::New(env);
  ledger.Set("sessions", open.sessions);
  ledger.Set("keys", open.keys);
  ledger.Set("handles", static_cast<double>(open.handles));
  ledger.Set("threads", static_cast<double>(open.threads));
  ledger.Set("notifications", static_cast<double>(open.notifications));
  ledger.Set("heldNotifications", static_cast<double>(open.held_notifications));
  ledger.Set("securityHandles", open.security_handles);
  ledger.Set("certificateHandles", open.certificate_handles);
  return ledger;
}

}  // namespace

void AddPlatformControls(Napi::Env env, Napi::Object controls) {
  controls.Set("resetFakes", Napi::Function::New(env, ResetFakes));
  controls.Set("setRecording", Napi::Function::New(env, SetRecording));
  controls.Set("ledger", Napi::Function::New(env, Ledger));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
