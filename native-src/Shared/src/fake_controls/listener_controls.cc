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

// Runs `push` with the call named by the first argument, or throws for an unknown name.
template <typename Push>
Napi::Value WithNamedCall(const Napi::CallbackInfo& info, Push push) {
  Napi::Env env = info.Env();
  const std::string name = info[0].IsString() ? info[0].As<Napi::String>().Utf8Value() : "";
  for (const auto& [call_name, call] : kCallNames) {
    if (name == call_name) {
      push(platform::fake::Fake().script, call);
      return env.Undefined();
    }
  }
  Napi::TypeError::New(env, "unknown fake call " + name).ThrowAsJavaScriptException();
  return env.Undefined();
}

// scriptCall(name, result, lastError): the next call of that name answers so (a failure for
// calls that return a handle or a truth value).
Napi::Value ScriptCall(const Napi::CallbackInfo& info) {
  return WithNamedCall(info, [&info](platform::fake::FakeScript& script, FakeCall call) {
    script.Push(call, platform::fake::FakeOutcome{Int32Argument(info, 1), Int32Argument(info, 2)});
  });
}

// scriptSuccess(name): the next call of that name goes through; queued before a failure.
Napi::Value ScriptSuccess(const Napi::CallbackInfo& info) {
  return WithNamedCall(info, [](platform::fake::FakeScript& script, FakeCall call) {
    script.Push(call, platform::fake::kSucceeds);
  });
}

// changeRegistry() / changeAddresses(): a change; true when a watch had armed a notification.
Napi::Value ChangeRegistry(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), platform::fake::Fake().registry_watch.ChangeRegistry());
}

Napi::Value ChangeAddresses(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), platform::fake::Fake().address_change.ChangeAddresses());
}

}  // namespace

void AddListenerControls(Napi::Env env, Napi::Object controls) {
  controls.Set("scriptCall", Napi::Function::New(env, ScriptCall));
  controls.Set("scriptSuccess", Napi::Function::New(env, ScriptSuccess));
  controls.Set("changeRegistry", Napi::Function::New(env, ChangeRegistry));
  controls.Set("changeAddresses", Napi::Function::New(env, ChangeAddresses));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::fake_controls
