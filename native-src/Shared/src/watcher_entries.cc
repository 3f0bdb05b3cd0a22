#include <napi.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "listener/proxy_settings_listener.h"
#include "native-src/Shared/src/argument_checks.h"
#include "native-src/Shared/src/environment_hook.h"
#include "native-src/Shared/src/message_channel.h"
#include "native-src/Shared/src/native_additions.h"
#include "platform/never_destroyed.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr char kExpectedSubscription[] = "Expected a subscription number";
constexpr char kExpectedReferenced[] = "Expected a boolean";

struct Subscriber {
  ChannelId id;
  napi_env env;  // whose JavaScript thread may reference it
  std::unique_ptr<const Channel> channel;
};

// The environments that watch, and whether the one listener runs for them. The JavaScript
// threads of several environments take turns through `lifecycle`; the watch threads read the
// subscribers under `members` only, so a stop, which waits for those threads, holds `lifecycle`
// alone.
struct Subscriptions {
  std::mutex lifecycle;
  bool listening = false;  // under `lifecycle`
  std::mutex members;
  std::vector<Subscriber> subscribers;  // under `members`
};

// Never destroyed: a process that exits while it watches leaves the watch threads running, and
// they may still fan a message out as the process's static objects go.
Subscriptions& State() {
  static platform::NeverDestroyed<Subscriptions> state;
  return state.value;
}

// The listener's one callback: every message goes to every subscribed environment.
void FanOut(const std::string& text) {
  Subscriptions& state = State();
  std::lock_guard<std::mutex> lock(state.members);
  for (const Subscriber& subscriber : state.subscribers) {
    subscriber.channel->Deliver(text);
  }
}

// Under `lifecycle`. The last subscriber to go stops the listener; its thread-safe function is
// released first, so no message can reach it while the threads end.
void UnsubscribeLocked(Subscriptions& state, ChannelId id) {
  std::unique_ptr<const Channel> removed;
  bool none_left = false;
  {
    std::lock_guard<std::mutex> lock(state.members);
    auto found = std::find_if(state.subscribers.begin(), state.subscribers.end(),
                              [id](const Subscriber& subscriber) { return subscriber.id == id; });
    if (found == state.subscribers.end()) {
      return;
    }
    removed = std::move(found->channel);
    state.subscribers.erase(found);
    none_left = state.subscribers.empty();
  }
  removed.reset();
  if (none_left && state.listening) {
    StopProxySettingsListener();
    state.listening = false;
  }
}

// An environment that ends takes its subscription with it. This runs on that environment's
// JavaScript thread before Node frees the thread-safe function.
void OnEnvironmentCleanup(void* argument) {
  Subscriptions& state = State();
  std::lock_guard<std::mutex> lock(state.lifecycle);
  UnsubscribeLocked(state, HookChannelId(argument));
}

}  // namespace

Napi::Value SubscribeToProxySettings(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!IsCallback(info[0])) {
    ThrowArgumentError(env, kExpectedCallback);
    return env.Undefined();
  }
  const ChannelId id = NextChannelId();
  MessageFunction function = NewFunctionWithEnvironmentHook<MessageFunction>(
      env, info[0].As<Napi::Function>(), "watchProxySettings",
      {OnEnvironmentCleanup, HookArgument(id), nullptr});
  if (!function) {
    return env.Undefined();  // the Node-API error is pending
  }
  Subscriptions& state = State();
  std::lock_guard<std::mutex> lock(state.lifecycle);
  {
    std::lock_guard<std::mutex> members(state.members);
    state.subscribers.push_back({id, env, std::make_unique<const Channel>(function)});
  }
  // A failed start has told the subscribers; the next subscription tries again.
  if (!state.listening) {
    state.listening = StartProxySettingsListener(FanOut) != StartOutcome::kFailed;
  }
  return Napi::Number::New(env, static_cast<double>(id));
}

Napi::Value UnsubscribeFromProxySettings(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsNumber()) {
    ThrowArgumentError(env, kExpectedSubscription);
    return env.Undefined();
  }
  const auto id = static_cast<ChannelId>(info[0].As<Napi::Number>().Int64Value());
  Subscriptions& state = State();
  std::lock_guard<std::mutex> lock(state.lifecycle);
  UnsubscribeLocked(state, id);
  return env.Undefined();
}

Napi::Value ReferenceProxySettings(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsNumber()) {
    ThrowArgumentError(env, kExpectedSubscription);
    return env.Undefined();
  }
  if (!info[1].IsBoolean()) {
    ThrowArgumentError(env, kExpectedReferenced);
    return env.Undefined();
  }
  const auto id = static_cast<ChannelId>(info[0].As<Napi::Number>().Int64Value());
  const bool referenced = info[1].As<Napi::Boolean>().Value();
  Subscriptions& state = State();
  std::lock_guard<std::mutex> lock(state.lifecycle);
  std::lock_guard<std::mutex> members(state.members);
  for (const Subscriber& subscriber : state.subscribers) {
    if (subscriber.id == id && subscriber.env == static_cast<napi_env>(env)) {
      subscriber.channel->SetReferenced(env, referenced);
    }
  }
  return env.Undefined();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
