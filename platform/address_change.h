#pragma once

#include <cstdint>
#include <memory>

#include "platform/events.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform {

inline constexpr std::int32_t kIoPending = 997;  // ERROR_IO_PENDING, WSA_IO_PENDING

// An armed address-change notification. Destroying it withdraws it if it is still pending, so
// nothing the system writes on completion can outlive the pass that armed it.
class AddressNotification {
 public:
  virtual ~AddressNotification() = default;
};

struct ArmedNotification {
  std::int32_t result;  // NotifyAddrChange's return value: 0, kIoPending, or an error
  std::unique_ptr<AddressNotification> pending;  // may be empty where nothing needs withdrawing
};

// AddressChange is introduced so that tests can script the IP Helper's address notifications.
class AddressChange {
 public:
  virtual ~AddressChange() = default;

  // WSACreateEvent: a new manual-reset event, not signalled. Owns nothing on failure.
  virtual Event WSACreateEvent() = 0;

  // NotifyAddrChange with an overlapped structure whose event is `pass_event`: the event is
  // signalled at the next change of the address table. `pass_event` must outlive the result.
  virtual ArmedNotification NotifyAddrChange(const Event& pass_event) = 0;

  virtual std::int32_t WSAGetLastError() = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
