#pragma once

#include "listener/change_callback.h"
#include "listener/watch_end.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The body of the registry watch thread: reports "changed" for each change under the current
// user's Internet Settings key (sub-keys included) until `close_event` is signalled, or one
// error text before it ends. The thread works on its own duplicate of `close_event`, which must
// stay open until `end` reports the thread ended.
void WatchRegistry(ChangeCallback callback, const platform::Event& close_event, WatchEnd& end,
                   platform::Services& services);

}  // namespace norvo::qvlibrary::nodeproxyresolver
