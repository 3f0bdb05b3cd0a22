#include "platform/posix/settings_cache.h"

#include <utility>

#include "platform/posix/kioslaverc_file.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

DesktopReaders DesktopSettingsCache::Readers() {
  return DesktopReaders{[this](const CallerContext&) { return Gnome(); },
                        [this](const CallerContext& caller) { return Kde(caller); }};
}

void DesktopSettingsCache::SetWatched(WatchedSources sources) {
  const std::lock_guard<std::mutex> lock(mutex_);
  watched_ = std::move(sources);
}

// The mark is taken before the read: a change noted while reading leaves the value unkept, and
// a value is answered only while the mark it was kept with still holds.
std::optional<IeProxyConfig> DesktopSettingsCache::Gnome() {
  const ChangeMark mark = SettingsMark();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (watched_.gnome && gnome_.mark == mark && SettingsUnchangedSince(mark)) {
      return gnome_.value;
    }
  }
  std::optional<IeProxyConfig> read = read_gnome_();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (watched_.gnome && SettingsUnchangedSince(mark)) gnome_ = {mark, read};
  return read;
}

std::optional<IeProxyConfig> DesktopSettingsCache::Kde(const CallerContext& caller) {
  const std::optional<std::string> folder = KioslavercFolder(caller);
  if (!folder) return std::nullopt;
  const ChangeMark mark = SettingsMark();
  std::optional<KdeProxySettings> settings;
  bool kept = false;
  bool watched = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    watched = watched_.kioslaverc_folder == folder;
    if (watched && kde_.mark == mark && SettingsUnchangedSince(mark)) {
      settings = kde_.value;
      kept = true;
    }
  }
  if (!kept) {
    settings = ReadKioslaverc(*folder);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (watched && watched_.kioslaverc_folder == folder && SettingsUnchangedSince(mark)) {
      kde_ = {mark, settings};
    }
  }
  if (!settings) return std::nullopt;
  return KdeProxyConfig(*settings, caller);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
