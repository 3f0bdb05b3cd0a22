#include "native-src/Shared/src/deliveries_in_flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

// Deliveries leave in every kind of order (front, middle, end of the list); teardown marks
// exactly those still in flight, and one that finishes after teardown leaves without harm.
TEST(DeliveriesInFlight, MarksExactlyThoseStillInFlight) {
  std::mt19937 random(7);
  for (int run = 0; run < 200; ++run) {
    DeliveriesInFlight in_flight;
    {
      std::array<DeliveryGuard, 8> guards;
      for (DeliveryGuard& guard : guards) in_flight.Add(guard);
      std::array<size_t, guards.size()> order;
      std::iota(order.begin(), order.end(), 0);
      std::shuffle(order.begin(), order.end(), random);
      const size_t finished = run % (guards.size() + 1);
      for (size_t i = 0; i < finished; ++i) in_flight.Remove(guards[order[i]]);

      in_flight.MarkAllGone();
      for (size_t i = 0; i < guards.size(); ++i) {
        const bool was_finished =
            std::find(order.begin(), order.begin() + finished, i) != order.begin() + finished;
        ASSERT_EQ(guards[i].environment_gone, !was_finished) << "run " << run << ", guard " << i;
      }
      for (DeliveryGuard& guard : guards) in_flight.Remove(guard);
    }

    // The guards are gone: a second teardown must not reach them (a sanitizer build reports it)
    // and marks only what is in flight then.
    DeliveryGuard late;
    in_flight.Add(late);
    in_flight.MarkAllGone();
    ASSERT_TRUE(late.environment_gone);
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
