#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "duktape.h"
#include "platform/portable/pac/pac_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {

// How a run of script code ended.
enum class RunEnd { kDone, kThrew, kTimedOut, kOutOfMemory };

// The engine's heap of one script with what bounds it: the bytes it holds, the time it runs, the
// names it looks up. The engine finds it again from any of its calls as the heap's user data.
class PacScript::Heap {
 public:
  Heap(PacHost& host, PacLimits limits);
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  static Heap& Of(duk_context* ctx);

  duk_context* context() const { return ctx_; }
  PacHost& host() const { return host_; }

  // Runs `body` as a protected call with the deadline armed and the evaluation's name lookups
  // forgotten. On kDone the body's one result is left on the stack, else `message` says why.
  RunEnd Run(duk_safe_call_function body, void* udata, std::string& message);

  // Whether the running script is past its deadline; once it is, it stays so until the run ends,
  // so that a script catching the engine's error is stopped again at once.
  bool PastDeadline();

  // The addresses of `name`, asked of the host at most once per evaluation, within the limits
  // on distinct names and the time each may take; the wait does not count against the deadline.
  const std::vector<std::string>& Resolve(const std::string& name, AddressFamilies families);

  // The allocator's side: whether `more` bytes fit within the limit, and what it took and gave
  // back.
  bool Admits(std::size_t more);
  void Add(std::size_t bytes) { used_ += bytes; }
  void Remove(std::size_t bytes) { used_ -= bytes; }

 private:
  PacHost& host_;
  const PacLimits limits_;
  duk_context* ctx_ = nullptr;
  std::size_t used_ = 0;
  bool creating_ = false;  // The heap is being made: no limit yet.
  bool refused_ = false;   // An allocation was refused during the current run.
  bool armed_ = false;
  bool timed_out_ = false;
  bool broken_ = false;  // The engine failed fatally: the heap is never entered again.
  std::chrono::steady_clock::time_point deadline_;
  std::map<std::pair<std::string, AddressFamilies>, std::vector<std::string>> lookups_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
