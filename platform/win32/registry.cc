#include "platform/win32/registry.h"

#include <windows.h>

#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

// Made before the key is opened, so that no allocation can fail while a key is unowned.
class SystemKey final : public RegistryKey {
 public:
  LSTATUS OpenCurrentUser(const std::string& subkey) {
    return RegOpenKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, key_.receive());
  }

  RegistryValueSize QueryValueSize(const std::string& name) override {
    DWORD type = 0;
    DWORD size = 0;
    const LSTATUS status =
        RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size);
    return {static_cast<int32_t>(status), status == ERROR_SUCCESS ? size : 0};
  }

  RegistryData QueryValue(const std::string& name, uint32_t capacity) override {
    std::string buffer(capacity, '\0');
    DWORD size = capacity;
    const LSTATUS status = RegQueryValueExA(key_.get(), name.c_str(), nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status != ERROR_SUCCESS) {
      return {static_cast<int32_t>(status), {}};
    }
    buffer.resize(size < capacity ? size : capacity);
    return {kRegistrySuccess, std::move(buffer)};
  }

 private:
  ScopedResource<HKEY, FreedBy<HKEY, &RegCloseKey>> key_;
};

}  // namespace

OpenedKey SystemRegistry::OpenCurrentUserKey(const CallerContext&, const std::string& subkey) {
  auto key = std::make_unique<SystemKey>();
  const LSTATUS status = key->OpenCurrentUser(subkey);
  if (status != ERROR_SUCCESS) {
    return {static_cast<int32_t>(status), nullptr};
  }
  return {kRegistrySuccess, std::move(key)};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
