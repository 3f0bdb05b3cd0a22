#pragma once

#include <memory>
#include <string>

#include "platform/posix/scoped_fd.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The comings and goings of one file, by inotify on its folder: editors and KDE replace a file by
// renaming a new one over it, which a watch on the file itself would not follow. A folder that
// does not exist yet is waited for: its deepest existing ancestor is watched until the next
// folder on the way appears, then the watch moves down; when the folder goes, the watch moves
// up again. A folder (or ancestor) replaced by another is watched anew.
class FileInFolderWatch {
 public:
  // Nothing where no inotify instance can be had or not even "/" can be watched. `folder` is
  // an absolute path.
  static std::unique_ptr<FileInFolderWatch> Start(const std::string& folder, std::string name);

  int fd() const { return inotify_.get(); }

  // False once nothing at all could be watched any more (the folder and every ancestor gone).
  bool watching() const { return watch_ >= 0; }

  // Reads the events inotify holds: true when the file may have changed (written, created,
  // renamed in or out, deleted, its folder gone or come, events lost).
  bool ReadEvents();

 private:
  FileInFolderWatch(posix::ScopedFd inotify, std::string folder, std::string name);

  // Watches the folder, else its deepest existing ancestor; false when nothing could be.
  bool Place();
  bool FileExists() const;

  const posix::ScopedFd inotify_;
  const std::string folder_;
  const std::string name_;
  int watch_ = -1;
  bool at_folder_ = false;
  std::string next_;  // watching an ancestor: the name of the folder on the way
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
