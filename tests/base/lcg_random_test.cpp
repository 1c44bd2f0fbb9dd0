/*
 * Pins the output of a linear congruential generator and of the demo point cloud, which
 * GenerateDemoCloud hands out point by point through a callback. The cloud is checked by sample
 * points, coordinate ranges and repeated positions, the generator by its seed after single steps.
 */
#include "base/lcg_random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace varnel {
namespace {

struct Point {
  double x, y, z;
};

std::vector<Point> DemoCloud() {
  std::vector<Point> cloud;
  GenerateDemoCloud([&](double x, double y, double z) { cloud.push_back({x, y, z}); });
  return cloud;
}

TEST(DemoCloud, KnownPoints) {
  const auto cloud = DemoCloud();
  ASSERT_EQ(cloud.size(), 1000u);
  struct Case {
    size_t number;  // 1-based
    double x, y, z;
  };
  const Case cases[] = {{1, 192, 86, 20}, {2, 276, 190, 87}, {1000, 430, 194, 238}};
  for (const Case& c : cases) {
    const Point& p = cloud[c.number - 1];
    EXPECT_EQ(p.x, c.x) << c.number;
    EXPECT_EQ(p.y, c.y) << c.number;
    EXPECT_EQ(p.z, c.z) << c.number;
  }
}

TEST(DemoCloud, RangesAndRepeatedPositions) {
  const auto cloud = DemoCloud();
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, minZ = 1e9, maxZ = -1e9;
  std::map<std::pair<double, double>, std::vector<int>> at;
  for (size_t i = 0; i < cloud.size(); ++i) {
    const Point& p = cloud[i];
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
    // Numbers are stored from 1 in rising order, so each list is already sorted.
    at[{p.x, p.y}].push_back(static_cast<int>(i + 1));
  }
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 499);
  EXPECT_EQ(minY, 0);
  EXPECT_EQ(maxY, 299);
  EXPECT_GE(minZ, 0);
  EXPECT_LE(maxZ, 254);
  std::vector<std::vector<int>> repeated;
  for (const auto& [position, numbers] : at) {
    if (numbers.size() > 1) repeated.push_back(numbers);
  }
  // The map orders by position; sorting by first number makes the list comparable with the
  // expected pairs. Exactly four positions occur twice.
  std::sort(repeated.begin(), repeated.end());
  const std::vector<std::vector<int>> expected{{164, 897}, {591, 861}, {757, 871}, {847, 856}};
  EXPECT_EQ(repeated, expected);
}

TEST(LcgRandom, StepAndRange) {
  TLcgRandom rng(0);
  // A range of 0 returns 0 but still advances the seed.
  EXPECT_EQ(rng.Random(0), 0u);
  EXPECT_EQ(rng.Seed(), 1u);  // 0 * 134775813 + 1
  rng.SetSeed(0xFFFFFFFFu);
  // Wraps modulo 2^32: (2^32 - 1) * 134775813 + 1 = -134775812 mod 2^32.
  EXPECT_EQ(rng.Random(1), 0u);
  EXPECT_EQ(rng.Seed(), 0u - 134775812u);
  TLcgRandom a(kDemoSeed);
  // Results must stay below the range given.
  for (int i = 0; i < 10000; ++i) ASSERT_LT(a.Random(7), 7u);
}

}  // namespace
}  // namespace varnel
