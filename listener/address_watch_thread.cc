#include "listener/address_watch_thread.h"

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

bool IsArmed(const platform::ArmedNotification& armed, platform::AddressChange& address_change) {
  // The return value tells that the notification is pending; some systems leave the Winsock
  // last error at 0 then, so it only serves for the other non-zero results.
  return armed.result == 0 || armed.result == platform::kIoPending ||
         address_change.WSAGetLastError() == platform::kIoPending;
}

void WatchAddressTable(const ChangeCallback& report, const platform::Event& module_close_event,
                       platform::Services& services) {
  platform::Events& events = services.events;
  platform::AddressChange& address_change = services.address_change;
  platform::Event close_event = events.DuplicateHandle(module_close_event);
  if (!close_event.valid()) {
    report("Error in accessing control event" + std::to_string(events.GetLastError()));
    return;
  }
  platform::Event pass_event;
  do {
    // The previous pass's event is released as the next one replaces it.
    pass_event = address_change.WSACreateEvent();
    const platform::ArmedNotification armed = address_change.NotifyAddrChange(pass_event);
    if (!IsArmed(armed, address_change)) {
      services.diagnostics.Write(
          platform::DiagnosticStream::kStandardOutput,
          "NotifyAddrChange error..." + std::to_string(address_change.WSAGetLastError()) + "\n");
      return;
    }
    if (!events.WaitForEither(close_event, pass_event)) {
      report("Error in WaitForMultipleObject " + std::to_string(events.GetLastError()));
      return;
    }
    // Tested before the close event: a change that comes with the close signal is reported.
    if (events.IsSignalled(pass_event)) {
      report("changed");
    }
  } while (!events.IsSignalled(close_event));

  if (!pass_event.Close()) {
    report("Error in closing address event handle");
    return;
  }
  if (!close_event.Close()) {
    report("Error in closing thread control event handle");
  }
}

}  // namespace

void WatchAddresses(ChangeCallback callback, const platform::Event& close_event, WatchEnd& end,
                    platform::Services& services) {
  RunWatchThread(end, [&] { WatchAddressTable(callback, close_event, services); });
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
