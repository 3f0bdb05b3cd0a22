/*
 * Runs a real ChangeWatch over a temporary folder and writes a kioslaverc there to see who is
 * signalled. Its subscribers cover both kinds, armed and unarmed. Once the watch is gone, the
 * settings mark must say that nothing is watched.
 */
#include "platform/linux/change_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/fd_events.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {
namespace {

using posix::ChangeKind;

// Waits (a generous bound, only against a hang) until the event is signalled.
bool Signalled(const Event& event, int bound_ms = 10000) {
  // The event's value is polled as a descriptor. A timeout makes poll return 0 and so gives false;
  // a bound of 0 asks only for the state right now.
  pollfd fd{static_cast<int>(event.value()), POLLIN, 0};
  return poll(&fd, 1, bound_ms) == 1;
}

TEST(ChangeWatchTest, ABurstInKioslavercSignalsTheSettingsSubscribersOnly) {
  char pattern[] = "/tmp/change-watch-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  FdEvents events;
  posix::DesktopSettingsCache cache([] { return std::optional<IeProxyConfig>(); });
  {
    WatchPlan plan;
    plan.kioslaverc_folder = folder.string();
    ChangeWatch watch(plan, cache);
    const posix::ChangeMark started = posix::SettingsMark();
    ASSERT_TRUE(posix::SettingsUnchangedSince(started));

    const std::uint64_t armed = watch.Subscribe(ChangeKind::kSettings);
    const std::uint64_t unarmed = watch.Subscribe(ChangeKind::kSettings);
    const std::uint64_t network = watch.Subscribe(ChangeKind::kNetwork);
    const std::uint64_t kept_network = watch.Subscribe(ChangeKind::kNetwork);
    const Event armed_event = events.CreateManualResetEvent();
    const Event unarmed_event = events.CreateManualResetEvent();
    const Event kept_network_event = events.CreateManualResetEvent();
    ASSERT_TRUE(watch.Arm(kept_network, kept_network_event));
    {
      // The watch signals its own duplicate: the subscriber's event may go at once.
      const Event network_event = events.CreateManualResetEvent();
      ASSERT_TRUE(watch.Arm(network, network_event));
    }
    ASSERT_TRUE(watch.Arm(armed, armed_event));

    // Each temporary stream closes at the end of its statement, so the file is written three times
    // in quick succession, normally well within one quiet period.
    for (const char* text : {"1", "2", "3"}) std::ofstream(folder / "kioslaverc") << text;
    ASSERT_TRUE(Signalled(armed_event));
    // The mark moves when a change is noted, which comes before its announcement, so it must have
    // moved by now.
    EXPECT_FALSE(posix::SettingsUnchangedSince(started));
    EXPECT_FALSE(Signalled(unarmed_event, 0));
    EXPECT_FALSE(Signalled(kept_network_event, 0));
    // An announcement that found it unarmed signals it as soon as it is armed.
    ASSERT_TRUE(watch.Arm(unarmed, unarmed_event));
    // A bound of 0 is enough: Announce holds the subscribers' mutex for its whole pass, so Arm
    // finds the miss recorded even if armed_event was signalled only a moment before.
    EXPECT_TRUE(Signalled(unarmed_event, 0));
    watch.Unsubscribe(armed);
    watch.Unsubscribe(unarmed);
    watch.Unsubscribe(network);
    watch.Unsubscribe(kept_network);
  }
  // Checked outside the block, because it is the watch's destructor that notes the stop.
  EXPECT_EQ(posix::SettingsMark(), posix::kUnwatched);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
