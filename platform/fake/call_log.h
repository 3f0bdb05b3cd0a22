#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// What a fake received, oldest first, until a test takes it. Pool threads write while tests
// read, hence the lock.
template <typename Record>
class RecordLog {
 public:
  void Add(Record record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
  }

  std::vector<Record> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(records_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Record> records_;
};

// Calls as readable lines, such as "RegCloseKey": a test compares the whole conversation and a
// failure prints it as it is.
using CallLog = RecordLog<std::string>;

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
