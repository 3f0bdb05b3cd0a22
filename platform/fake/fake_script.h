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
// The factories name the field that matters: FakeOutcome::Status(2) for RegOpenKeyEx,
// FakeOutcome::LastError(8) for CreateEvent, FakeOutcome::Status(997).WithLastError(0) for both.
struct FakeOutcome {
  std::int32_t result = 0;
  std::int32_t last_error = 0;

  static FakeOutcome Status(std::int32_t status) { return {status, 0}; }
  static FakeOutcome LastError(std::int32_t error) { return {0, error}; }
  // A failure that carries nothing further, as a thread that cannot start.
  static FakeOutcome Failure() { return {}; }
  FakeOutcome WithLastError(std::int32_t error) const { return {result, error}; }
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
