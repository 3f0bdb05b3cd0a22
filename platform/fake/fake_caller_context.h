#pragma once

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Captures nothing: the fakes answer from their scripts, not from the process's state.
class FakeCallerContextSource final : public CallerContextSource {
 public:
  CallerContext Capture() override { return CallerContext{}; }
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
