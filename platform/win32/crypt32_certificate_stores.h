#pragma once

#include "platform/certificate_stores.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// The CryptoAPI system stores and chain engine (Crypt32). The location enumeration is looked up
// at run time: where the system lacks it, the two locations Windows reports first stand in.
class Crypt32CertificateStores final : public CertificateStores {
 public:
  bool EnumSystemStoreLocation(std::uint32_t flags, const LocationVisitor& visit) override;
  bool EnumSystemStore(std::uint32_t flags, const StoreVisitor& visit) override;
  std::unique_ptr<CertificateStore> OpenSystemStore(const std::u16string& name) override;
  bool BinaryToBase64Header(ByteView bytes, char* buffer, std::uint32_t* length) override;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
