#pragma once

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// Copies the proxy and locale variables the Linux services read. Runs on the JavaScript thread,
// the only thread that may call getenv while process.env can change.
class EnvironmentCapture final : public CallerContextSource {
 public:
  CallerContext Capture() override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
