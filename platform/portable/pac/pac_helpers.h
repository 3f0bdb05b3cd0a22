#pragma once

#include "duktape.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {

// Defines the proxy script helpers as globals of a fresh heap and removes the engine's own
// global object (Duktape), which scripts have no business reaching. Runs inside a protected
// call: it throws on a lack of memory.
void InstallHelpers(duk_context* ctx);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
