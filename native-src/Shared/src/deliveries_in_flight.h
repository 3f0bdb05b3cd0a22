#pragma once

#include <mutex>
#include <unordered_set>

namespace norvo::qvlibrary::nodeproxyresolver {

// One background delivery that holds a thread-safe function. Node frees the function while its
// environment is torn down, so once `environment_gone` is set nobody calls or releases it; the
// mutex keeps the environment from going during either.
struct DeliveryGuard {
  std::mutex mutex;
  bool environment_gone = false;
};

// The deliveries of one environment still in flight. One cleanup hook per environment marks them
// all gone at teardown, in place of a hook added and removed for every call. Deliveries leave
// the set on whichever thread finishes them.
class DeliveriesInFlight {
 public:
  void Add(DeliveryGuard& delivery);
  void Remove(DeliveryGuard& delivery);
  // At teardown: waits for any delivery using its function, then marks each one gone.
  void MarkAllGone();

 private:
  std::mutex mutex_;
  std::unordered_set<DeliveryGuard*> deliveries_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
