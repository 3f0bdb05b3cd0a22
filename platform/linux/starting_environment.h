#pragma once

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The desktop variables (which desktop, where KDE keeps its settings) of the environment the
// process started with, as the kernel keeps it: safe to read on any thread, unlike getenv while
// process.env may change. Changes made to process.env after the start are not in it.
CallerContext StartingEnvironment();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
