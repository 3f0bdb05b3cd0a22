#pragma once

#include "platform/sspi.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The "Negotiate" package over GSSAPI's SPNEGO mechanism (MIT Kerberos), and "NTLM" over the
// NTLMSSP mechanism where gss-ntlmssp is installed (elsewhere its first leg fails). Names and
// results are translated by gss_translation.h; the context is kept between legs.
class GssapiSspi final : public Sspi {
 public:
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
  // GSSAPI tokens need no completion step: nothing to do.
  SecurityStatus CompleteAuthToken(SecurityHandle& context, std::vector<uint8_t>& token) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
