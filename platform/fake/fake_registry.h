#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/call_log.h"
#include "platform/registry.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

struct FakeRegistryValue {
  FakeRegistryValue(std::string data = {}, int32_t query_status = kRegistrySuccess,
                    std::optional<uint32_t> size_reported = std::nullopt)
      : bytes(std::move(data)), status(query_status), reported_size(size_reported) {}

  std::string bytes;
  int32_t status;                         // any other status: every query of the value fails
  std::optional<uint32_t> reported_size;  // what a size query reports, if not bytes.size()
};

struct FakeRegistryKey {
  int32_t open_status = kRegistrySuccess;
  std::map<std::string, FakeRegistryValue> values;
};

// A current-user hive from a script: missing keys and values give kRegistryFileNotFound. Records
// every call, for example "RegQueryValueExA ProxyOverride 512", and the keys left open.
class FakeRegistry final : public Registry {
 public:
  OpenedKey OpenCurrentUserKey(const CallerContext& caller, const std::string& subkey) override;

  void SetKey(const std::string& subkey, FakeRegistryKey key);
  // Forgets every key and every scripted failure.
  void Clear();
  // Opening any key throws std::bad_alloc.
  void SetOutOfMemory(bool out_of_memory);
  std::vector<std::string> TakeCalls() { return calls_.Take(); }
  int OpenKeys() const { return open_keys_.load(); }

 private:
  class Key;

  std::mutex mutex_;
  std::map<std::string, FakeRegistryKey> keys_;
  bool out_of_memory_ = false;
  CallLog calls_;
  std::atomic<int> open_keys_{0};
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
