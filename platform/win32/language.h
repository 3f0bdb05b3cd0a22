#pragma once

#include "platform/caller_context.h"
#include "platform/language.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

class SystemLanguage final : public Language {
 public:
  uint16_t GetUserDefaultUILanguage(const CallerContext& caller) override;
  uint16_t GetUserDefaultLangID(const CallerContext& caller) override;
};

// Windows keeps the user's settings in per-user services that any thread may ask: a request
// carries nothing.
class NoCallerContext final : public CallerContextSource {
 public:
  CallerContext Capture() override { return CallerContext{}; }
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
