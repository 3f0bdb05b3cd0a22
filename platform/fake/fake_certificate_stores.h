#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/certificate_stores.h"
#include "platform/fake/call_log.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// One scripted certificate. `der` is both its encoded bytes and its label in the call record.
struct FakeCertificate {
  std::string der;
  // What the encoder writes; empty means a PEM frame around `der`.
  std::string pem;
  bool name_fails = false;
  bool no_chain = false;
  std::uint32_t policy_error = 0;
  bool encoder_length_zero = false;
  bool encoder_fails = false;
};

struct FakeStore {
  std::vector<FakeCertificate> certificates;
  bool close_fails = false;
};

// Scripted system stores. Tests fill the public members, run the walk, then read TakeCalls()
// and OpenHandles(). A walk may run on a pool thread, but never while a test changes the script or
// reads the record; the record and the hold below take a lock of their own.
class FakeCertificateStores final : public CertificateStores {
 public:
  bool location_enumeration_fails = false;
  // Reported in this order, with these flags.
  std::vector<std::pair<std::u16string, std::uint32_t>> locations;
  // The stores CertEnumSystemStore reports, by the flags it is given.
  std::map<std::uint32_t, std::vector<std::u16string>> system_stores;
  // The stores that open, by name; any other name fails to open.
  std::map<std::u16string, FakeStore> stores;

  // The calls made, in order, e.g. "OpenSystemStore ROOT", "GetChain cert-a", "CloseStore ROOT".
  std::vector<std::string> TakeCalls() { return calls_.Take(); }

  // Stores, certificates and chains handed out and not released.
  int OpenHandles() const { return open_handles_; }

  // Back to no locations, no stores, an empty record and walks let go.
  void Reset();

  // While held, a walk waits as it starts, so that a test can see what runs meanwhile. The wait
  // ends after kHoldLimit even if no release comes: a walk held on the JavaScript thread would
  // otherwise never end.
  static constexpr std::chrono::seconds kHoldLimit{5};
  void HoldWalks();
  void ReleaseWalks();
  int WaitingWalks() const;

  bool EnumSystemStoreLocation(std::uint32_t flags, const LocationVisitor& visit) override;
  bool EnumSystemStore(std::uint32_t flags, const StoreVisitor& visit) override;
  std::unique_ptr<CertificateStore> OpenSystemStore(const std::u16string& name) override;
  bool BinaryToBase64Header(ByteView bytes, char* buffer, std::uint32_t* length) override;

  // For the handles this fake hands out.
  void Record(std::string call) { calls_.Add(std::move(call)); }
  void Acquired() { ++open_handles_; }
  void Released() { --open_handles_; }

 private:
  const FakeCertificate* FindByBytes(ByteView bytes) const;
  void WaitWhileHeld();

  CallLog calls_;
  int open_handles_ = 0;
  mutable std::mutex hold_mutex_;
  std::condition_variable walks_released_;
  bool walks_held_ = false;
  int waiting_walks_ = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
