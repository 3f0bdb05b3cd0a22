#include "platform/win32/secur32_sspi.h"

#include <climits>
#include <new>

#include "platform/scoped_resource.h"
#include "platform/secret_wipe.h"
#include "platform/win32/secur32_sspi_entry_points.h"
#include "platform/win32/text_conversion.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

// An SSPI handle is a pair of words, all ones when invalid (SecInvalidateHandle). Freeing goes
// through the table the backend was made with; `free` names the table's call for this kind.
template <typename Handle, auto free>
struct SspiHandleTraits {
  static Handle InvalidValue() {
    Handle handle;
    SecInvalidateHandle(&handle);
    return handle;
  }
  static bool IsValid(const Handle& handle) { return SecIsValidHandle(&handle); }
  void Free(Handle handle) const { (secur32->*free)(&handle); }
  const Secur32EntryPoints* secur32;
};

using Credentials = SecurityHandleOf<ScopedResource<
    CredHandle, SspiHandleTraits<CredHandle, &Secur32EntryPoints::free_credentials_handle>>>;
using Context = SecurityHandleOf<ScopedResource<
    CtxtHandle, SspiHandleTraits<CtxtHandle, &Secur32EntryPoints::delete_security_context>>>;

// Owns a handle the package handed out before the wrapper is made, so that a failed allocation
// still frees it.
template <typename Owner, typename Handle>
std::unique_ptr<SecurityHandle> Own(const Handle& handle, const Secur32EntryPoints& secur32) {
  decltype(Owner::resource) owned(handle, {&secur32});
  return std::make_unique<Owner>(std::move(owned));
}

// The package's byte count, never more than the buffer it was given.
void ShrinkToToken(std::vector<uint8_t>& token, unsigned long byte_count) {
  if (byte_count < token.size()) {
    token.resize(byte_count);
  }
}

// SEC_WINNT_AUTH_IDENTITY_W over wide copies that are wiped when the record leaves scope.
class WideIdentity {
 public:
  explicit WideIdentity(const AuthIdentity& identity)
      : user_(Utf8ToWide(identity.user)),
        domain_(Utf8ToWide(identity.domain)),
        password_(Utf8ToWide(identity.password)) {
    record_.User = Characters(user_);
    record_.UserLength = static_cast<unsigned long>(user_.size());
    record_.Domain = Characters(domain_);
    record_.DomainLength = static_cast<unsigned long>(domain_.size());
    record_.Password = Characters(password_);
    record_.PasswordLength = static_cast<unsigned long>(password_.size());
    record_.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
  }
  WideIdentity(const WideIdentity&) = delete;
  WideIdentity& operator=(const WideIdentity&) = delete;
  ~WideIdentity() {
    WipeSecret(password_);
    SecureZeroMemory(&record_, sizeof record_);
  }

  SEC_WINNT_AUTH_IDENTITY_W* get() { return &record_; }

 private:
  static unsigned short* Characters(std::wstring& text) {
    return reinterpret_cast<unsigned short*>(text.data());
  }

  std::wstring user_;
  std::wstring domain_;
  std::wstring password_;
  SEC_WINNT_AUTH_IDENTITY_W record_{};
};

struct TokenDescription {
  explicit TokenDescription(std::vector<uint8_t>& token)
      : TokenDescription(token.data(), token.size()) {}
  // An input token: the package reads it and writes nothing back.
  explicit TokenDescription(const std::vector<uint8_t>& token)
      : TokenDescription(const_cast<uint8_t*>(token.data()), token.size()) {}
  TokenDescription(uint8_t* bytes, size_t size) {
    buffer.cbBuffer = static_cast<unsigned long>(size);
    buffer.BufferType = SECBUFFER_TOKEN;
    buffer.pvBuffer = bytes;
    description.ulVersion = SECBUFFER_VERSION;
    description.cBuffers = 1;
    description.pBuffers = &buffer;
  }
  SecBuffer buffer{};
  SecBufferDesc description{};
};

}  // namespace

const Secur32EntryPoints& SystemSecur32EntryPoints() {
  static const Secur32EntryPoints system{&::AcquireCredentialsHandleW,
                                         &::InitializeSecurityContextW, &::CompleteAuthToken,
                                         &::FreeCredentialsHandle, &::DeleteSecurityContext};
  return system;
}

CredentialsResult Secur32Sspi::AcquireCredentialsHandle(const std::string& package,
                                                        uint32_t credential_use,
                                                        const AuthIdentity* identity) {
  std::wstring package_name = Utf8ToWide(package);
  CredHandle credentials{};
  TimeStamp expiry{};
  SECURITY_STATUS status;
  if (identity == nullptr) {
    status =
        secur32_.acquire_credentials_handle(nullptr, package_name.data(), credential_use, nullptr,
                                            nullptr, nullptr, nullptr, &credentials, &expiry);
  } else {
    WideIdentity wide(*identity);
    status =
        secur32_.acquire_credentials_handle(nullptr, package_name.data(), credential_use, nullptr,
                                            wide.get(), nullptr, nullptr, &credentials, &expiry);
  }
  if (status < 0) {
    return {status, nullptr};
  }
  return {status, Own<Credentials>(credentials, secur32_)};
}

bool Secur32Sspi::AllocateTokenBuffer(size_t size, std::vector<uint8_t>& buffer) {
  try {
    buffer.assign(size, 0);
    return size <= ULONG_MAX;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

ContextResult Secur32Sspi::InitializeSecurityContext(SecurityHandle& credentials,
                                                     const std::string& target_name,
                                                     uint32_t context_requirements,
                                                     std::vector<uint8_t>& token) {
  std::wstring target = Utf8ToWide(target_name);
  TokenDescription output(token);
  CtxtHandle context{};
  unsigned long attributes = 0;
  TimeStamp expiry{};
  CredHandle credentials_handle = static_cast<Credentials&>(credentials).resource.get();
  const SECURITY_STATUS status = secur32_.initialize_security_context(
      &credentials_handle, nullptr, target.data(), context_requirements, 0, SECURITY_NATIVE_DREP,
      nullptr, 0, &context, &output.description, &attributes, &expiry);
  if (status < 0) {
    return {status, nullptr};  // A failed first call leaves no context to delete.
  }
  ShrinkToToken(token, output.buffer.cbBuffer);
  return {status, Own<Context>(context, secur32_)};
}

SecurityStatus Secur32Sspi::ContinueSecurityContext(
    SecurityHandle& credentials, SecurityHandle& context, const std::string& target_name,
    uint32_t context_requirements, const std::vector<uint8_t>& input, std::vector<uint8_t>& token) {
  if (input.size() > ULONG_MAX) {
    return SEC_E_INVALID_TOKEN;
  }
  std::wstring target = Utf8ToWide(target_name);
  TokenDescription server_token(input);
  TokenDescription output(token);
  CredHandle credentials_handle = static_cast<Credentials&>(credentials).resource.get();
  CtxtHandle* handle = static_cast<Context&>(context).resource.in_out();
  unsigned long attributes = 0;
  TimeStamp expiry{};
  // The same handle in and out: the package updates the context in place.
  const SECURITY_STATUS status = secur32_.initialize_security_context(
      &credentials_handle, handle, target.data(), context_requirements, 0, SECURITY_NATIVE_DREP,
      &server_token.description, 0, handle, &output.description, &attributes, &expiry);
  if (status >= 0) {
    ShrinkToToken(token, output.buffer.cbBuffer);
  }
  return status;
}

SecurityStatus Secur32Sspi::CompleteAuthToken(SecurityHandle& context,
                                              std::vector<uint8_t>& token) {
  TokenDescription output(token);
  CtxtHandle context_handle = static_cast<Context&>(context).resource.get();
  const SECURITY_STATUS status = secur32_.complete_auth_token(&context_handle, &output.description);
  ShrinkToToken(token, output.buffer.cbBuffer);
  return status;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
