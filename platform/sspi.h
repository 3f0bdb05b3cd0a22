#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// SECURITY_STATUS: negative values are failures, the rest success or information.
using SecurityStatus = int32_t;

inline constexpr SecurityStatus kSecEOk = 0;
inline constexpr SecurityStatus kSecIContinueNeeded = 0x00090312;
inline constexpr SecurityStatus kSecICompleteNeeded = 0x00090313;
inline constexpr SecurityStatus kSecICompleteAndContinue = 0x00090314;
inline constexpr SecurityStatus kSecEInsufficientMemory = static_cast<int32_t>(0x80090300);
inline constexpr SecurityStatus kSecETargetUnknown = static_cast<int32_t>(0x80090303);
inline constexpr SecurityStatus kSecEInternalError = static_cast<int32_t>(0x80090304);
inline constexpr SecurityStatus kSecESecpkgNotFound = static_cast<int32_t>(0x80090305);
inline constexpr SecurityStatus kSecELogonDenied = static_cast<int32_t>(0x8009030C);
inline constexpr SecurityStatus kSecENoCredentials = static_cast<int32_t>(0x8009030E);
inline constexpr SecurityStatus kSecENoAuthenticatingAuthority = static_cast<int32_t>(0x80090311);
inline constexpr SecurityStatus kSecEBufferTooSmall = static_cast<int32_t>(0x80090321);

// SECPKG_CRED_OUTBOUND, ISC_REQ_MUTUAL_AUTH and ISC_REQ_CONFIDENTIALITY.
inline constexpr uint32_t kCredentialUseOutbound = 2;
inline constexpr uint32_t kContextRequestMutualAuth = 0x2;
inline constexpr uint32_t kContextRequestConfidentiality = 0x10;

// An explicit identity (SEC_WINNT_AUTH_IDENTITY) in UTF-8; the backend converts it to the form
// its package takes and wipes any copy of the password it makes.
struct AuthIdentity {
  const std::string& user;
  const std::string& domain;
  const std::string& password;
};

// A credentials handle or a security context; destroying it frees it
// (FreeCredentialsHandle, DeleteSecurityContext).
class SecurityHandle {
 public:
  virtual ~SecurityHandle() = default;
};

// A backend's handle behind the portable interface: `Resource` (a ScopedResource) frees it.
template <typename Resource>
class SecurityHandleOf final : public SecurityHandle {
 public:
  SecurityHandleOf() = default;
  explicit SecurityHandleOf(Resource owned) : resource(std::move(owned)) {}
  Resource resource;
};

struct CredentialsResult {
  SecurityStatus status = kSecEOk;
  std::unique_ptr<SecurityHandle> credentials;  // Set when the status is not a failure.
};

struct ContextResult {
  SecurityStatus status = kSecEOk;
  std::unique_ptr<SecurityHandle> context;  // Set when the status is not a failure.
};

// Sspi is introduced so that the token logic runs over Secur32, over GSSAPI and over a script.
// The output token is caller memory, as with a SECBUFFER_TOKEN buffer: its size on entry is
// the room the package may fill, and the package shrinks it to the token's length.
class Sspi {
 public:
  virtual ~Sspi() = default;

  // AcquireCredentialsHandle with no principal and no logon identifier; without an identity the
  // signed-in user's credentials are used.
  virtual CredentialsResult AcquireCredentialsHandle(const std::string& package,
                                                     uint32_t credential_use,
                                                     const AuthIdentity* identity) = 0;

  // The caller's token buffer, allocated as memory that may run out; false when it did.
  virtual bool AllocateTokenBuffer(size_t size, std::vector<uint8_t>& buffer) = 0;

  // InitializeSecurityContext for a first leg: no existing context, no input token, native
  // data representation.
  virtual ContextResult InitializeSecurityContext(SecurityHandle& credentials,
                                                  const std::string& target_name,
                                                  uint32_t context_requirements,
                                                  std::vector<uint8_t>& token) = 0;

  // InitializeSecurityContext for a later leg: the context a first leg made, the server's token
  // as input, native data representation. The context stays valid after a failure only as far
  // as it can still be released.
  virtual SecurityStatus ContinueSecurityContext(SecurityHandle& credentials,
                                                 SecurityHandle& context,
                                                 const std::string& target_name,
                                                 uint32_t context_requirements,
                                                 const std::vector<uint8_t>& input,
                                                 std::vector<uint8_t>& token) = 0;

  // CompleteAuthToken on the token that InitializeSecurityContext left.
  virtual SecurityStatus CompleteAuthToken(SecurityHandle& context,
                                           std::vector<uint8_t>& token) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
