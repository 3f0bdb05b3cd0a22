#pragma once

#include <cstddef>
#include <string>

#include "platform/sspi.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// What a first-leg request and a context's legs share: the package, the token buffer's size,
// the error texts and the status rules.
inline constexpr char kNegotiatePackage[] = "Negotiate";
// Raw NTLM tokens, for servers that offer the NTLM scheme rather than Negotiate.
inline constexpr char kNtlmPackage[] = "NTLM";
inline constexpr size_t kTokenBufferSize = 12000;

inline constexpr char kAcquireError[] = "Error acquiring security credentials handle ";
inline constexpr char kAllocationError[] = "Could not allocate memory for return data";
inline constexpr char kInitializeError[] = "Error initializing security context ";
inline constexpr char kEncodingError[] = "Error encoding the security token as Base64";

// Statuses are written as signed decimals, so failures show a minus sign.
std::string StatusText(const char* prefix, platform::SecurityStatus status);

bool NeedsCompletion(platform::SecurityStatus status);
bool ExpectsFurtherLeg(platform::SecurityStatus status);

// Outbound credentials of `package`: the identity's when a username is given, else the
// signed-in user's.
platform::CredentialsResult AcquireNegotiateCredentials(platform::Sspi& sspi,
                                                        const std::string& package,
                                                        const std::string& username,
                                                        const std::string& domain,
                                                        const std::string& password);

}  // namespace norvo::qvlibrary::nodeproxyresolver
