#pragma once

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// Copies the proxy, desktop and locale variables the environment services read. Runs on the
// JavaScript thread, the only thread that may call getenv while process.env can change.
class EnvironmentCapture final : public CallerContextSource {
 public:
  CallerContext Capture() override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
