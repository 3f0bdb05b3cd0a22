#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "platform/linux/gio_library.h"
#include "platform/posix/scoped_fd.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// GSettings' "changed" signal on GNOME's proxy schema and its http, https, ftp and socks
// children, heard by a thread of its own that runs the settings context (gio_library.h). Each
// change makes fd() readable until Drain(). Destroying the watch stops and joins its thread.
class GSettingsWatch {
 public:
  // Returns once the signals are connected; nothing where libgio or the schema is missing (the
  // schema is looked up first: GLib aborts the process on an unknown one). Throws
  // std::system_error when no thread or descriptor can be had.
  static std::unique_ptr<GSettingsWatch> Start();

  GSettingsWatch(const GSettingsWatch&) = delete;
  GSettingsWatch& operator=(const GSettingsWatch&) = delete;
  ~GSettingsWatch();

  int fd() const { return changed_.get(); }
  void Drain();

 private:
  GSettingsWatch(const GioLibrary& gio, posix::ScopedFd changed);

  void Run(std::promise<bool>& connected);
  static void OnChanged(GSettings* settings, const char* key, void* self);

  const GioLibrary& gio_;
  GMainContext* const context_;
  const posix::ScopedFd changed_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
