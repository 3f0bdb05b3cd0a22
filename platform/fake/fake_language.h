#pragma once

#include <atomic>
#include <cstdint>

#include "platform/language.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Scripted language identifiers; English (United States) for both until set.
class FakeLanguage final : public Language {
 public:
  uint16_t GetUserDefaultUILanguage(const CallerContext&) override { return display_.load(); }
  uint16_t GetUserDefaultLangID(const CallerContext&) override { return user_default_.load(); }

  void Set(uint16_t display_language, uint16_t user_default_language) {
    display_ = display_language;
    user_default_ = user_default_language;
  }

 private:
  std::atomic<uint16_t> display_{0x0409};
  std::atomic<uint16_t> user_default_{0x0409};
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
