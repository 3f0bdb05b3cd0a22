#include "native-src/Shared/src/deliveries_in_flight.h"

namespace norvo::qvlibrary::nodeproxyresolver {

void DeliveriesInFlight::Add(DeliveryGuard& delivery) {
  std::lock_guard<std::mutex> lock(mutex_);
  delivery.previous = nullptr;
  delivery.next = first_;
  if (first_ != nullptr) {
    first_->previous = &delivery;
  }
  first_ = &delivery;
  delivery.listed = true;
}

void DeliveriesInFlight::Remove(DeliveryGuard& delivery) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!delivery.listed) {
    return;  // Marked gone, and unlisted, at teardown.
  }
  (delivery.previous != nullptr ? delivery.previous->next : first_) = delivery.next;
  if (delivery.next != nullptr) {
    delivery.next->previous = delivery.previous;
  }
  delivery.listed = false;
}

void DeliveriesInFlight::MarkAllGone() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (DeliveryGuard* delivery = first_; delivery != nullptr;) {
    DeliveryGuard* const next = delivery->next;
    {
      std::lock_guard<std::mutex> delivery_lock(delivery->mutex);
      delivery->environment_gone = true;
    }
    delivery->listed = false;
    delivery = next;
  }
  first_ = nullptr;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
