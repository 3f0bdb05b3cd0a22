#pragma once

#include "platform/registry.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The registry values the subsystems read, as the settings that apply to the request give them:
// under the Internet Settings key, "ProxyOverride" is "<local>" when their bypass list exempts
// loopback addresses (ExemptsLoopback) and does not exist otherwise. No other key exists (there
// is no per-user store like "Software\Norvo\KEMRO" here).
class EnvironmentRegistry final : public Registry {
 public:
  explicit EnvironmentRegistry(WinHttp& settings) : settings_(settings) {}

  OpenedKey OpenCurrentUserKey(const CallerContext& caller, const std::string& subkey) override;

 private:
  WinHttp& settings_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
