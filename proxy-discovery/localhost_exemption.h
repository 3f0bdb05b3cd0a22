#pragma once

#include <string>

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// "false" when the user's "ProxyOverride" list exempts local addresses ("<local>"), "true" when
// it does not or does not exist, or the failing registry call and its status. Runs on pool
// threads; throws nothing.
std::string IsLocalhostProxied(const platform::CallerContext& caller) noexcept;

}  // namespace norvo::qvlibrary::nodeproxyresolver
