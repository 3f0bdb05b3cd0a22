#include <napi.h>

#include <memory>
#include <mutex>
#include <utility>

#include "listener/proxy_settings_listener.h"
#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/environment_hook.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/message_channel.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// Which starts the running listener depends on. Several environments (worker threads) share
// the module, so their JavaScript threads take turns through `mutex`.
struct ListenerOwners {
  std::mutex mutex;
  ChannelId threads_channel = 0;  // the start whose threads run
  ChannelId stored_channel = 0;   // the start whose callback is stored
};

ListenerOwners& Owners() {
  static ListenerOwners owners;
  return owners;
}

void StopLocked(ListenerOwners& owners) {
  StopProxySettingsListener();
  owners.threads_channel = 0;
  owners.stored_channel = 0;
}

// An environment is ending while the listener may still use one of its thread-safe functions,
// which Node frees as the environment goes. When the watch threads report into it the listener
// stops; when only the stored callback is its own, that callback alone is dropped and the
// threads go on reporting to the environment that started them.
void OnEnvironmentCleanup(void* argument) {
  const ChannelId id = HookChannelId(argument);
  ListenerOwners& owners = Owners();
  std::lock_guard<std::mutex> lock(owners.mutex);
  if (id == owners.threads_channel) {
    StopLocked(owners);
  } else if (id == owners.stored_channel) {
    DropStoredProxySettingsCallback();
    owners.stored_channel = 0;
  }
}

}  // namespace

Napi::Value StartListeningForProxySettingsChanges(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::EscapableHandleScope scope(env);
  if (!IsCallback(info[0])) {
    ThrowArgumentError(env, kExpectedCallback);
    return env.Undefined();
  }
  const ChannelId id = NextChannelId();
  MessageFunction function = NewFunctionWithEnvironmentHook<MessageFunction>(
      env, info[0].As<Napi::Function>(), "StartListeningForProxySettingsChanges",
      {OnEnvironmentCleanup, HookArgument(id), nullptr});
  // On failure the error stays pending and the start goes on; its messages are dropped.
  auto channel = std::make_shared<const Channel>(function);
  ChangeCallback callback = [channel](const std::string& text) { channel->Deliver(text); };

  ListenerOwners& owners = Owners();
  std::lock_guard<std::mutex> lock(owners.mutex);
  switch (StartProxySettingsListener(std::move(callback))) {
    case StartOutcome::kStarted:
      owners.threads_channel = id;
      owners.stored_channel = id;
      break;
    case StartOutcome::kCallbackReplaced:
      owners.stored_channel = id;
      break;
    case StartOutcome::kFailed:
      break;
  }
  return env.Undefined();
}

Napi::Value StopListeningForProxySettingsChanges(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::EscapableHandleScope scope(env);
  ListenerOwners& owners = Owners();
  std::lock_guard<std::mutex> lock(owners.mutex);
  StopLocked(owners);
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
