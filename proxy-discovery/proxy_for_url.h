#pragma once

#include <string>

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The proxy server the user's settings give for `input`: the automatic discovery's answer when
// it names one for the URL, else the manual proxy's, else `input` itself (connect directly).
// Every failure also gives `input`. Runs on pool threads; throws nothing.
std::string ResolveProxyForUrl(const platform::CallerContext& caller,
                               const std::string& input) noexcept;

}  // namespace norvo::qvlibrary::nodeproxyresolver
