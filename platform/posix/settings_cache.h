#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/posix/kioslaverc.h"
#include "platform/posix/settings_changes.h"
#include "platform/posix/settings_source.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The desktop settings sources the running watch hears change.
struct WatchedSources {
  bool gnome = false;
  std::optional<std::string> kioslaverc_folder;
};

// The desktop's settings read once and kept while the watch hears their source and reports no
// change (settings_changes.h); read on every call otherwise, as where the watch cannot run. KDE's
// kioslaverc is kept as read, so that ProxyType 4 still reads each caller's own variables, and
// only for the folder watched. The proxy variables, and which source applies, are each caller's
// own and are not kept (ChooseSettings).
class DesktopSettingsCache {
 public:
  using GnomeReader = std::function<std::optional<IeProxyConfig>()>;
  explicit DesktopSettingsCache(GnomeReader read_gnome) : read_gnome_(std::move(read_gnome)) {}

  // Readers for ChooseSettings that answer from the cache. They refer to this object.
  DesktopReaders Readers();

  // Called by the watch before it notes its start, and after it notes its stop.
  void SetWatched(WatchedSources sources);

 private:
  template <typename Value>
  struct Kept {
    ChangeMark mark = kUnwatched;
    Value value;
  };

  std::optional<IeProxyConfig> Gnome();
  std::optional<IeProxyConfig> Kde(const CallerContext& caller);

  const GnomeReader read_gnome_;
  std::mutex mutex_;
  WatchedSources watched_;
  Kept<std::optional<IeProxyConfig>> gnome_;
  Kept<std::optional<KdeProxySettings>> kde_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
