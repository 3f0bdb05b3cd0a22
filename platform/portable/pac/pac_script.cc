#include "platform/portable/pac/pac_script.h"

#include <malloc.h>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "duktape.h"
#include "platform/portable/pac/pac_heap.h"
#include "platform/portable/pac/pac_helpers.h"

using norvo::qvlibrary::nodeproxyresolver::platform::pac::PacScript;

// Duktape's executor asks this every so many instructions while script code runs.
bool PacHeapTimedOut(void* heap_udata) {
  return static_cast<PacScript::Heap*>(heap_udata)->PastDeadline();
}

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

// The heap counts what the C library's allocator hands out (its usable size), so that no size
// need be stored beside each of the engine's many small blocks; the limit may be passed by the
// allocator's rounding of the last block, no more.
void* Allocate(void* udata, duk_size_t size) {
  auto* heap = static_cast<PacScript::Heap*>(udata);
  if (size == 0 || !heap->Admits(size)) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) heap->Add(malloc_usable_size(block));
  return block;
}

void Free(void* udata, void* block) {
  if (block == nullptr) return;
  static_cast<PacScript::Heap*>(udata)->Remove(malloc_usable_size(block));
  std::free(block);
}

void* Reallocate(void* udata, void* block, duk_size_t size) {
  if (block == nullptr) return Allocate(udata, size);
  if (size == 0) {
    Free(udata, block);
    return nullptr;
  }
  auto* heap = static_cast<PacScript::Heap*>(udata);
  const std::size_t old_size = malloc_usable_size(block);
  if (size > old_size && !heap->Admits(size - old_size)) return nullptr;
  void* moved = std::realloc(block, size);
  if (moved == nullptr) return nullptr;
  heap->Remove(old_size);
  heap->Add(malloc_usable_size(moved));
  return moved;
}

constexpr std::size_t kMessageCap = 300;

// A line for logs from whatever the script threw, capped, on one line.
std::string DescribeError(duk_context* ctx) {
  std::size_t length = 0;
  const char* text = duk_safe_to_lstring(ctx, -1, &length);
  std::string message(text, std::min(length, kMessageCap));
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return message;
}

constexpr const char* kStashedFunction = "FindProxy";

struct LoadCall {
  const std::string* source;
  bool found = false;
  bool extended = false;
};

// The script's top level, then which of the two entry points it defines, kept in the stash so
// that later assignments to the global names change nothing.
duk_ret_t RunTopLevel(duk_context* ctx, void* udata) {
  auto* call = static_cast<LoadCall*>(udata);
  InstallHelpers(ctx);
  duk_push_lstring(ctx, call->source->data(), call->source->size());
  duk_push_string(ctx, "proxy script");
  duk_compile(ctx, 0);
  duk_call(ctx, 0);
  duk_pop(ctx);
  for (bool extended : {true, false}) {
    duk_get_global_string(ctx, extended ? "FindProxyForURLEx" : "FindProxyForURL");
    if (duk_is_function(ctx, -1)) {
      call->found = true;
      call->extended = extended;
      duk_push_global_stash(ctx);
      duk_dup(ctx, -2);
      duk_put_prop_string(ctx, -2, kStashedFunction);
      duk_pop_2(ctx);
      break;
    }
    duk_pop(ctx);
  }
  duk_push_undefined(ctx);
  return 1;
}

struct FindCall {
  const std::string* url;
  const std::string* host;
};

duk_ret_t CallFindProxy(duk_context* ctx, void* udata) {
  auto* call = static_cast<FindCall*>(udata);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kStashedFunction);
  duk_push_lstring(ctx, call->url->data(), call->url->size());
  duk_push_lstring(ctx, call->host->data(), call->host->size());
  duk_call(ctx, 2);
  return 1;
}

PacLoadError LoadErrorFor(RunEnd end) {
  switch (end) {
    case RunEnd::kTimedOut:
      return PacLoadError::kTimedOut;
    case RunEnd::kOutOfMemory:
      return PacLoadError::kOutOfMemory;
    default:
      return PacLoadError::kSyntaxError;
  }
}

PacOutcome OutcomeFor(RunEnd end) {
  switch (end) {
    case RunEnd::kTimedOut:
      return PacOutcome::kTimedOut;
    case RunEnd::kOutOfMemory:
      return PacOutcome::kOutOfMemory;
    default:
      return PacOutcome::kThrew;
  }
}

}  // namespace

PacScript::Heap::Heap(PacHost& host, PacLimits limits) : host_(host), limits_(limits) {
  // No fatal handler of ours: Duktape's own throws a C++ exception, which Run catches (none is
  // expected, as every entry is a protected call). The memory limit applies from the first run
  // on: Duktape cannot fail cleanly while it builds its built-in objects (an allocation refused
  // there ends in an unbounded recursion of its error path), and what it builds is the same for
  // every script.
  creating_ = true;
  ctx_ = duk_create_heap(Allocate, Reallocate, Free, this, nullptr);
  creating_ = false;
}

PacScript::Heap::~Heap() {
  if (ctx_ == nullptr) return;
  // A heap whose engine failed fatally may be inconsistent: it is left, not torn down.
  if (broken_) return;
  armed_ = true;
  timed_out_ = false;
  deadline_ = std::chrono::steady_clock::now() + limits_.deadline;
  try {
    duk_destroy_heap(ctx_);
  } catch (const std::exception&) {
    // Nothing is left to tell; the heap's memory may be lost.
  }
}

PacScript::Heap& PacScript::Heap::Of(duk_context* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return *static_cast<Heap*>(functions.udata);
}

bool PacScript::Heap::Admits(std::size_t more) {
  if (creating_ || (used_ <= limits_.memory_bytes && more <= limits_.memory_bytes - used_)) {
    return true;
  }
  refused_ = true;
  return false;
}

bool PacScript::Heap::PastDeadline() {
  if (!armed_) return false;
  if (!timed_out_ && std::chrono::steady_clock::now() >= deadline_) timed_out_ = true;
  return timed_out_;
}

const std::vector<std::string>& PacScript::Heap::Resolve(const std::string& name,
                                                         AddressFamilies families) {
  static const std::vector<std::string> kNone;
  auto key = std::make_pair(name, families);
  auto known = lookups_.find(key);
  if (known != lookups_.end()) return known->second;
  if (static_cast<int>(lookups_.size()) >= limits_.most_name_lookups) return kNone;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> addresses = host_.ResolveName(name, families, limits_.lookup_deadline);
  deadline_ += std::chrono::steady_clock::now() - started;
  return lookups_.emplace(std::move(key), std::move(addresses)).first->second;
}

RunEnd PacScript::Heap::Run(duk_safe_call_function body, void* udata, std::string& message) {
  if (broken_) {
    message = "the script engine failed earlier";
    return RunEnd::kThrew;
  }
  lookups_.clear();
  refused_ = false;
  timed_out_ = false;
  armed_ = true;
  deadline_ = std::chrono::steady_clock::now() + limits_.deadline;
  RunEnd end = RunEnd::kDone;
  try {
    if (duk_safe_call(ctx_, body, udata, 0, 1) != DUK_EXEC_SUCCESS) {
      end = timed_out_ ? RunEnd::kTimedOut : refused_ ? RunEnd::kOutOfMemory : RunEnd::kThrew;
      message = DescribeError(ctx_);
      duk_pop(ctx_);
    }
  } catch (const std::exception& failure) {
    broken_ = true;
    message = std::string("the script engine failed: ") + failure.what();
    end = refused_ ? RunEnd::kOutOfMemory : RunEnd::kThrew;
  }
  armed_ = false;
  return end;
}

PacScript::PacScript(std::unique_ptr<Heap> heap) : heap_(std::move(heap)) {}

PacScript::~PacScript() = default;

PacLoadResult PacScript::Load(std::string source, PacHost& host, PacLimits limits) {
  auto heap = std::make_unique<Heap>(host, limits);
  if (heap->context() == nullptr) {
    return {nullptr, PacLoadError::kOutOfMemory, "no memory for the script engine"};
  }
  LoadCall call{&source};
  std::string message;
  RunEnd end = heap->Run(RunTopLevel, &call, message);
  if (end != RunEnd::kDone) return {nullptr, LoadErrorFor(end), std::move(message)};
  duk_pop(heap->context());
  if (!call.found) {
    return {nullptr, PacLoadError::kNoFunction,
            "the script defines neither FindProxyForURLEx nor FindProxyForURL"};
  }
  auto script = std::unique_ptr<PacScript>(new PacScript(std::move(heap)));
  script->extended_ = call.extended;
  return {std::move(script), PacLoadError::kNone, {}};
}

bool PacScript::UsesIpv6Extensions() const { return extended_; }

PacResult PacScript::FindProxy(const std::string& url, const std::string& host) {
  FindCall call{&url, &host};
  PacResult result;
  RunEnd end = heap_->Run(CallFindProxy, &call, result.text);
  if (end != RunEnd::kDone) {
    result.outcome = OutcomeFor(end);
    return result;
  }
  duk_context* ctx = heap_->context();
  if (duk_is_string(ctx, -1)) {
    std::size_t length = 0;
    const char* text = duk_get_lstring(ctx, -1, &length);
    result.outcome = PacOutcome::kAnswer;
    result.text.assign(text, length);
  } else {
    result.outcome = PacOutcome::kNotAString;
    result.text =
        std::string("the script answered ") + (duk_is_null(ctx, -1)        ? "null"
                                               : duk_is_undefined(ctx, -1) ? "undefined"
                                                                           : "a non-string");
  }
  duk_pop(ctx);
  return result;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
