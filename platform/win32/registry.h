#pragma once

#include "platform/registry.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// The current user's hive through the narrow (ANSI) registry calls.
class SystemRegistry final : public Registry {
 public:
  OpenedKey OpenCurrentUserKey(const CallerContext& caller, const std::string& subkey) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
