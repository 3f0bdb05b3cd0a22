#include "listener/proxy_settings_listener.h"

#include <functional>
#include <utility>

#include "listener/address_watch_thread.h"
#include "listener/registry_watch_thread.h"
#include "listener/watch_end.h"
#include "platform/never_destroyed.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

// Module-wide state. The close events are unnamed: nothing outside the process can signal them,
// and each watch thread works on its own duplicate.
struct ListenerState {
  bool listening = false;
  ChangeCallback current_callback;
  platform::Event registry_close_event;
  platform::Event address_close_event;
  WatchEnd registry_done;
  WatchEnd address_done;
};

// Never destroyed: a watch thread that has just ended may still be waking its stop through one
// of the condition variables (the mutex is released first, then the waiters are notified).
ListenerState& State() {
  static platform::NeverDestroyed<ListenerState> state;
  return state.value;
}

void SetEnded(WatchEnd& end, bool ended) {
  std::lock_guard<std::mutex> lock(end.mutex);
  end.ended = ended;
}

// Starts one watch thread. Its end record describes the new run, or, when no thread could be
// made, says there is nothing to wait for.
void LaunchWatchThread(platform::Threads& threads, WatchEnd& end, std::function<void()> body) {
  SetEnded(end, false);
  try {
    threads.StartDetached(std::move(body));
  } catch (...) {
    SetEnded(end, true);
    throw;
  }
}

std::unique_lock<std::mutex> WaitForEnd(WatchEnd& end) {
  std::unique_lock<std::mutex> lock(end.mutex);
  end.ended_changed.wait(lock, [&end] { return end.ended; });
  return lock;
}

// Signals the run's threads, waits until both have ended, and releases what the run held.
void EndRun(ListenerState& state, platform::Events& events) {
  events.SetEvent(state.address_close_event);
  events.SetEvent(state.registry_close_event);
  std::unique_lock<std::mutex> registry_ended = WaitForEnd(state.registry_done);
  std::unique_lock<std::mutex> address_ended = WaitForEnd(state.address_done);
  state.registry_close_event.Close();
  state.address_close_event.Close();
  state.current_callback = nullptr;
  state.listening = false;
}

}  // namespace

StartOutcome StartProxySettingsListener(ChangeCallback callback) {
  ListenerState& state = State();
  platform::Services& services = platform::System();
  if (state.listening) {
    if (state.current_callback) {
      state.current_callback(kDuplicateCallMessage);
    }
    state.current_callback = std::move(callback);
    return StartOutcome::kCallbackReplaced;
  }
  try {
    state.current_callback = callback;
    state.registry_close_event = services.events.CreateManualResetEvent();
    state.address_close_event = services.events.CreateManualResetEvent();
    LaunchWatchThread(services.threads, state.registry_done, [callback, &state, &services] {
      WatchRegistry(callback, state.registry_close_event, state.registry_done, services);
    });
    // When this one cannot be made, the registry thread is stopped again below.
    LaunchWatchThread(services.threads, state.address_done, [callback, &state, &services] {
      WatchAddresses(callback, state.address_close_event, state.address_done, services);
    });
    state.listening = true;
    return StartOutcome::kStarted;
  } catch (...) {
    callback(kThreadCreationFailedMessage);
    EndRun(state, services.events);
    return StartOutcome::kFailed;
  }
}

void DropStoredProxySettingsCallback() { State().current_callback = nullptr; }

void StopProxySettingsListener() {
  ListenerState& state = State();
  if (state.listening) {
    EndRun(state, platform::System().events);
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
