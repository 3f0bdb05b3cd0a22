#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// How long a response stays fresh by its Cache-Control header's value: max-age's seconds, 0 for
// no-cache or no-store, nothing when it says neither (or max-age is not a number).
std::optional<std::chrono::seconds> FreshnessOf(std::string_view cache_control);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
