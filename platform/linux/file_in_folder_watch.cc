/*
 * Follows one file through a single inotify watch, placed on its folder or, while that is missing,
 * on the nearest ancestor that exists. Start() builds the object and calls Place(); ReadEvents()
 * drains the queue, separates events that concern the file from those that mean the watch must
 * move, and calls Place() again for the latter. Place() alone sets watch_, at_folder_ and next_,
 * without a lock, so calls must not overlap.
 */
#include "platform/linux/file_in_folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// The kernel sends IN_IGNORED unasked when a watch ends, so it is tested for but not requested in
// the masks below.
constexpr std::uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE |
                                        IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Without repeated or trailing slashes, so that each step up drops one name.
std::string Tidy(const std::string& path) {
  // "/a//b/" becomes "/a/b", and "//" becomes "/".
  std::string tidy;
  for (const char c : path) {
    if (c != '/' || tidy.empty() || tidy.back() != '/') tidy += c;
  }
  while (tidy.size() > 1 && tidy.back() == '/') tidy.pop_back();
  return tidy;
}

}  // namespace

std::unique_ptr<FileInFolderWatch> FileInFolderWatch::Start(const std::string& folder,
                                                            std::string name) {
  posix::ScopedFd inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // Place() climbs by cutting at the last slash until it reaches "/". A relative path would run
  // out of slashes and never get shorter.
  if (!inotify.is_valid() || folder.empty() || folder.front() != '/') {
    return nullptr;
  }
  std::unique_ptr<FileInFolderWatch> watch(
      new FileInFolderWatch(std::move(inotify), Tidy(folder), std::move(name)));
  if (!watch->Place()) {
    return nullptr;
  }
  return watch;
}

FileInFolderWatch::FileInFolderWatch(posix::ScopedFd inotify, std::string folder, std::string name)
    : inotify_(std::move(inotify)), folder_(std::move(folder)), name_(std::move(name)) {}

bool FileInFolderWatch::Place() {
  if (watch_ >= 0) {
    // The IN_IGNORED this queues carries the old descriptor, so ReadEvents() skips it.
    inotify_rm_watch(inotify_.get(), watch_);  // fails harmlessly when the folder is gone
    watch_ = -1;
  }
  std::string path = folder_;
  next_.clear();
  for (;;) {
    const bool at_folder = path == folder_;
    const int watch = inotify_add_watch(inotify_.get(), path.c_str(),
                                        (at_folder ? kFolderEvents : kAncestorEvents) | IN_ONLYDIR);
    if (watch >= 0) {
      watch_ = watch;
      at_folder_ = at_folder;
      return true;
    }
    // Only a missing path component is a reason to climb; another error, such as denied access,
    // ends the search.
    if ((errno != ENOENT && errno != ENOTDIR) || path == "/") {
      return false;
    }
    const std::size_t slash = path.rfind('/');
    // With "/a/b" and "/a" both missing, next_ is first "b", then "a", and the watch lands on "/".
    next_ = path.substr(slash + 1);
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

bool FileInFolderWatch::FileExists() const {
  struct stat status;
  return stat((folder_ + "/" + name_).c_str(), &status) == 0;
}

bool FileInFolderWatch::ReadEvents() {
  bool changed = false;
  bool moved = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t length = read(inotify_.get(), buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // event->len counts the name's padding too, so this reaches the next record.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const char* name = event->len > 0 ? event->name : "";
      if (event->mask & IN_Q_OVERFLOW) {
        // An overflow event has descriptor -1, so it must be tested before the comparison with
        // watch_.
        changed = moved = true;
      } else if (event->wd != watch_) {
        // Left over from a watch already moved.
      } else if (event->mask & kGone) {
        changed = changed || at_folder_;
        moved = true;
      } else if (at_folder_) {
        changed = changed || name_ == name;
      } else {
        moved = moved || next_ == name;
      }
    }
  }
  if (moved) {
    const bool was_at_folder = at_folder_;
    if (!Place()) {
      return true;
    }
    // The folder may have come with the file already in it.
    changed = changed || (!was_at_folder && at_folder_ && FileExists());
  }
  return changed;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
