#include "platform/fake/fake_events.h"

#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

namespace {

constexpr std::int32_t kInvalidHandle = 6;  // ERROR_INVALID_HANDLE

thread_local std::int32_t last_error = 0;

}  // namespace

void FakeEvents::SetLastError(std::int32_t error) { last_error = error; }

std::int32_t FakeEvents::GetLastError() { return last_error; }

Event FakeEvents::Add(std::shared_ptr<EventObject> object) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uintptr_t value = next_value_++;
  handles_.emplace(value, std::move(object));
  return Event(*this, value);
}

std::uintptr_t FakeEvents::AddPlainHandle() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uintptr_t value = next_value_++;
  handles_.emplace(value, nullptr);
  return value;
}

Event FakeEvents::CreateManualResetEvent() {
  if (auto failure = script_.Take(FakeCall::kCreateEvent)) {
    SetLastError(failure->last_error);
    return Event();
  }
  return Add(std::make_shared<EventObject>());
}

Event FakeEvents::DuplicateHandle(const Event& source) {
  if (auto failure = script_.Take(FakeCall::kDuplicateHandle)) {
    SetLastError(failure->last_error);
    return Event();
  }
  std::shared_ptr<EventObject> object;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = handles_.find(source.value());
    if (!source.valid() || found == handles_.end() || !found->second) {
      SetLastError(kInvalidHandle);
      return Event();
    }
    object = found->second;
  }
  return Add(std::move(object));
}

bool FakeEvents::SetSignalled(const Event& event, bool signalled) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = handles_.find(event.value());
  if (!event.valid() || found == handles_.end() || !found->second) {
    SetLastError(kInvalidHandle);
    return false;
  }
  found->second->signalled = signalled;
  signalled_.notify_all();
  return true;
}

bool FakeEvents::SetEvent(const Event& event) {
  if (auto failure = script_.Take(FakeCall::kSetEvent)) {
    SetLastError(failure->last_error);
    return false;
  }
  return SetSignalled(event, true);
}

bool FakeEvents::ResetEvent(const Event& event) { return SetSignalled(event, false); }

bool FakeEvents::SignalByValue(std::uintptr_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = handles_.find(value);
  if (found == handles_.end() || !found->second) {
    return false;
  }
  found->second->signalled = true;
  signalled_.notify_all();
  return true;
}

bool FakeEvents::WaitForEither(const Event& first, const Event& second) {
  if (auto failure = script_.Take(FakeCall::kWaitForEither)) {
    SetLastError(failure->last_error);
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  auto a = handles_.find(first.value());
  auto b = handles_.find(second.value());
  if (a == handles_.end() || b == handles_.end() || !a->second || !b->second) {
    SetLastError(kInvalidHandle);
    return false;
  }
  // Hold the objects: a handle closed during the wait must not free what the wait reads.
  std::shared_ptr<EventObject> x = a->second;
  std::shared_ptr<EventObject> y = b->second;
  signalled_.wait(lock, [&] { return x->signalled || y->signalled; });
  return true;
}

bool FakeEvents::IsSignalled(const Event& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = handles_.find(event.value());
  return event.valid() && found != handles_.end() && found->second && found->second->signalled;
}

bool FakeEvents::RemoveHandle(std::uintptr_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (handles_.erase(value) == 0) {
    SetLastError(kInvalidHandle);
    return false;
  }
  return true;
}

bool FakeEvents::CloseNative(std::uintptr_t value) noexcept {
  const bool removed = RemoveHandle(value);
  if (auto failure = script_.Take(FakeCall::kCloseHandle)) {
    SetLastError(failure->last_error);
    return false;
  }
  return removed;
}

std::size_t FakeEvents::OpenHandleCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handles_.size();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
