#include "certificates/root_certificates.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "certificates/utf16_text.h"
#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

using platform::DiagnosticStream;

constexpr std::uint32_t kCurrentUserLocationFlags = 0x10000;
constexpr unsigned kLocationShift = 16;
constexpr std::uint32_t kLocationMask = 0xFF;

bool IsWalkedLocation(const StoreLocation& location) {
  return location.name == u"CurrentUser" || location.name == u"LocalMachine";
}

bool IsSelected(const std::u16string& store_name, const std::vector<std::u16string>& names) {
  return names.empty() || std::find(names.begin(), names.end(), store_name) != names.end();
}

// The PEM text of a certificate, or nothing when the encoder gives none.
std::optional<std::string> EncodePem(platform::ByteView bytes) {
  auto& stores = platform::System().certificate_stores;
  std::uint32_t length = 0;
  // The call's own answer is not examined: the length alone says whether there is a text.
  stores.BinaryToBase64Header(bytes, nullptr, &length);
  if (length == 0) {
    return std::nullopt;
  }
  std::string buffer(length, '\0');
  if (!stores.BinaryToBase64Header(bytes, buffer.data(), &length)) {
    return std::nullopt;
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

bool IsAccepted(const platform::Certificate& certificate) {
  const std::unique_ptr<platform::CertificateChain> chain = certificate.GetChain();
  return chain && chain->VerifyBasePolicy() == 0;
}

}  // namespace

bool AddStoreLocation(const std::u16string& name, std::uint32_t flags,
                      std::vector<StoreLocation>* locations) {
  locations->push_back({(flags >> kLocationShift) & kLocationMask, name});
  return true;
}

std::vector<StoreLocation> EnumerateStoreLocations() {
  std::vector<StoreLocation> locations;
  const bool enumerated = platform::System().certificate_stores.EnumSystemStoreLocation(
      kCurrentUserLocationFlags, [&locations](const std::u16string& name, std::uint32_t flags) {
        return AddStoreLocation(name, flags, &locations);
      });
  if (!enumerated) {
    return {};
  }
  locations.erase(std::remove_if(locations.begin(), locations.end(),
                                 [](const StoreLocation& l) { return !IsWalkedLocation(l); }),
                  locations.end());
  return locations;
}

std::vector<std::string> ListSystemStoreNames() {
  std::vector<std::string> names;
  for (const StoreLocation& location : EnumerateStoreLocations()) {
    platform::System().certificate_stores.EnumSystemStore(
        location.identifier << kLocationShift, [&names](const std::u16string& store_name) {
          names.push_back(Utf16ToUtf8(store_name));
          return true;
        });
  }
  return names;
}

bool CollectStoreCertificates(const std::u16string& store_name, CertificateCollection* collection) {
  if (!IsSelected(store_name, collection->storeNames)) {
    return true;
  }
  const std::unique_ptr<platform::CertificateStore> store =
      platform::System().certificate_stores.OpenSystemStore(store_name);
  if (!store) {
    return true;
  }
  std::unique_ptr<platform::Certificate> certificate = store->EnumCertificates(nullptr);
  for (; certificate; certificate = store->EnumCertificates(std::move(certificate))) {
    if (!certificate->GetSimpleDisplayName()) {
      platform::System().diagnostics.Write(DiagnosticStream::kStandardError,
                                           "CertificateGetName failed\n");
      // The certificate in hand goes first, so that the store is not closed while in use.
      certificate.reset();
      store->Close();
      return false;
    }
    if (!IsAccepted(*certificate)) {
      continue;
    }
    if (std::optional<std::string> pem = EncodePem(certificate->EncodedBytes())) {
      collection->certificates.push_back(std::move(*pem));
    }
  }
  store->Close();
  return true;
}

std::vector<std::string> CollectRootCertificates(std::vector<std::string> store_names) {
  const std::vector<StoreLocation> locations = EnumerateStoreLocations();
  if (locations.empty()) {
    return {};
  }
  CertificateCollection collection;
  collection.storeNames.reserve(store_names.size());
  for (const std::string& name : store_names) {
    collection.storeNames.push_back(Utf8ToUtf16(name));
  }

  platform::Services& system = platform::System();
  for (const StoreLocation& location : locations) {
    // The location's own store is never read: whether it opens decides whether it is walked.
    const std::unique_ptr<platform::CertificateStore> location_store =
        system.certificate_stores.OpenSystemStore(location.name);
    if (!location_store) {
      system.diagnostics.Write(DiagnosticStream::kWideStandardError,
                               Utf16ToUtf8(location.name) + " could not be opened..\n");
      break;
    }
    system.certificate_stores.EnumSystemStore(
        location.identifier << kLocationShift, [&collection](const std::u16string& store_name) {
          return CollectStoreCertificates(store_name, &collection);
        });
    if (!location_store->Close()) {
      system.diagnostics.Write(DiagnosticStream::kStandardError,
                               "Could not close the certificate store\n");
    }
  }
  return std::move(collection.certificates);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
