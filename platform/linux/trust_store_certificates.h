#pragma once

#include "platform/certificate_stores.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The system stores as Linux has them. "LocalMachine" holds "ROOT": the trust store OpenSSL
// uses by default (its certificate file and directory, or SSL_CERT_FILE and SSL_CERT_DIR),
// each certificate once, bundle first and then the directory's own by file name. "CurrentUser"
// has no stores of its own. Every name opens, as on Windows; all but "ROOT" are empty. A chain
// is OpenSSL's verification against the same trust store, read anew for each store opened.
class TrustStoreCertificates final : public CertificateStores {
 public:
  bool EnumSystemStoreLocation(std::uint32_t flags, const LocationVisitor& visit) override;
  bool EnumSystemStore(std::uint32_t flags, const StoreVisitor& visit) override;
  std::unique_ptr<CertificateStore> OpenSystemStore(const std::u16string& name) override;
  bool BinaryToBase64Header(ByteView bytes, char* buffer, std::uint32_t* length) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
