#include "platform/posix/settings_changes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

int settings_hooks_run = 0;
int network_hooks_run = 0;

// Hooks stay for the process: registered once for the whole test program.
void RegisterHooksOnce() {
  static const bool registered = [] {
    OnSettingsChanged([] { throw std::runtime_error("a hook that breaks the rule"); });
    OnSettingsChanged([] { ++settings_hooks_run; });
    OnNetworkChanged([] { ++network_hooks_run; });
    return true;
  }();
  (void)registered;
}

TEST(SettingsChangesTest, AMarkHoldsWhileTheWatchRunsAndHearsNoChange) {
  EXPECT_EQ(SettingsMark(), kUnwatched);
  EXPECT_FALSE(SettingsUnchangedSince(kUnwatched));
  NoteChange(ChangeKind::kSettings);  // unwatched: nothing to note
  EXPECT_EQ(SettingsMark(), kUnwatched);

  NoteWatchStarted(ChangeKind::kSettings);
  const ChangeMark started = SettingsMark();
  EXPECT_NE(started, kUnwatched);
  EXPECT_TRUE(SettingsUnchangedSince(started));
  NoteChange(ChangeKind::kNetwork);  // the other kind is its own
  EXPECT_TRUE(SettingsUnchangedSince(started));
  NoteChange(ChangeKind::kSettings);
  EXPECT_FALSE(SettingsUnchangedSince(started));
  const ChangeMark changed = SettingsMark();
  NoteWatchStopped(ChangeKind::kSettings);
  EXPECT_FALSE(SettingsUnchangedSince(changed));
  EXPECT_EQ(SettingsMark(), kUnwatched);

  // A mark of an earlier run never holds in a later one.
  NoteWatchStarted(ChangeKind::kSettings);
  EXPECT_FALSE(SettingsUnchangedSince(changed));
  EXPECT_FALSE(SettingsUnchangedSince(started));
  NoteWatchStopped(ChangeKind::kSettings);
}

TEST(SettingsChangesTest, HooksRunOncePerAnnouncementAndAtTheStopOnly) {
  RegisterHooksOnce();
  settings_hooks_run = network_hooks_run = 0;
  NoteWatchStarted(ChangeKind::kSettings);
  NoteWatchStarted(ChangeKind::kNetwork);
  NoteChange(ChangeKind::kSettings);
  NoteChange(ChangeKind::kSettings);
  EXPECT_EQ(settings_hooks_run, 0);
  const ChangeMark before = SettingsMark();
  AnnounceChange(ChangeKind::kSettings);
  EXPECT_EQ(settings_hooks_run, 1);  // past the one that throws
  EXPECT_FALSE(SettingsUnchangedSince(before));
  EXPECT_EQ(network_hooks_run, 0);
  AnnounceChange(ChangeKind::kNetwork);
  EXPECT_EQ(network_hooks_run, 1);
  NoteWatchStopped(ChangeKind::kSettings);
  NoteWatchStopped(ChangeKind::kNetwork);
  EXPECT_EQ(settings_hooks_run, 2);
  EXPECT_EQ(network_hooks_run, 2);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
