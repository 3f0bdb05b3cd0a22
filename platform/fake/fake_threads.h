#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "platform/fake/fake_script.h"
#include "platform/threads.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Real detached threads, counted while their bodies run; a scripted kStartThread fails the
// creation as the C++ run-time does (std::system_error).
class FakeThreads final : public Threads {
 public:
  explicit FakeThreads(FakeScript& script) : script_(script) {}

  void StartDetached(std::function<void()> body) override;

  std::size_t RunningCount() const { return running_.load(); }

 private:
  FakeScript& script_;
  std::atomic<std::size_t> running_{0};
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
