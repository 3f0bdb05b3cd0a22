#pragma once

#include "listener/change_callback.h"

namespace norvo::qvlibrary::nodeproxyresolver {

inline constexpr char kDuplicateCallMessage[] =
    "Duplicate Call. Updating callback to the new version";
inline constexpr char kThreadCreationFailedMessage[] =
    "Thread creation failed. Proxy settings changed listener disabled";

enum class StartOutcome {
  kStarted,           // both watch threads run and report to the callback
  kCallbackReplaced,  // a listener was running: its stored callback was told and replaced
  kFailed,            // the callback was told; nothing of the start remains
};

// The module's one listener. Start and stop are not re-entrant: callers take turns (the module
// glue serialises the JavaScript threads of several environments).
StartOutcome StartProxySettingsListener(ChangeCallback callback);

// Forgets the stored callback without telling it; the watch threads go on reporting to the
// callback they were started with. A later start while listening then stores its callback
// quietly, as there is no earlier one to tell.
void DropStoredProxySettingsCallback();

// Signals both watch threads and returns once both have ended; the stored callback is dropped.
// Without a run in progress it returns at once.
void StopProxySettingsListener();

}  // namespace norvo::qvlibrary::nodeproxyresolver
