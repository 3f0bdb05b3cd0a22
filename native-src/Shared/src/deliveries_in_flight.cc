#include "native-src/Shared/src/deliveries_in_flight.h"

namespace norvo::qvlibrary::nodeproxyresolver {

void DeliveriesInFlight::Add(DeliveryGuard& delivery) {
  std::lock_guard<std::mutex> lock(mutex_);
  deliveries_.insert(&delivery);
}

void DeliveriesInFlight::Remove(DeliveryGuard& delivery) {
  std::lock_guard<std::mutex> lock(mutex_);
  deliveries_.erase(&delivery);
}

void DeliveriesInFlight::MarkAllGone() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (DeliveryGuard* delivery : deliveries_) {
    std::lock_guard<std::mutex> delivery_lock(delivery->mutex);
    delivery->environment_gone = true;
  }
  deliveries_.clear();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
