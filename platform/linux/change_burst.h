#pragma once

#include <chrono>
#include <optional>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// When a burst of changes is announced: once it has been quiet for kQuiet, or kLongest after its
// first change while changes keep coming, so that every change is announced and two
// announcements are at least kQuiet apart.
class ChangeBurst {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuiet = std::chrono::milliseconds(250);
  static constexpr Clock::duration kLongest = std::chrono::seconds(1);

  void Note(Clock::time_point now);

  // When the burst is due; nothing without one.
  std::optional<Clock::time_point> Due() const;

  // True, once, when a burst is due at `now`: the caller announces it.
  bool TakeIfDue(Clock::time_point now);

 private:
  std::optional<Clock::time_point> first_;
  Clock::time_point last_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
