#pragma once

#include "platform/registry.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The registry values the subsystems read, as the request's environment gives them: under the
// Internet Settings key, "ProxyOverride" is "<local>" when no_proxy exempts loopback addresses
// and does not exist otherwise. No other key exists (there is no per-user store like
// "Software\Norvo\KEMRO" in the environment).
class EnvironmentRegistry final : public Registry {
 public:
  OpenedKey OpenCurrentUserKey(const CallerContext& caller, const std::string& subkey) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
