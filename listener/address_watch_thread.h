#pragma once

#include "listener/change_callback.h"
#include "listener/watch_end.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The body of the address watch thread: reports "changed" for each change of the machine's IP
// address table until `close_event` is signalled. A notification that cannot be armed is
// printed to standard output, not reported. Works on its own duplicate of `close_event`, which
// must stay open until `end` reports the thread ended.
void WatchAddresses(ChangeCallback callback, const platform::Event& close_event, WatchEnd& end,
                    platform::Services& services);

}  // namespace norvo::qvlibrary::nodeproxyresolver
