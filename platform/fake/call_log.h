#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// The calls a fake received, as readable lines, oldest first. Pool threads write while tests
// read, hence the lock.
class CallLog {
 public:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
