#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// Whether the fakes keep records: on, unless a benchmark turns it off so as to time the code
// rather than the fakes' bookkeeping. One switch for the process, as there is one fake; resetting
// the fake turns it back on. Turned only between requests, so that it needs no ordering of its
// own: the hand-over of a request to its thread orders it.
inline std::atomic<bool> keeping_records{true};

// What a fake received, oldest first, until a test takes it. Pool threads write while tests
// read. Each record is pushed onto a lock-free list, so recording threads never wait for one
// another (a lock here queued every pool thread of a busy run behind it), and a take detaches
// the whole list at once and puts it back in arrival order.
template <typename Record>
class RecordLog {
 public:
  RecordLog() = default;
  RecordLog(const RecordLog&) = delete;
  RecordLog& operator=(const RecordLog&) = delete;
  ~RecordLog() {
    for (Node* next = head_.load(); next != nullptr;) {
      const std::unique_ptr<Node> node(next);
      next = node->next;
    }
  }

  // Nothing is kept while records are not.
  void Add(Record record) {
    if (!keeping_records.load(std::memory_order_relaxed)) {
      return;
    }
    auto node =
        std::make_unique<Node>(Node{std::move(record), head_.load(std::memory_order_relaxed)});
    while (!head_.compare_exchange_weak(node->next, node.get(), std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
    node.release();  // The list owns it now.
  }

  std::vector<Record> Take() {
    std::vector<Record> records;
    for (Node* next = head_.exchange(nullptr, std::memory_order_acquire); next != nullptr;) {
      const std::unique_ptr<Node> node(next);
      records.push_back(std::move(node->record));
      next = node->next;
    }
    std::reverse(records.begin(), records.end());
    return records;
  }

 private:
  struct Node {
    Record record;
    Node* next;
  };

  std::atomic<Node*> head_{nullptr};
};

// Calls as readable lines, such as "RegCloseKey": a test compares the whole conversation and a
// failure prints it as it is.
using CallLog = RecordLog<std::string>;

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
