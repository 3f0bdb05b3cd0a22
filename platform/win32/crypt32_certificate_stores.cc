#include "platform/win32/crypt32_certificate_stores.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <cwchar>
#include <string>

#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

constexpr DWORD kNameBufferLength = 256;

// char16_t and wchar_t are both UTF-16 code units on Windows.
std::wstring ToWide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string FromWide(const wchar_t* text) {
  return std::u16string(text, text + std::wcslen(text));
}

// Closed without a flag: only Close() asks whether anything was left open.
struct StoreTraits {
  static HCERTSTORE InvalidValue() { return nullptr; }
  static void Free(HCERTSTORE store) { CertCloseStore(store, 0); }
};
using ScopedChain =
    ScopedResource<PCCERT_CHAIN_CONTEXT, FreedBy<PCCERT_CHAIN_CONTEXT, &CertFreeCertificateChain>>;
using ScopedCertificate =
    ScopedResource<PCCERT_CONTEXT, FreedBy<PCCERT_CONTEXT, &CertFreeCertificateContext>>;
using ScopedStore = ScopedResource<HCERTSTORE, StoreTraits>;

class Crypt32Chain final : public CertificateChain {
 public:
  explicit Crypt32Chain(PCCERT_CHAIN_CONTEXT chain) : chain_(chain) {}

  std::uint32_t VerifyBasePolicy() const override {
    CERT_CHAIN_POLICY_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // The verdict is the status's error field; the call's own result adds nothing to it.
    CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain_.get(), &parameters, &status);
    return status.dwError;
  }

 private:
  ScopedChain chain_;
};

class Crypt32Certificate final : public Certificate {
 public:
  explicit Crypt32Certificate(PCCERT_CONTEXT context) : context_(context) {}

  // Hands the context to a call that frees it.
  PCCERT_CONTEXT Release() { return context_.release(); }

  ByteView EncodedBytes() const override {
    return {context_.get()->pbCertEncoded, context_.get()->cbCertEncoded};
  }

  std::optional<std::string> GetSimpleDisplayName() const override {
    char name[kNameBufferLength] = {};
    if (CertGetNameStringA(context_.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name,
                           kNameBufferLength) == 0) {
      return std::nullopt;
    }
    return std::string(name);
  }

  std::unique_ptr<CertificateChain> GetChain() const override {
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 0;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = nullptr;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, context_.get(), nullptr, nullptr, &parameters,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN, nullptr, &chain) ||
        !chain) {
      return nullptr;
    }
    return std::make_unique<Crypt32Chain>(chain);
  }

 private:
  ScopedCertificate context_;
};

class Crypt32Store final : public CertificateStore {
 public:
  explicit Crypt32Store(HCERTSTORE store) : store_(store) {}

  std::unique_ptr<Certificate> EnumCertificates(std::unique_ptr<Certificate> previous) override {
    PCCERT_CONTEXT previous_context =
        previous ? static_cast<Crypt32Certificate&>(*previous).Release() : nullptr;
    PCCERT_CONTEXT next = CertEnumCertificatesInStore(store_.get(), previous_context);
    if (!next) {
      return nullptr;
    }
    return std::make_unique<Crypt32Certificate>(next);
  }

  bool Close() override {
    return CertCloseStore(store_.release(), CERT_CLOSE_STORE_CHECK_FLAG) != FALSE;
  }

 private:
  ScopedStore store_;
};

// The visitors are C++ callables behind C callbacks: nothing may unwind through the system.
BOOL WINAPI VisitLocation(LPCWSTR name, DWORD flags, void*, void* argument) {
  try {
    const auto& visit = *static_cast<const CertificateStores::LocationVisitor*>(argument);
    return visit(FromWide(name), flags) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL WINAPI VisitStore(const void* name, DWORD, PCERT_SYSTEM_STORE_INFO, void*, void* argument) {
  try {
    const auto& visit = *static_cast<const CertificateStores::StoreVisitor*>(argument);
    return visit(FromWide(static_cast<LPCWSTR>(name))) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

using EnumSystemStoreLocationFunction = BOOL(WINAPI*)(DWORD, void*,
                                                      PFN_CERT_ENUM_SYSTEM_STORE_LOCATION);

// Wine has no CertEnumSystemStoreLocation (its import stub aborts the process), so it is looked
// up rather than imported.
EnumSystemStoreLocationFunction FindEnumSystemStoreLocation() {
  HMODULE crypt32 = GetModuleHandleW(L"crypt32.dll");
  FARPROC found = crypt32 ? GetProcAddress(crypt32, "CertEnumSystemStoreLocation") : nullptr;
  // Through void(*)(), the function type that converts to any other without a warning.
  return reinterpret_cast<EnumSystemStoreLocationFunction>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

bool Crypt32CertificateStores::EnumSystemStoreLocation(std::uint32_t flags,
                                                       const LocationVisitor& visit) {
  static const EnumSystemStoreLocationFunction enumerate = FindEnumSystemStoreLocation();
  if (!enumerate) {
    if (visit(u"CurrentUser", CERT_SYSTEM_STORE_CURRENT_USER)) {
      visit(u"LocalMachine", CERT_SYSTEM_STORE_LOCAL_MACHINE);
    }
    return true;
  }
  return enumerate(flags, const_cast<LocationVisitor*>(&visit), VisitLocation) != FALSE;
}

bool Crypt32CertificateStores::EnumSystemStore(std::uint32_t flags, const StoreVisitor& visit) {
  return CertEnumSystemStore(flags, nullptr, const_cast<StoreVisitor*>(&visit), VisitStore) !=
         FALSE;
}

std::unique_ptr<CertificateStore> Crypt32CertificateStores::OpenSystemStore(
    const std::u16string& name) {
  HCERTSTORE store = CertOpenSystemStoreW(0, ToWide(name).c_str());
  if (!store) {
    return nullptr;
  }
  return std::make_unique<Crypt32Store>(store);
}

bool Crypt32CertificateStores::BinaryToBase64Header(ByteView bytes, char* buffer,
                                                    std::uint32_t* length) {
  DWORD size = *length;
  const BOOL encoded = CryptBinaryToStringA(bytes.data, static_cast<DWORD>(bytes.size),
                                            CRYPT_STRING_BASE64HEADER, buffer, &size);
  *length = size;
  return encoded != FALSE;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
