#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// What a fake's calls answer. Each call has a queue of outcomes used once each, oldest first,
// and a standing outcome that answers once its queue is empty; until one is set, that is
// Outcome{}, the fake's neutral answer (success). A fake whose calls share one script, read
// whole by every call, keys it by a single call. Pool threads take while tests script, hence
// the lock; taking a standing outcome only reads, so pool threads do that side by side.
template <typename Call, typename Outcome>
class Script {
 public:
  // The next call of `call` not answered by an outcome queued earlier answers `outcome`.
  void Push(Call call, Outcome outcome) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    calls_[call].queued.push_back(std::move(outcome));
  }

  // What `call` answers once its queue is empty, until the next SetDefault or Clear.
  void SetDefault(Call call, Outcome outcome) {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    calls_[call].standing = std::move(outcome);
  }

  Outcome Take(Call call) {
    {
      std::shared_lock<std::shared_mutex> lock(mutex_);
      const auto found = calls_.find(call);
      if (found == calls_.end()) {
        return Outcome{};
      }
      if (found->second.queued.empty()) {
        return found->second.standing;
      }
    }
    std::lock_guard<std::shared_mutex> lock(mutex_);
    Scripted& scripted = calls_[call];
    if (scripted.queued.empty()) {
      return scripted.standing;
    }
    Outcome outcome = std::move(scripted.queued.front());
    scripted.queued.pop_front();
    return outcome;
  }

  // No queued outcomes, every standing outcome neutral again.
  void Clear() {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    calls_.clear();
  }

 private:
  struct Scripted {
    std::deque<Outcome> queued;
    Outcome standing{};
  };

  std::shared_mutex mutex_;
  std::map<Call, Scripted> calls_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
