#include "platform/scoped_resource.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform {
namespace {

// Handles are small numbers, 0 owns nothing; every free lands in the log the traits point at.
struct LoggedTraits {
  static int InvalidValue() { return 0; }
  void Free(int value) const { freed->push_back(value); }
  std::vector<int>* freed;
};
using Logged = ScopedResource<int, LoggedTraits>;

TEST(ScopedResourceTest, FreesWhatItOwnsExactlyOnce) {
  std::vector<int> freed;
  {
    Logged first(1, {&freed});
    Logged nothing(LoggedTraits{&freed});
    Logged moved(std::move(first));
    EXPECT_FALSE(first.is_valid());
    EXPECT_EQ(moved.get(), 1);
    Logged assigned(2, {&freed});
    assigned = std::move(moved);  // 2 goes now, 1 once `assigned` ends
    EXPECT_EQ(freed, std::vector<int>({2}));
    assigned.reset(3);
    EXPECT_EQ(freed, std::vector<int>({2, 1}));
  }
  EXPECT_EQ(freed, std::vector<int>({2, 1, 3}));
}

TEST(ScopedResourceTest, ReleaseHandsOverAndReceiveTakesAnOutParameter) {
  std::vector<int> freed;
  {
    Logged owner(4, {&freed});
    EXPECT_EQ(owner.release(), 4);
    EXPECT_FALSE(owner.is_valid());
    owner.reset(5);
    *owner.receive() = 6;  // what the out-parameter held before is freed first
    EXPECT_EQ(freed, std::vector<int>({5}));
    EXPECT_EQ(owner.get(), 6);
  }
  EXPECT_EQ(freed, std::vector<int>({5, 6}));
}

// A record handle without == says itself what is owned.
struct Pair {
  int lower;
  int upper;
};
struct PairTraits {
  static Pair InvalidValue() { return {-1, -1}; }
  static bool IsValid(const Pair& pair) { return pair.lower != -1 && pair.upper != -1; }
  void Free(Pair pair) const { freed->push_back(pair.lower); }
  std::vector<int>* freed;
};

TEST(ScopedResourceTest, RecordHandlesUseTheirTraitsValidity) {
  std::vector<int> freed;
  {
    ScopedResource<Pair, PairTraits> owned(Pair{0, 0}, {&freed});
    ScopedResource<Pair, PairTraits> invalid(PairTraits{&freed});
    EXPECT_TRUE(owned.is_valid());
    EXPECT_FALSE(invalid.is_valid());
  }
  EXPECT_EQ(freed, std::vector<int>({0}));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
