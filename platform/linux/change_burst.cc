/*
 * Keeps the first and the latest time of a burst and derives from them when it is due.
 */
#include "platform/linux/change_burst.h"

#include <algorithm>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

void ChangeBurst::Note(Clock::time_point now) {
  if (!first_) first_ = now;
  last_ = now;
}

std::optional<ChangeBurst::Clock::time_point> ChangeBurst::Due() const {
  if (!first_) return std::nullopt;
  // Changes at 0, 100 and 200 ms are due at min(450, 1000) = 450; had they gone on until 900, at
  // min(1150, 1000) = 1000.
  return std::min(last_ + kQuiet, *first_ + kLongest);
}

bool ChangeBurst::TakeIfDue(Clock::time_point now) {
  const std::optional<Clock::time_point> due = Due();
  if (!due || now < *due) return false;
  // last_ may stay stale: Due reads it only while first_ is set, and Note sets both.
  first_.reset();
  return true;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
