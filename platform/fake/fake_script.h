#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// The listener's calls that a test can script.
enum class FakeCall {
  kCreateEvent,
  kDuplicateHandle,
  kSetEvent,
  kWaitForEither,
  kCloseHandle,
  kRegOpenKeyEx,
  kRegNotifyChangeKeyValue,
  kRegCloseKey,
  kWSACreateEvent,
  kNotifyAddrChange,
  kStartThread,
};

// A scripted answer: `result` is the status a status-returning call gives (for NotifyAddrChange
// its return value); `last_error` is what GetLastError (or WSAGetLastError) then reads.
struct FakeOutcome {
  std::int32_t result = 0;
  std::int32_t last_error = 0;
};

// Answers queued per call, used once each, oldest first; an unscripted call succeeds.
class FakeScript {
 public:
  void Push(FakeCall call, FakeOutcome outcome);
  // Lets the next call through, so that a failure pushed after it hits the call after that.
  void PushSuccess(FakeCall call);
  std::optional<FakeOutcome> Take(FakeCall call);
  void Clear();

 private:
  std::mutex mutex_;
  std::map<FakeCall, std::deque<std::optional<FakeOutcome>>> outcomes_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
