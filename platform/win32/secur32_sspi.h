#pragma once

#include "platform/sspi.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

struct Secur32EntryPoints;

// The system's Secur32 functions.
const Secur32EntryPoints& SystemSecur32EntryPoints();

// Secur32 through its wide entry points, so that names and passwords outside ASCII reach the
// package intact whatever the ANSI code page.
class Secur32Sspi final : public Sspi {
 public:
  // `entry_points` must outlive this object and every handle it hands out.
  explicit Secur32Sspi(const Secur32EntryPoints& entry_points = SystemSecur32EntryPoints())
      : secur32_(entry_points) {}

  CredentialsResult AcquireCredentialsHandle(const std::string& package, uint32_t credential_use,
                                             const AuthIdentity* identity) override;
  bool AllocateTokenBuffer(size_t size, std::vector<uint8_t>& buffer) override;
  ContextResult InitializeSecurityContext(SecurityHandle& credentials,
                                          const std::string& target_name,
                                          uint32_t context_requirements,
                                          std::vector<uint8_t>& token) override;
  SecurityStatus ContinueSecurityContext(SecurityHandle& credentials, SecurityHandle& context,
                                         const std::string& target_name,
                                         uint32_t context_requirements,
                                         const std::vector<uint8_t>& input,
                                         std::vector<uint8_t>& token) override;
  SecurityStatus CompleteAuthToken(SecurityHandle& context, std::vector<uint8_t>& token) override;

 private:
  const Secur32EntryPoints& secur32_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
