#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// The bytes of an encoded certificate, owned by the certificate they came from.
struct ByteView {
  const std::uint8_t* data;
  std::size_t size;
};

// A built certificate chain; released (CertFreeCertificateChain) when destroyed.
class CertificateChain {
 public:
  virtual ~CertificateChain() = default;

  // CertVerifyCertificateChainPolicy under CERT_CHAIN_POLICY_BASE with flags 0: the error field
  // of the policy status, zero when the chain passes.
  virtual std::uint32_t VerifyBasePolicy() const = 0;
};

// A certificate context of an open store; released (CertFreeCertificateContext) when destroyed.
class Certificate {
 public:
  virtual ~Certificate() = default;

  // The DER bytes the store holds.
  virtual ByteView EncodedBytes() const = 0;

  // CertGetNameStringA(CERT_NAME_SIMPLE_DISPLAY_TYPE, flags 0) into a buffer of 256 characters;
  // nothing when the call answers zero.
  virtual std::optional<std::string> GetSimpleDisplayName() const = 0;

  // CertGetCertificateChain with the default engine, the current time, no additional store, no
  // usage and CERT_CHAIN_REVOCATION_CHECK_CHAIN; nothing when no chain is built.
  virtual std::unique_ptr<CertificateChain> GetChain() const = 0;
};

// An open system store. Destroying it without Close releases the handle without the check.
class CertificateStore {
 public:
  virtual ~CertificateStore() = default;

  // CertEnumCertificatesInStore: the certificate after `previous` (the first when it is null),
  // or null when there is none. Like the system call, it releases `previous`.
  virtual std::unique_ptr<Certificate> EnumCertificates(std::unique_ptr<Certificate> previous) = 0;

  // CertCloseStore with CERT_CLOSE_STORE_CHECK_FLAG; false when the system reports a failure.
  // The handle is given up either way.
  virtual bool Close() = 0;
};

// The CryptoAPI system-store calls. Names are UTF-16, as the system reports and compares them.
class CertificateStores {
 public:
  // Each answers true to go on with the next entry.
  using LocationVisitor = std::function<bool(const std::u16string& name, std::uint32_t flags)>;
  using StoreVisitor = std::function<bool(const std::u16string& name)>;

  virtual ~CertificateStores() = default;

  // CertEnumSystemStoreLocation: one visit per registered location; false on failure.
  virtual bool EnumSystemStoreLocation(std::uint32_t flags, const LocationVisitor& visit) = 0;

  // CertEnumSystemStore with no location parameter: one visit per system store of the location
  // that `flags` names; ends early when the visitor answers false.
  virtual bool EnumSystemStore(std::uint32_t flags, const StoreVisitor& visit) = 0;

  // CertOpenSystemStoreW with no provider: the store, or null when it cannot be opened.
  virtual std::unique_ptr<CertificateStore> OpenSystemStore(const std::u16string& name) = 0;

  // CryptBinaryToStringA with CRYPT_STRING_BASE64HEADER. With no buffer, `length` receives the
  // size to allocate; with one, the text is written into it. False when the call fails.
  virtual bool BinaryToBase64Header(ByteView bytes, char* buffer, std::uint32_t* length) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
