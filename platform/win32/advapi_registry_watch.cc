#include "platform/win32/advapi_registry_watch.h"

#include <windows.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

constexpr DWORD kWatchedChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                                  REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

}  // namespace

OpenedNotifyKey AdvapiRegistryWatch::OpenInternetSettingsForNotify() {
  HKEY key = nullptr;
  const LSTATUS status =
      RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_NOTIFY, &key);
  if (status != ERROR_SUCCESS) {
    return {static_cast<std::int32_t>(status), NotifyKey()};
  }
  return {0, NotifyKey(*this, reinterpret_cast<std::uintptr_t>(key))};
}

std::int32_t AdvapiRegistryWatch::RegNotifyChangeKeyValue(const NotifyKey& key,
                                                          const Event& change_event) {
  return static_cast<std::int32_t>(
      ::RegNotifyChangeKeyValue(reinterpret_cast<HKEY>(key.value()), TRUE, kWatchedChanges,
                                reinterpret_cast<HANDLE>(change_event.value()), TRUE));
}

bool AdvapiRegistryWatch::CloseNative(std::uintptr_t value) noexcept {
  return RegCloseKey(reinterpret_cast<HKEY>(value)) == ERROR_SUCCESS;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
