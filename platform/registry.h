#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// The current user's Internet Settings key, below HKEY_CURRENT_USER: the proxy settings that the
// registry readers query and the listener watches.
inline constexpr char kInternetSettingsKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

inline constexpr int32_t kRegistrySuccess = 0;       // ERROR_SUCCESS
inline constexpr int32_t kRegistryFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
inline constexpr int32_t kRegistryMoreData = 234;    // ERROR_MORE_DATA

struct RegistryValueSize {
  int32_t status = kRegistrySuccess;
  uint32_t size = 0;
};

struct RegistryData {
  int32_t status = kRegistrySuccess;
  std::string bytes;  // the bytes the call returned, as many as it reported
};

// An open key; destroying it closes it (RegCloseKey).
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // RegQueryValueExA without a buffer: the size of the value's data in bytes.
  virtual RegistryValueSize QueryValueSize(const std::string& name) = 0;

  // RegQueryValueExA into a buffer of `capacity` bytes; the type is not asked for. A value
  // larger than the buffer gives kRegistryMoreData and no bytes.
  virtual RegistryData QueryValue(const std::string& name, uint32_t capacity) = 0;
};

struct OpenedKey {
  int32_t status = kRegistrySuccess;
  std::unique_ptr<RegistryKey> key;  // set exactly when status is kRegistrySuccess
};

// Registry is introduced so that the registry readers can be tested without a registry. Reads
// only: the current user's hive, narrow (ANSI) names.
class Registry {
 public:
  virtual ~Registry() = default;

  // RegOpenKeyExA(HKEY_CURRENT_USER, subkey, 0, KEY_READ).
  virtual OpenedKey OpenCurrentUserKey(const CallerContext& caller, const std::string& subkey) = 0;
};

// The text of a narrow registry value: its bytes up to the first NUL, or all of them.
inline std::string RegistryText(const std::string& bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
