#include "platform/win32/registry.h"

#include <windows.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

class SystemKey final : public RegistryKey {
 public:
  explicit SystemKey(HKEY key) : key_(key) {}
  SystemKey(const SystemKey&) = delete;
  SystemKey& operator=(const SystemKey&) = delete;
  ~SystemKey() override { RegCloseKey(key_); }

  RegistryValueSize QueryValueSize(const std::string& name) override {
    DWORD type = 0;
    DWORD size = 0;
    const LSTATUS status = RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size);
    return {static_cast<int32_t>(status), status == ERROR_SUCCESS ? size : 0};
  }

  RegistryData QueryValue(const std::string& name, uint32_t capacity) override {
    std::string buffer(capacity, '\0');
    DWORD size = capacity;
    const LSTATUS status = RegQueryValueExA(key_, name.c_str(), nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status != ERROR_SUCCESS) {
      return {static_cast<int32_t>(status), {}};
    }
    buffer.resize(size < capacity ? size : capacity);
    return {kRegistrySuccess, std::move(buffer)};
  }

 private:
  HKEY key_;
};

}  // namespace

OpenedKey SystemRegistry::OpenCurrentUserKey(const CallerContext&, const std::string& subkey) {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) {
    return {static_cast<int32_t>(status), nullptr};
  }
  // Should the wrapper's allocation fail, the guard still closes the key.
  struct KeyGuard {
    HKEY key;
    ~KeyGuard() {
      if (key != nullptr) RegCloseKey(key);
    }
  } guard{key};
  auto opened = std::make_unique<SystemKey>(key);
  guard.key = nullptr;
  return {kRegistrySuccess, std::move(opened)};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
