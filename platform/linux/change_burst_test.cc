/*
 * Checks burst timing without sleeping: a helper replays lists of change times against a
 * ChangeBurst and collects the moments it was due. A table of cases compares these with the
 * expected moments, and consecutive ones must also keep their distance.
 */
#include "platform/linux/change_burst.h"

#include <gtest/gtest.h>

#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {
namespace {

using std::chrono::milliseconds;

// Plays changes at the given times (ms) and returns when bursts were announced, as the watch
// loop would: a burst that is due is taken before a change that comes at the same moment.
std::vector<long> Announcements(const std::vector<long>& changes) {
  // A default time point is the clock's epoch, so the rows' numbers serve as plain offsets from
  // it.
  const ChangeBurst::Clock::time_point zero;
  ChangeBurst burst;
  std::vector<long> announced;
  auto change = changes.begin();
  for (;;) {
    const std::optional<ChangeBurst::Clock::time_point> due = burst.Due();
    // The tie matters in the last row: the burst begun at 0 is due at 1000 and is taken there, and
    // the change at 1000 then opens the next burst.
    if (due && (change == changes.end() || *due <= zero + milliseconds(*change))) {
      EXPECT_TRUE(burst.TakeIfDue(*due));
      // Taking a burst clears it, so a second try at the same moment must find nothing.
      EXPECT_FALSE(burst.TakeIfDue(*due));
      announced.push_back(std::chrono::duration_cast<milliseconds>(*due - zero).count());
    } else if (change != changes.end()) {
      // Here there is either no burst or one due later than this change, so nothing may be taken
      // yet.
      EXPECT_FALSE(burst.TakeIfDue(zero + milliseconds(*change)));
      burst.Note(zero + milliseconds(*change++));
    } else {
      return announced;
    }
  }
}

std::vector<long> Every100MsUntil(long end) {
  std::vector<long> times;
  for (long at = 0; at <= end; at += 100) times.push_back(at);
  return times;
}

TEST(ChangeBurstTest, OneAnnouncementPerBurstAtLeastAQuarterSecondApart) {
  const struct {
    const char* label;
    std::vector<long> changes;
    std::vector<long> announced;
  } rows[] = {
      {"nothing", {}, {}},
      {"one change", {0}, {250}},
      {"a burst, announced once it is quiet", {0, 100, 200, 249}, {499}},
      {"two bursts", {0, 300}, {250, 550}},
      {"the same moment", {0, 0, 0}, {250}},
      {"changes that never stop: one a second, and the last",
       Every100MsUntil(2000),
       {1000, 2000, 2250}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<long> announced = Announcements(row.changes);
    EXPECT_EQ(announced, row.announced);
    for (std::size_t i = 1; i < announced.size(); ++i) {
      EXPECT_GE(announced[i] - announced[i - 1], 250);
    }
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
