#include "platform/win32/ip_helper_address_change.h"

// winsock2.h must come before windows.h.
#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>

#include <memory>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

// The overlapped structure of one armed notification; the system writes to it on completion,
// so it is withdrawn (and the withdrawal waited for) before it is freed.
class PendingAddrChange final : public AddressNotification {
 public:
  explicit PendingAddrChange(HANDLE event) { overlapped_.hEvent = event; }
  PendingAddrChange(const PendingAddrChange&) = delete;
  PendingAddrChange& operator=(const PendingAddrChange&) = delete;
  ~PendingAddrChange() override {
    if (notification_ != nullptr && CancelIPChangeNotify(&overlapped_)) {
      DWORD ignored = 0;
      GetOverlappedResult(notification_, &overlapped_, &ignored, TRUE);
    }
  }

  HANDLE* notification() { return &notification_; }
  OVERLAPPED* overlapped() { return &overlapped_; }

 private:
  HANDLE notification_ = nullptr;
  OVERLAPPED overlapped_{};
};

}  // namespace

IpHelperAddressChange::IpHelperAddressChange(KernelEvents& events) : events_(events) {
  WSADATA data;
  winsock_started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

IpHelperAddressChange::~IpHelperAddressChange() {
  if (winsock_started_) {
    WSACleanup();
  }
}

Event IpHelperAddressChange::WSACreateEvent() {
  WSAEVENT event = ::WSACreateEvent();
  // A Winsock event is a Kernel32 event: CloseHandle releases it like WSACloseEvent.
  return event != WSA_INVALID_EVENT ? Event(events_, reinterpret_cast<std::uintptr_t>(event))
                                    : Event();
}

ArmedNotification IpHelperAddressChange::NotifyAddrChange(const Event& pass_event) {
  auto pending = std::make_unique<PendingAddrChange>(reinterpret_cast<HANDLE>(pass_event.value()));
  const DWORD result = ::NotifyAddrChange(pending->notification(), pending->overlapped());
  if (result != NO_ERROR && result != ERROR_IO_PENDING) {
    return {static_cast<std::int32_t>(result), nullptr};
  }
  return {static_cast<std::int32_t>(result), std::move(pending)};
}

std::int32_t IpHelperAddressChange::WSAGetLastError() {
  return static_cast<std::int32_t>(::WSAGetLastError());
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
