#include "listener/registry_watch_thread.h"

#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

void WatchInternetSettings(const ChangeCallback& report, const platform::Event& module_close_event,
                           platform::Services& services) {
  platform::Events& events = services.events;
  platform::OpenedNotifyKey opened = services.registry_watch.OpenInternetSettingsForNotify();
  if (opened.status != 0) {
    report("Error in RegOpenKeyEx" + std::to_string(opened.status));
    return;
  }
  platform::Event change_event = events.CreateManualResetEvent();
  if (!change_event.valid()) {
    report("Error in CreateEvent " + std::to_string(events.GetLastError()));
    return;
  }
  platform::Event close_event = events.DuplicateHandle(module_close_event);
  if (!close_event.valid()) {
    report("Error in accessing control event" + std::to_string(events.GetLastError()));
    return;
  }
  do {
    const std::int32_t status =
        services.registry_watch.RegNotifyChangeKeyValue(opened.key, change_event);
    if (status != 0) {
      report("Error in RegNotifyChangeKeyValue" + std::to_string(status));
      return;
    }
    if (!events.WaitForEither(change_event, close_event)) {
      report("Error in WaitForSingleObject " + std::to_string(events.GetLastError()));
      return;
    }
    // A change seen together with the close signal is not reported.
    if (!events.IsSignalled(close_event)) {
      report("changed");
      events.ResetEvent(change_event);
    }
  } while (!events.IsSignalled(close_event));

  if (!opened.key.Close()) {
    report("Error in RegCloseKey " + std::to_string(events.GetLastError()));
    return;
  }
  if (!change_event.Close() || !close_event.Close()) {
    report("Error in CloseHandle");
  }
}

}  // namespace

void WatchRegistry(ChangeCallback callback, const platform::Event& close_event, WatchEnd& end,
                   platform::Services& services) {
  RunWatchThread(end, [&] { WatchInternetSettings(callback, close_event, services); });
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
