#include <napi.h>

#include <cstdint>
#include <string>
#include <utility>

#include "native-src/Shared/src/fake_controls/fake_controls.h"
#include "platform/fake/fake_platform.h"

namespace norvo::qvlibrary::nodeproxyresolver::fake_controls {

namespace {

using platform::fake::FakeCall;

constexpr std::pair<const char*, FakeCall> kCallNames[] = {
    {"CreateEvent", FakeCall::kCreateEvent},
    {"DuplicateHandle", FakeCall::kDuplicateHandle},
    {"SetEvent", FakeCall::kSetEvent},
    {"WaitForMultipleObjects", FakeCall::kWaitForEither},
    {"CloseHandle", FakeCall::kCloseHandle},
    {"RegOpenKeyEx", FakeCall::kRegOpenKeyEx},
    {"RegNotifyChangeKeyValue", FakeCall::kRegNotifyChangeKeyValue},
    {"RegCloseKey", FakeCall::kRegCloseKey},
    {"WSACreateEvent", FakeCall::kWSACreateEvent},
    {"NotifyAddrChange", FakeCall::kNotifyAddrChange},
    {"CreateThread", FakeCall::kStartThread},
};

std::int32_t Int32Argument(const Napi::CallbackInfo& info, size_t index) {
  return info[index].IsNumber() ? info[index].As<Napi::Number>().Int32Value() : 0;
}

// scriptCall(name, result, lastError): the next call of that name answers so (a failure for
// calls that return a handle or a truth value).
Napi::Value ScriptCall(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::string name = info[0].IsString() ? info[0].As<Napi::String>().Utf8Value() : "";
  for (const auto& [call_name, call] : kCallNames) {
    if (name == call_name) {
      platform::fake::Fake().script.Push(call, {Int32Argument(info, 1), Int32Argument(info, 2)});
      return env.Undefined();
    }
  }
  Napi::TypeError::New(env, "scriptCall: unknown call " + name).ThrowAsJavaScriptException();
  return env.Undefined();
}

Napi::Value ClearScript(const Napi::CallbackInfo& info) {
  platform::fake::Fake().script.Clear();
  return info.Env().Undefined();
}

// changeRegistry() / changeAddresses(): a change; true when a watch had armed a notification.
Napi::Value ChangeRegistry(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), platform::fake::Fake().registry_watch.ChangeRegistry());
}

Napi::Value ChangeAddresses(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), platform::fake::Fake().address_change.ChangeAddresses());
}

// ledger(): what is open now: {handles, threads, notifications}.
Napi::Value Ledger(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  platform::fake::FakePlatform& fake = platform::fake::Fake();
  Napi::Object ledger = Napi::Object::New(env);
  ledger.Set("handles", static_cast<double>(fake.events.OpenHandleCount()));
  ledger.Set("threads", static_cast<double>(fake.threads.RunningCount()));
  ledger.Set("notifications", static_cast<double>(fake.address_change.PendingCount()));
  return ledger;
}

}  // namespace

void AddListenerControls(Napi::Env env, Napi::Object controls) {
  controls.Set("scriptCall", Napi::Function::New(env, ScriptCall));
  controls.Set("clearScript", Napi::Function::New(env, ClearScript));
  controls.Set("changeRegistry", Napi::Function::New(env, ChangeRegistry));
  controls.Set("changeAddresses", Napi::Function::New(env, ChangeAddresses));
  controls.Set("ledger", Napi::Function::New(env, Ledger));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
