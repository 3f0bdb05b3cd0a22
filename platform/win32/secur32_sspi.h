#pragma once

#include "platform/sspi.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// Secur32 through its wide entry points, so that names and passwords outside ASCII reach the
// package intact whatever the ANSI code page.
class Secur32Sspi final : public Sspi {
 public:
  CredentialsResult AcquireCredentialsHandle(const std::string& package, uint32_t credential_use,
                                             const AuthIdentity* identity) override;
  bool AllocateTokenBuffer(size_t size, std::vector<uint8_t>& buffer) override;
  ContextResult InitializeSecurityContext(SecurityHandle& credentials,
                                          const std::string& target_name,
                                          uint32_t context_requirements,
                                          std::vector<uint8_t>& token) override;
  SecurityStatus CompleteAuthToken(SecurityHandle& context, std::vector<uint8_t>& token) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
