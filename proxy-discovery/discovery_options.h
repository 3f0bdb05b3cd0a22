#pragma once

#include <optional>
#include <string>

#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// A string made once: the backends take a std::string, and a request should not build one.
inline const std::string kWinHttpUserAgent = "WinHTTP AutoProxy QV Libraries/1.0";

// How discovery runs for a configuration: the script address when one is named (automatic
// detection is then not used), else automatic detection when it is on, else not at all. A
// script address that could not be converted yields nothing, so discovery does not run.
std::optional<platform::AutoProxyOptions> DiscoveryOptions(const platform::IeProxyConfig& config);

// Automatic detection over DHCP and DNS.
platform::AutoProxyOptions AutoDetectOptions();

}  // namespace norvo::qvlibrary::nodeproxyresolver
