#pragma once

#include <cstdint>
#include <optional>

#include "platform/fake/script.h"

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

// An unscripted listener call succeeds: its outcome is no failure at all. Queuing kSucceeds lets
// the next call through, so that a failure queued after it hits the call after that.
using FakeScript = Script<FakeCall, std::optional<FakeOutcome>>;
inline constexpr std::nullopt_t kSucceeds = std::nullopt;

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
