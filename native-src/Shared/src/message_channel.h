#pragma once

#include <napi.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "native-src/Shared/src/uncaught_exception.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace internal {

// Runs on the JavaScript thread for each queued message. With no environment the function is
// being torn down with messages still queued: they are only freed.
inline void CallWithMessage(Napi::Env env, Napi::Function callback, std::nullptr_t*,
                            std::string* text) {
  std::unique_ptr<std::string> message(text);
  if (env != nullptr && callback != nullptr) {
    CallReportingExceptions(env, callback, {Napi::String::New(env, *message)});
  }
}

}  // namespace internal

using MessageFunction =
    Napi::TypedThreadSafeFunction<std::nullptr_t, std::string, internal::CallWithMessage>;

// A thread-safe function is known by a number that is never reused: it names the function's
// environment cleanup hook, which must be unique while registered.
using ChannelId = std::uintptr_t;

inline ChannelId NextChannelId() {
  static std::atomic<ChannelId> last{0};
  return ++last;
}

inline void* HookArgument(ChannelId id) { return reinterpret_cast<void*>(id); }
inline ChannelId HookChannelId(void* argument) { return reinterpret_cast<ChannelId>(argument); }

// Hands message texts from any thread to one JavaScript function. Releasing the thread-safe
// function when the channel goes lets the environment's loop end.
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

  // On the JavaScript thread: whether the channel holds its environment's loop open.
  void SetReferenced(Napi::Env env, bool referenced) const {
    if (!function_) {
      return;
    }
    if (referenced) {
      function_.Ref(env);
    } else {
      function_.Unref(env);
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

}  // namespace norvo::qvlibrary::nodeproxyresolver
