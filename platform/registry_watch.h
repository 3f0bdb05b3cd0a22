#pragma once

#include <cstdint>

#include "platform/events.h"
#include "platform/owned_handle.h"
#include "platform/registry.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

class NotifyKey : public OwnedHandle {
 public:
  using OwnedHandle::OwnedHandle;
};

struct OpenedNotifyKey {
  std::int32_t status;  // the LSTATUS of the open; 0 when `key` is open
  NotifyKey key;
};

// RegistryWatch is introduced so that tests can script the change notifications of the current
// user's Internet Settings key. Closing a key (RegCloseKey) goes through NotifyKey::Close().
class RegistryWatch : public HandleCloser {
 public:
  virtual ~RegistryWatch() = default;

  // RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_NOTIFY).
  virtual OpenedNotifyKey OpenInternetSettingsForNotify() = 0;

  // RegNotifyChangeKeyValue on the whole subtree for names, attributes, values and security,
  // signalling `change_event` once at the next change. Returns the LSTATUS.
  virtual std::int32_t RegNotifyChangeKeyValue(const NotifyKey& key, const Event& change_event) = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
