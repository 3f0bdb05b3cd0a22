#include <napi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "listener/proxy_settings_listener.h"
#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/environment_hook.h"
#include "native-src/Shared/src/function_table.h"
#include "native-src/Shared/src/uncaught_exception.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// Runs on the JavaScript thread for each queued message. With no environment the function is
// being torn down with messages still queued: they are only freed.
void CallWithMessage(Napi::Env env, Napi::Function callback, std::nullptr_t*, std::string* text) {
  std::unique_ptr<std::string> message(text);
  if (env != nullptr && callback != nullptr) {
    CallReportingExceptions(env, callback, {Napi::String::New(env, *message)});
  }
}

using MessageFunction = Napi::TypedThreadSafeFunction<std::nullptr_t, std::string, CallWithMessage>;

// Each start's thread-safe function is known by a number that is never reused: it names the
// start's environment cleanup hook, which must be unique while registered.
using ChannelId = std::uintptr_t;

// The delivery behind every copy of one start's ChangeCallback. The last copy to go releases
// the thread-safe function, so a stopped listener keeps no process alive.
class Channel {
 public:
  explicit Channel(MessageFunction function) : function_(function) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (function_) {
      function_.Release();
    }
  }

  // Any thread. The copy ends at the first NUL, as the text's C form would; a message that
  // cannot be queued is dropped.
  void Deliver(const std::string& text) const noexcept {
    if (!function_) {
      return;
    }
    try {
      auto message = std::make_unique<std::string>(text.c_str());
      if (function_.BlockingCall(message.get()) == napi_ok) {
        message.release();  // CallWithMessage owns it now
      }
    } catch (...) {
      // Out of memory: the message is dropped like one that cannot be queued.
    }
  }

 private:
  MessageFunction function_;
};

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

ChannelId NextChannelId() {
  static std::atomic<ChannelId> last{0};
  return ++last;
}

void* HookArgument(ChannelId id) { return reinterpret_cast<void*>(id); }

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
  const auto id = reinterpret_cast<ChannelId>(argument);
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
