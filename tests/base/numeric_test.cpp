/*
 * Table-driven tests for rounding, saturating conversion and capacity growth, checked mostly at
 * the edges: ties, NaN, infinities and the limits of the target type. Each table row goes through
 * the function under test and is compared exactly, with the input or a label printed on failure.
 * The tests share only the constants below, so they can run in any order.
 */
#include "base/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double x, rounded;
  };
  // 3.3 * 5 comes out as exactly 16.5 in double arithmetic, so it is a tie and goes to the even
  // 16, while 16.5000001 lies past the tie and gives 17.
  const Case cases[] = {
      {2.5, 2},   {3.5, 4}, {16.5, 16}, {0.5, 0},   {1.5, 2},         {-2.5, -2},
      {-3.5, -4}, {2.4, 2}, {2.6, 3},   {-2.6, -3}, {16.5000001, 17}, {3.3 * 5, 16},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.rounded) << c.x;
  // NaN compares unequal to itself, so it can't be a row of the table.
  EXPECT_TRUE(std::isnan(RoundHalfEven(kNaN)));
}

TEST(Conversions, SaturateInsteadOfUndefinedBehaviour) {
  struct Case {
    double x;
    int32_t rounded, truncated;
  };
  // Near the limits the two columns reach the same value differently: 2147483647.5 truncates to
  // kMax32 but rounds to 2147483648, which has to saturate. NaN maps to the minimum, not to 0.
  const Case cases[] = {
      {kNaN, kMin32, kMin32},
      {kInf, kMax32, kMax32},
      {-kInf, kMin32, kMin32},
      {1e300, kMax32, kMax32},
      {-1e300, kMin32, kMin32},
      {2147483647.4, kMax32, kMax32},
      {2147483647.5, kMax32, kMax32},
      {2147483648.0, kMax32, kMax32},
      {-2147483648.4, kMin32, kMin32},
      {-2147483648.6, kMin32, kMin32},
      {2.5, 2, 2},
      {-2.5, -2, -2},
      {-1.9, -2, -1},
      {2.9, 3, 2},
      {-0.4, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInt32(c.x), c.rounded) << c.x;
    EXPECT_EQ(TruncToInt32(c.x), c.truncated) << c.x;
  }
  // 2^63 is about 9.22e18, so 9.3e18 is just out of range.
  EXPECT_EQ(SaturatingCast<int64_t>(9.3e18), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(SaturatingCast<int64_t>(-9.3e18), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(SaturatingCast<int64_t>(kNaN), std::numeric_limits<int64_t>::min());
  // Beyond 32 bits but below 2^53 in magnitude, so the double is exact and must come through
  // unchanged.
  EXPECT_EQ(SaturatingCast<int64_t>(-4.0e15), -4000000000000000LL);
  EXPECT_EQ(SaturatingCast<uint8_t>(300.0), 255);
  EXPECT_EQ(SaturatingCast<uint8_t>(-1.0), 0);
}

TEST(Conversions, SaturateToInt32) {
  // The low 32 bits of 2^40 are zero, so plain narrowing would give 0 here.
  EXPECT_EQ(SaturateToInt32(int64_t{1} << 40), kMax32);
  EXPECT_EQ(SaturateToInt32(-(int64_t{1} << 40)), kMin32);
  EXPECT_EQ(SaturateToInt32(int64_t{kMax32}), kMax32);
  EXPECT_EQ(SaturateToInt32(int64_t{kMin32}), kMin32);
  EXPECT_EQ(SaturateToInt32(-7), -7);
}

TEST(GrowCapacity, Table) {
  struct Case {
    const char* what;
    int32_t needed, capacity;
    double factor;
    int32_t maxStep, minStep;
    bool grows;
    int32_t newCapacity;
  };
  // The step is needed * factor, rounded half to even, held between minStep and maxStep and added
  // to needed, not to capacity: 12 needed with capacity 11 gives 12 + 12 = 24. With 5 and factor
  // 0.5 the step 2.5 becomes 2, giving 7. Where the bounds conflict minStep wins: 5 + 4 = 9.
  const Case cases[] = {
      {"needed 0", 0, 0, 1.0, 100000, 10, false, 0},
      {"needed 0, capacity kept", 0, 7, 1.0, 100000, 10, false, 7},
      {"needed = capacity", 5, 5, 1.0, 100000, 10, false, 5},
      {"needed below capacity", 4, 10, 1.0, 100000, 10, false, 10},
      {"negative needed", -3, 0, 1.0, 100000, 10, false, 0},
      {"first point", 1, 0, 1.0, 10000, 10, true, 11},
      {"12th point", 12, 11, 1.0, 10000, 10, true, 24},
      {"25th point", 25, 24, 1.0, 10000, 10, true, 50},
      {"51st point", 51, 50, 1.0, 10000, 10, true, 102},
      {"step clamped to maxStep", 20000, 0, 1.0, 10000, 10, true, 30000},
      {"step raised to minStep", 3, 0, 0.5, 100, 10, true, 13},
      {"half step rounds to even", 5, 0, 0.5, 100, 1, true, 7},
      {"minStep raised to 1, maxStep to minStep", 5, 0, 0.0, -5, 0, true, 6},
      {"maxStep below minStep", 5, 0, 1.0, 2, 4, true, 9},
      {"NaN factor takes minStep", 50, 0, std::numeric_limits<double>::quiet_NaN(), 100, 10, true,
       60},
      {"infinite factor takes maxStep", 50, 0, std::numeric_limits<double>::infinity(), 100, 10,
       true, 150},
      {"negative factor takes minStep", 50, 0, -3.0, 100, 10, true, 60},
      {"sum saturates", kMax32 - 5, 0, 1.0, 100000, 10, true, kMax32},
      {"huge factor saturates", 1000000, 0, 1e300, kMax32, 10, true, kMax32},
  };
  for (const Case& c : cases) {
    // No row expects -99, so the check also proves that the output is written when nothing grows;
    // it then equals the old capacity.
    int32_t newCapacity = -99;
    EXPECT_EQ(GrowCapacity(c.needed, c.capacity, newCapacity, c.factor, c.maxStep, c.minStep),
              c.grows)
        << c.what;
    EXPECT_EQ(newCapacity, c.newCapacity) << c.what;
  }
}

}  // namespace
}  // namespace varnel
