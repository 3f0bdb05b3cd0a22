#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/deadline_lookup.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// Where automatic detection's names come from and how they are looked up.
struct WpadResolver {
  std::function<std::vector<std::string>()> host_names;  // the "wpad." names, in order
  std::function<std::vector<LookupAnswer>(const std::vector<std::string>&)> look_up;
};

// This host's: the resolver's search list from /etc/resolv.conf and the host's own domain
// (gethostname, or its canonical name when that has no dot), every lookup with a short deadline.
WpadResolver SystemWpadResolver();

// Automatic detection by DNS: the first "http://wpad.<domain>/wpad.dat" whose name resolves
// and whose script `usable` accepts. The outcome, a URL or none, is remembered until Forget, so
// that a network without WPAD costs one round of lookups per change of network, not one per
// call; and for 15 minutes at most, for a process that hears no changes (no listener runs).
// Callers that come while detection runs wait for its outcome.
class WpadDetector {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::minutes kMaxRemembered{15};

  explicit WpadDetector(WpadResolver resolver, Clock clock = &std::chrono::steady_clock::now)
      : resolver_(std::move(resolver)), clock_(std::move(clock)) {}

  std::optional<std::string> Detect(const std::function<bool(const std::string& url)>& usable);

  // The network changed: the next Detect looks again. Never blocks (a watch thread calls it).
  void Forget() { ++generation_; }

 private:
  const WpadResolver resolver_;
  const Clock clock_;
  std::atomic<unsigned> generation_{1};
  std::mutex mutex_;
  unsigned outcome_generation_ = 0;  // 0: nothing remembered
  std::chrono::steady_clock::time_point outcome_until_{};
  std::optional<std::string> outcome_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
