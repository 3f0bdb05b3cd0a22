#pragma once

#include <mutex>

namespace norvo::qvlibrary::nodeproxyresolver {

// One background delivery that holds a thread-safe function. Node frees the function while its
// environment is torn down, so once `environment_gone` is set nobody calls or releases it; the
// mutex keeps the environment from going during either.
struct DeliveryGuard {
  std::mutex mutex;
  bool environment_gone = false;

 private:
  friend class DeliveriesInFlight;
  // Its place in the environment's list, under the list's lock.
  DeliveryGuard* previous = nullptr;
  DeliveryGuard* next = nullptr;
  bool listed = false;
};

// The deliveries of one environment still in flight. One cleanup hook per environment marks them
// all gone at teardown, in place of a hook added and removed for every call. Deliveries leave
// the list on whichever thread finishes them; the list runs through the guards themselves, so
// that joining and leaving it allocates nothing.
class DeliveriesInFlight {
 public:
  DeliveriesInFlight() = default;
  DeliveriesInFlight(const DeliveriesInFlight&) = delete;
  DeliveriesInFlight& operator=(const DeliveriesInFlight&) = delete;

  void Add(DeliveryGuard& delivery);
  void Remove(DeliveryGuard& delivery);
  // At teardown: waits for any delivery using its function, then marks each one gone.
  void MarkAllGone();

 private:
  std::mutex mutex_;
  DeliveryGuard* first_ = nullptr;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
