/*
 * Checks that ItemAt takes signed 32-bit and 64-bit indexes, returns a reference that can be
 * written through and, in builds with assertions, ends the process on an index outside the vector.
 */
#include "base/checked.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varnel {
namespace {

TEST(ItemAt, ReadsAndWritesTheItemAtASignedIndex) {
  std::vector<int> items = {10, 20, 30};
  EXPECT_EQ(ItemAt(items, int32_t{2}), 30);
  ItemAt(items, int64_t{0}) = 5;
  EXPECT_EQ(items[0], 5);
}

#ifdef VARNEL_ASSERTIONS
TEST(ItemAtDeathTest, AnIndexOutOfRangeStopsNamingTheCondition) {
  std::vector<int> items = {10, 20, 30};
  EXPECT_DEATH(static_cast<void>(ItemAt(items, 3)), "assertion failed: .*size\\(\\)");
  EXPECT_DEATH(static_cast<void>(ItemAt(items, -1)), "assertion failed: I >= 0");
}
#endif

}  // namespace
}  // namespace varnel
