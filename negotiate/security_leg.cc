#include "negotiate/security_leg.h"

namespace norvo::qvlibrary::nodeproxyresolver {

using platform::SecurityStatus;

std::string StatusText(const char* prefix, SecurityStatus status) {
  return prefix + std::to_string(status) + "\n";
}

bool NeedsCompletion(SecurityStatus status) {
  return status == platform::kSecICompleteNeeded || status == platform::kSecICompleteAndContinue;
}

bool ExpectsFurtherLeg(SecurityStatus status) {
  return status == platform::kSecIContinueNeeded || status == platform::kSecICompleteAndContinue;
}

platform::CredentialsResult AcquireNegotiateCredentials(platform::Sspi& sspi,
                                                        const std::string& package,
                                                        const std::string& username,
                                                        const std::string& domain,
                                                        const std::string& password) {
  if (username.empty()) {
    return sspi.AcquireCredentialsHandle(package, platform::kCredentialUseOutbound, nullptr);
  }
  const platform::AuthIdentity identity{username, domain, password};
  return sspi.AcquireCredentialsHandle(package, platform::kCredentialUseOutbound, &identity);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
