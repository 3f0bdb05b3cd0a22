#include "platform/win32/kernel_events.h"

#include <windows.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

HANDLE Native(const Event& event) { return reinterpret_cast<HANDLE>(event.value()); }

}  // namespace

Event KernelEvents::CreateManualResetEvent() {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event != nullptr ? Event(*this, reinterpret_cast<std::uintptr_t>(event)) : Event();
}

Event KernelEvents::DuplicateHandle(const Event& source) {
  HANDLE duplicate = nullptr;
  if (!::DuplicateHandle(GetCurrentProcess(), Native(source), GetCurrentProcess(), &duplicate, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return Event();
  }
  return Event(*this, reinterpret_cast<std::uintptr_t>(duplicate));
}

bool KernelEvents::SetEvent(const Event& event) { return ::SetEvent(Native(event)) != FALSE; }

bool KernelEvents::ResetEvent(const Event& event) { return ::ResetEvent(Native(event)) != FALSE; }

bool KernelEvents::WaitForEither(const Event& first, const Event& second) {
  const HANDLE handles[] = {Native(first), Native(second)};
  return WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_FAILED;
}

bool KernelEvents::IsSignalled(const Event& event) {
  return WaitForSingleObject(Native(event), 0) == WAIT_OBJECT_0;
}

std::int32_t KernelEvents::GetLastError() { return static_cast<std::int32_t>(::GetLastError()); }

bool KernelEvents::CloseNative(std::uintptr_t value) noexcept {
  return CloseHandle(reinterpret_cast<HANDLE>(value)) != FALSE;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
