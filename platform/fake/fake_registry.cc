#include "platform/fake/fake_registry.h"

#include <new>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Holds a copy of the key as it was when opened.
class FakeRegistry::Key final : public RegistryKey {
 public:
  Key(FakeRegistry& owner, FakeRegistryKey key) : owner_(owner), key_(std::move(key)) {
    ++owner_.open_keys_;
  }
  ~Key() override {
    owner_.calls_.Add("RegCloseKey");
    --owner_.open_keys_;
  }

  RegistryValueSize QueryValueSize(const std::string& name) override {
    owner_.calls_.Add("RegQueryValueExA " + name + " size");
    const auto found = key_.values.find(name);
    if (found == key_.values.end()) {
      return {kRegistryFileNotFound, 0};
    }
    const FakeRegistryValue& value = found->second;
    if (value.status != kRegistrySuccess) {
      return {value.status, 0};
    }
    return {kRegistrySuccess,
            value.reported_size.value_or(static_cast<uint32_t>(value.bytes.size()))};
  }

  RegistryData QueryValue(const std::string& name, uint32_t capacity) override {
    owner_.calls_.Add("RegQueryValueExA " + name + " " + std::to_string(capacity));
    const auto found = key_.values.find(name);
    if (found == key_.values.end()) {
      return {kRegistryFileNotFound, {}};
    }
    const FakeRegistryValue& value = found->second;
    if (value.status != kRegistrySuccess) {
      return {value.status, {}};
    }
    if (value.bytes.size() > capacity) {
      return {kRegistryMoreData, {}};
    }
    return {kRegistrySuccess, value.bytes};
  }

 private:
  FakeRegistry& owner_;
  FakeRegistryKey key_;
};

OpenedKey FakeRegistry::OpenCurrentUserKey(const CallerContext&, const std::string& subkey) {
  calls_.Add("RegOpenKeyExA " + subkey);
  std::unique_lock<std::mutex> lock(mutex_);
  if (out_of_memory_) {
    throw std::bad_alloc();
  }
  const auto found = keys_.find(subkey);
  if (found == keys_.end()) {
    return {kRegistryFileNotFound, nullptr};
  }
  if (found->second.open_status != kRegistrySuccess) {
    return {found->second.open_status, nullptr};
  }
  FakeRegistryKey copy = found->second;
  lock.unlock();
  return {kRegistrySuccess, std::make_unique<Key>(*this, std::move(copy))};
}

void FakeRegistry::SetKey(const std::string& subkey, FakeRegistryKey key) {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_[subkey] = std::move(key);
}

void FakeRegistry::Reset() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.clear();
    out_of_memory_ = false;
  }
  calls_.Take();
}

void FakeRegistry::SetOutOfMemory(bool out_of_memory) {
  std::lock_guard<std::mutex> lock(mutex_);
  out_of_memory_ = out_of_memory;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
