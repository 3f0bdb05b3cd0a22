#pragma once

#include <functional>
#include <thread>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// Threads is introduced so that tests can make thread creation fail.
class Threads {
 public:
  virtual ~Threads() = default;

  // Runs `body` on a new detached thread; throws (std::system_error) when none can be made.
  virtual void StartDetached(std::function<void()> body) = 0;
};

// The C++ run-time's threads, the same on every real system.
class StandardThreads final : public Threads {
 public:
  void StartDetached(std::function<void()> body) override { std::thread(std::move(body)).detach(); }
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
