#pragma once

#include <string>

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver {

inline constexpr char kPacProbeUrl[] = "http://127.0.0.1";

// Whether automatic proxy configuration is in force and proxies the loopback test URL:
// "noPacFile", "proxied", "pacFileNoProxy", or "error" when the work ended early. Runs on pool
// threads; throws nothing.
std::string ProbePacStatus(const platform::CallerContext& caller) noexcept;

}  // namespace norvo::qvlibrary::nodeproxyresolver
