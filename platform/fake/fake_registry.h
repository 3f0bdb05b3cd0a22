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

// A value's bytes and how queries of it answer. The builders name each field:
// FakeRegistryValue::Text("ja_JP").ReportsSize(3).
struct FakeRegistryValue {
  std::string bytes;
  int32_t status = kRegistrySuccess;      // any other status: every query of the value fails
  std::optional<uint32_t> reported_size;  // what a size query reports, if not bytes.size()

  static FakeRegistryValue Text(std::string data) {
    FakeRegistryValue value;
    value.bytes = std::move(data);
    return value;
  }
  FakeRegistryValue QueriesFail(int32_t query_status) const {
    FakeRegistryValue value = *this;
    value.status = query_status;
    return value;
  }
  FakeRegistryValue ReportsSize(uint32_t size) const {
    FakeRegistryValue value = *this;
    value.reported_size = size;
    return value;
  }
};

// A key that opens with no values unless built otherwise:
// FakeRegistryKey::Holding("ProxyOverride", FakeRegistryValue::Text("<local>")).
struct FakeRegistryKey {
  int32_t open_status = kRegistrySuccess;
  std::map<std::string, FakeRegistryValue> values;

  static FakeRegistryKey Holding(const std::string& name, FakeRegistryValue value) {
    FakeRegistryKey key;
    key.values.emplace(name, std::move(value));
    return key;
  }
  static FakeRegistryKey FailsToOpen(int32_t status) {
    FakeRegistryKey key;
    key.open_status = status;
    return key;
  }
};

// A current-user hive from a script: missing keys and values give kRegistryFileNotFound. Records
// every call, for example "RegQueryValueExA ProxyOverride 512", and the keys left open.
class FakeRegistry final : public Registry {
 public:
  OpenedKey OpenCurrentUserKey(const CallerContext& caller, const std::string& subkey) override;

  void SetKey(const std::string& subkey, FakeRegistryKey key);
  // Forgets every key, every scripted failure and every recorded call; open keys stay counted.
  void Reset();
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
