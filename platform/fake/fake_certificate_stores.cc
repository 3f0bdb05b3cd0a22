#include "platform/fake/fake_certificate_stores.h"

#include <cstdio>
#include <cstring>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

namespace {

// Scripted names are ASCII; the record shows them as such.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string PemOf(const FakeCertificate& script) {
  if (!script.pem.empty()) {
    return script.pem;
  }
  return "-----BEGIN CERTIFICATE-----\r\n" + script.der + "\r\n-----END CERTIFICATE-----\r\n";
}

class Chain final : public CertificateChain {
 public:
  Chain(FakeCertificateStores& owner, const FakeCertificate& script)
      : owner_(owner), script_(script) {
    owner_.Acquired();
  }
  ~Chain() override {
    owner_.Record("FreeChain " + script_.der);
    owner_.Released();
  }
  std::uint32_t VerifyBasePolicy() const override {
    owner_.Record("VerifyBasePolicy " + script_.der);
    return script_.policy_error;
  }

 private:
  FakeCertificateStores& owner_;
  const FakeCertificate& script_;
};

class Certificate final : public platform::Certificate {
 public:
  Certificate(FakeCertificateStores& owner, const FakeCertificate& script, std::size_t index)
      : owner_(owner), script_(script), index_(index) {
    owner_.Acquired();
  }
  ~Certificate() override {
    owner_.Record("FreeCertificate " + script_.der);
    owner_.Released();
  }
  std::size_t index() const { return index_; }

  ByteView EncodedBytes() const override {
    return {reinterpret_cast<const std::uint8_t*>(script_.der.data()), script_.der.size()};
  }
  std::optional<std::string> GetSimpleDisplayName() const override {
    owner_.Record("GetSimpleDisplayName " + script_.der);
    if (script_.name_fails) {
      return std::nullopt;
    }
    return "CN=" + script_.der;
  }
  std::unique_ptr<CertificateChain> GetChain() const override {
    owner_.Record("GetChain " + script_.der);
    if (script_.no_chain) {
      return nullptr;
    }
    return std::make_unique<Chain>(owner_, script_);
  }

 private:
  FakeCertificateStores& owner_;
  const FakeCertificate& script_;
  std::size_t index_;
};

class Store final : public CertificateStore {
 public:
  Store(FakeCertificateStores& owner, std::u16string name, const FakeStore& script)
      : owner_(owner), name_(std::move(name)), script_(script) {
    owner_.Acquired();
  }
  ~Store() override {
    if (open_) {
      owner_.Record("DropStore " + Narrow(name_));
      owner_.Released();
    }
  }

  std::unique_ptr<platform::Certificate> EnumCertificates(
      std::unique_ptr<platform::Certificate> previous) override {
    const std::size_t next = previous ? static_cast<const Certificate&>(*previous).index() + 1 : 0;
    previous.reset();
    if (next >= script_.certificates.size()) {
      return nullptr;
    }
    return std::make_unique<Certificate>(owner_, script_.certificates[next], next);
  }

  bool Close() override {
    owner_.Record("CloseStore " + Narrow(name_));
    open_ = false;
    owner_.Released();
    return !script_.close_fails;
  }

 private:
  FakeCertificateStores& owner_;
  std::u16string name_;
  const FakeStore& script_;
  bool open_ = true;
};

}  // namespace

void FakeCertificateStores::Reset() {
  location_enumeration_fails = false;
  locations.clear();
  system_stores.clear();
  stores.clear();
  calls_.Take();
  ReleaseWalks();
}

void FakeCertificateStores::HoldWalks() {
  std::lock_guard<std::mutex> lock(hold_mutex_);
  walks_held_ = true;
}

void FakeCertificateStores::ReleaseWalks() {
  {
    std::lock_guard<std::mutex> lock(hold_mutex_);
    walks_held_ = false;
  }
  walks_released_.notify_all();
}

int FakeCertificateStores::WaitingWalks() const {
  std::lock_guard<std::mutex> lock(hold_mutex_);
  return waiting_walks_;
}

void FakeCertificateStores::WaitWhileHeld() {
  std::unique_lock<std::mutex> lock(hold_mutex_);
  ++waiting_walks_;
  walks_released_.wait_for(lock, kHoldLimit, [this] { return !walks_held_; });
  --waiting_walks_;
}

bool FakeCertificateStores::EnumSystemStoreLocation(std::uint32_t flags,
                                                    const LocationVisitor& visit) {
  WaitWhileHeld();
  Record("EnumSystemStoreLocation " + Hex(flags));
  for (const auto& [name, location_flags] : locations) {
    if (!visit(name, location_flags)) {
      break;
    }
  }
  return !location_enumeration_fails;
}

bool FakeCertificateStores::EnumSystemStore(std::uint32_t flags, const StoreVisitor& visit) {
  Record("EnumSystemStore " + Hex(flags));
  const auto found = system_stores.find(flags);
  if (found == system_stores.end()) {
    return false;
  }
  for (const std::u16string& name : found->second) {
    if (!visit(name)) {
      break;
    }
  }
  return true;
}

std::unique_ptr<CertificateStore> FakeCertificateStores::OpenSystemStore(
    const std::u16string& name) {
  Record("OpenSystemStore " + Narrow(name));
  const auto found = stores.find(name);
  if (found == stores.end()) {
    return nullptr;
  }
  return std::make_unique<Store>(*this, name, found->second);
}

const FakeCertificate* FakeCertificateStores::FindByBytes(ByteView bytes) const {
  const std::string der(reinterpret_cast<const char*>(bytes.data), bytes.size);
  for (const auto& entry : stores) {
    for (const FakeCertificate& certificate : entry.second.certificates) {
      if (certificate.der == der) {
        return &certificate;
      }
    }
  }
  return nullptr;
}

bool FakeCertificateStores::BinaryToBase64Header(ByteView bytes, char* buffer,
                                                 std::uint32_t* length) {
  const FakeCertificate* script = FindByBytes(bytes);
  Record(std::string(buffer ? "Encode " : "EncodeLength ") + (script ? script->der : "?"));
  if (!script || (script->encoder_fails && buffer)) {
    return false;
  }
  const std::string pem = PemOf(*script);
  // Like the system call: the size to allocate counts the terminator, the text written does not.
  if (!buffer) {
    *length = script->encoder_length_zero ? 0 : static_cast<std::uint32_t>(pem.size() + 1);
    return true;
  }
  if (*length < pem.size() + 1) {
    return false;
  }
  std::memcpy(buffer, pem.c_str(), pem.size() + 1);
  *length = static_cast<std::uint32_t>(pem.size());
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
