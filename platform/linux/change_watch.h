#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/events.h"
#include "platform/linux/change_burst.h"
#include "platform/linux/file_in_folder_watch.h"
#include "platform/linux/gsettings_watch.h"
#include "platform/posix/scoped_fd.h"
#include "platform/posix/settings_cache.h"
#include "platform/posix/settings_changes.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// What a watch hears: the desktop's settings where the process's desktop keeps them.
struct WatchPlan {
  bool gnome = false;
  std::optional<std::string> kioslaverc_folder;
};

// The desktop of the environment the process started with (the watch runs on no caller's
// behalf): GNOME's settings or KDE's kioslaverc; neither on another desktop.
WatchPlan PlanFromStartingEnvironment();

// One thread that hears every change the listener reports on Linux: the network addresses
// (route netlink), GSettings (through a GSettingsWatch) and kioslaverc (through a
// FileInFolderWatch). Each change is noted at once (settings_changes.h); each burst of one kind
// is announced once (ChangeBurst): the hooks run, then every subscriber of that kind is signalled.
// Destroying the watch stops and joins its threads and closes what it opened.
class ChangeWatch {
 public:
  // Throws std::system_error when no thread or descriptor can be had. What cannot be watched
  // (no libgio or schema, no inotify, no netlink) is left out.
  ChangeWatch(const WatchPlan& plan, posix::DesktopSettingsCache& cache);
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  ~ChangeWatch();

  // The errno that kept the address socket from opening; 0 when it is open.
  int network_error() const { return network_error_; }

  std::uint64_t Subscribe(posix::ChangeKind kind);
  // Signals `event` at the next announcement of the subscriber's kind, at once when there was
  // one since it was last signalled. The watch signals a duplicate of its own, so the caller may
  // close `event` whenever it likes. False, with errno, when it cannot be duplicated.
  bool Arm(std::uint64_t subscriber, const Event& event);
  void Unsubscribe(std::uint64_t subscriber);

 private:
  struct Subscriber {
    posix::ChangeKind kind;
    posix::ScopedFd armed;
    bool missed = false;
  };

  void Run() noexcept;
  void Loop();
  void Noted(posix::ChangeKind kind, ChangeBurst::Clock::time_point now);
  void Announce(posix::ChangeKind kind);
  void ReadKioslavercEvents(ChangeBurst::Clock::time_point now);
  int Timeout(ChangeBurst::Clock::time_point now) const;

  posix::DesktopSettingsCache& cache_;
  posix::ScopedFd wake_;
  posix::ScopedFd netlink_;
  int network_error_ = 0;
  std::unique_ptr<FileInFolderWatch> kioslaverc_;
  std::unique_ptr<GSettingsWatch> gsettings_;
  bool hears_settings_ = false;
  ChangeBurst settings_burst_;
  ChangeBurst network_burst_;

  std::mutex subscribers_mutex_;
  std::map<std::uint64_t, Subscriber> subscribers_;
  std::uint64_t next_subscriber_ = 1;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class ChangeWatchHolder;

// One use of the shared watch: the first starts it, the last to go stops it.
class WatchSubscription {
 public:
  WatchSubscription(const WatchSubscription&) = delete;
  WatchSubscription& operator=(const WatchSubscription&) = delete;
  ~WatchSubscription();

  ChangeWatch& watch() { return watch_; }
  bool Arm(const Event& event) { return watch_.Arm(id_, event); }

 private:
  friend class ChangeWatchHolder;
  WatchSubscription(ChangeWatchHolder& holder, ChangeWatch& watch, std::uint64_t id)
      : holder_(holder), watch_(watch), id_(id) {}

  ChangeWatchHolder& holder_;
  ChangeWatch& watch_;
  const std::uint64_t id_;
};

// The process's one watch, run while anything subscribes to it. Never destroyed: nothing joins
// its threads as the process exits.
class ChangeWatchHolder {
 public:
  explicit ChangeWatchHolder(posix::DesktopSettingsCache& cache) : cache_(cache) {}

  // Throws std::system_error when the watch cannot start.
  std::unique_ptr<WatchSubscription> Subscribe(posix::ChangeKind kind);

 private:
  friend class WatchSubscription;
  void Release();

  posix::DesktopSettingsCache& cache_;
  std::mutex mutex_;
  std::unique_ptr<ChangeWatch> watch_;
  int users_ = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
