// Inputs at the edge of double arithmetic: seed edges whose squared distances
// round to ties, boxes whose scale the front's arithmetic cannot carry, and
// cells narrower than the coordinates' last place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/lcg_random.hpp"
#include "check/triangulation_checker.hpp"
#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

using test::TPoint3;

void ExpectSound(TTriangle& t, const std::string& what) {
  ASSERT_TRUE(test::RunDefault(t)) << what;
  const check::TCheckReport report = check::CheckTriangulation(t);
  EXPECT_TRUE(report.Ok()) << what << "\n" << test::DescribeCounts(report);
  EXPECT_EQ(report.EmptyCircleViolations, 0) << what;
  EXPECT_GT(report.Triangles, 0) << what;
}

struct TSeedCase {
  const char* Name;
  std::vector<TPoint3> Points;
  int32_t A;
  int32_t B;
};

class ExactSeed : public ::testing::TestWithParam<TSeedCase> {};

// The seed joins point 1 to its truly nearest neighbour, and the whole run
// then uses every point.
TEST_P(ExactSeed, JoinsTheTrulyNearestPoint) {
  const TSeedCase& c = GetParam();
  TTriangle t;
  test::LoadPoints(t, c.Points);
  int32_t a = 0, b = 0;
  ASSERT_TRUE(t.FindSeedEdge(a, b));
  EXPECT_EQ(a, c.A);
  EXPECT_EQ(b, c.B);
  ExpectSound(t, c.Name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactSeed,
    ::testing::Values(
        // (1e17 - 1)^2 and (1e17)^2 round to the same double.
        TSeedCase{"FarPointTiesInDouble", {{1e17, 0, 0}, {0, 0, 0}, {0, 15, 0}, {1, 0, 0}}, 4, 1},
        TSeedCase{
            "TinyOffsetTiesInDouble", {{10, 0, 0}, {0, 0, 0}, {0, 15, 0}, {0x1p-767, 0, 0}}, 4, 1},
        // The squared distance to point 3 underflows to 0: it is still a
        // different place, and the nearest.
        TSeedCase{
            "UnderflowingDistance", {{0, 0, 0}, {10, 0, 0}, {0x1p-600, 0, 0}, {0, 1, 0}}, 1, 3},
        // 1 + 2^-54 rounds to 1: point 3 is nearer than point 2 by 2^-54.
        TSeedCase{
            "RoundedSumOfSquares", {{0, 0, 0}, {1, 0x1p-27, 0}, {1, 0, 0}, {0, -5, 0}}, 1, 3}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

// Integer coordinates below 2^53 make the differences exact while their
// squares round; 128-bit integers give the exact nearest point.
TEST(ExactSeed, MatchesExactNearestOnRoundedDistances) {
  TLcgRandom rng(4242);
  for (int trial = 0; trial < 300; ++trial) {
    const double base = std::ldexp(1.0, 30 + trial % 22);
    std::vector<TPoint3> points{{0, 0, 0}};
    for (int k = 0; k < 12; ++k) {
      // Near-ties: every point lies within a few units of one circle.
      const double x = base + static_cast<double>(rng.Random(8));
      const double y = static_cast<double>(rng.Random(8)) * (k % 2 == 0 ? 1 : -1);
      points.push_back({k % 3 == 0 ? -x : x, y, 0});
    }
    points.push_back({1, base, 0});  // off the axis, so no run is collinear
    int32_t expected = 0;
    unsigned __int128 best = 0;
    for (size_t j = 1; j < points.size(); ++j) {
      const auto dx = static_cast<__int128>(points[j].X);
      const auto dy = static_cast<__int128>(points[j].Y);
      const auto d = static_cast<unsigned __int128>(dx * dx + dy * dy);
      if (expected == 0 || d < best) {
        best = d;
        expected = static_cast<int32_t>(j + 1);
      }
    }
    TTriangle t;
    test::LoadPoints(t, points);
    int32_t a = 0, b = 0;
    ASSERT_TRUE(t.FindSeedEdge(a, b));
    EXPECT_TRUE((a == 1 && b == expected) || (a == expected && b == 1))
        << "trial " << trial << ": seed " << a << "-" << b << ", nearest " << expected;
  }
}

struct TBoxCase {
  const char* Name;
  std::vector<TPoint3> Points;
  bool Accepted;
};

std::vector<TPoint3> Lattice(double x0, double y0, double dx, double dy, int n) {
  std::vector<TPoint3> points;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      points.push_back({x0 + i * dx + (j % 3) * dx * 0.25, y0 + j * dy + (i % 2) * dy * 0.5, 0});
    }
  }
  return points;
}

std::vector<TPoint3> With(std::vector<TPoint3> points, TPoint3 extra) {
  points.push_back(extra);
  return points;
}

class BoxRange : public ::testing::TestWithParam<TBoxCase> {};

// A box the front cannot rank apexes in is refused before any edge is made;
// every box inside the range triangulates soundly.
TEST_P(BoxRange, RefusesOrTriangulatesSoundly) {
  const TBoxCase& c = GetParam();
  TTriangle t;
  test::LoadPoints(t, c.Points);
  if (c.Accepted) {
    ExpectSound(t, c.Name);
    return;
  }
  EXPECT_FALSE(test::RunDefault(t));
  EXPECT_EQ(t.EdgeCount(), 0);
  EXPECT_EQ(t.CellCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxRange,
    ::testing::Values(
        // The shape the fuzzer found: a small cluster and one far point.
        TBoxCase{"FarPointAt6e303", With(Lattice(0, 0, 7, 5, 8), {-6.075579903142711e303, 0, 0}),
                 false},
        TBoxCase{"FarPointAt1e101", With(Lattice(0, 0, 7, 5, 8), {0, 1e101, 0}), false},
        TBoxCase{"ClusterAt1e120", Lattice(1e120, 1e120, 1e105, 1e105, 6), false},
        TBoxCase{"NarrowerThanMinExtent", Lattice(0, 0, 1e-102, 1, 6), false},
        TBoxCase{"LowerThanMinExtent", Lattice(0, 0, 1, 1e-102, 6), false},
        TBoxCase{"Coordinates1e100",
                 {{-1e100, -1e100, 0}, {1e100, -1e100, 0}, {0, 1e100, 0}, {3, 7, 0}},
                 true},
        TBoxCase{"ClusterAndFarPointAt1e100", With(Lattice(0, 0, 7, 5, 8), {-1e100, 0, 0}), true},
        TBoxCase{"ExtentsNearMinimum", Lattice(0, 0, 2e-101, 2e-101, 6), true},
        TBoxCase{"MillionWideMillionthHigh", Lattice(0, 0, 1e5, 1e-7, 11), true},
        TBoxCase{"Coordinates1e15", Lattice(1e15, -1e15, 1, 1, 12), true},
        TBoxCase{"SpreadOver1e15", Lattice(-1e15, -1e15, 2e14, 2e14, 11), true}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

// x spans 63 units in the last place of 2^50, y a millionth: the area asks
// for thousands of columns, more than the coordinates can tell apart.
TEST(BoxRange, CellsStayWiderThanTheLastPlace) {
  const double base = 0x1p50;  // one unit in the last place is 0.25
  TLcgRandom rng(7);
  std::vector<TPoint3> points;
  for (int k = 0; k < 400; ++k) {
    const double x = base + 0.25 * static_cast<double>(rng.Random(64));
    const double y =
        1e-6 * static_cast<double>(rng.Random(1u << 20)) / static_cast<double>(1u << 20);
    points.push_back({x, y, 0});
  }
  points.push_back({base, 0, 0});
  points.push_back({base + 0.25 * 63, 1e-6, 0});
  TTriangle t;
  test::LoadPoints(t, points);
  ExpectSound(t, "thin cells");
  EXPECT_GE(t.CellWidth(), 16 * 0.25);
  EXPECT_GE(t.GridCols(), 1);
}

// Points far closer to each other than the box's scale (products of their
// differences underflow, or cancel to 0 in the float cross product) and
// circles through nearly collinear points: the exact fallbacks must still
// find the Delaunay apex.
TEST(BoxRange, TinyDifferencesInsideAnOrdinaryBox) {
  const std::vector<std::vector<TPoint3>> sets{
      {{0, 0, 0},
       {1e-300, 0, 0},
       {0, 1e-300, 0},
       {1e-300, 1e-300, 0},
       {3e-300, 2e-300, 0},
       {1, 0, 0},
       {1, 1, 0},
       {0, 1, 0},
       {0.5, 1e-310, 0},
       {0x1p-1074, 0.5, 0}},
      // The float cross product of the last point against 3 1 -> 0 0 is 0;
      // it sees that edge under 72 degrees, wider than 3 -2 does.
      {{0, 1, 0}, {3, 1, 0}, {3, -2, 0}, {0, 0, 0}, {0, -1e-17, 0}},
      {{0, 1, 0},
       {3, 1, 0},
       {3, -2, 0},
       {0, 0, 0},
       {1.5592426415193296e-307, -3.2889543355807133e-77, 0}},
      // The last three lie on one line but for rounding; the circle through
      // them is known only to a few digits, and it holds the first point.
      {{1.5, 0, 0},
       {0, 0.007, 0},
       {0.022, 0.012, 0},
       {-0.068, 0.07200000000000001, 0},
       {-0.07100000000000001, 0.074, 0},
       {-0.074, 0.076, 0}},
  };
  for (size_t i = 0; i < sets.size(); ++i) {
    for (const int32_t perCell : {20, 1}) {
      TTriangle t;
      test::LoadPoints(t, sets[i]);
      static_cast<void>(t.SetParams(perCell, 1, false, true, true));
      int32_t crossings = 0;
      ASSERT_TRUE(t.Triangulate(crossings, nullptr));
      const check::TCheckReport report = check::CheckTriangulation(t);
      EXPECT_TRUE(report.Ok()) << "set " << i << ", per cell " << perCell << "\n"
                               << test::DescribeCounts(report);
    }
  }
}

// A lattice scaled by a rounded third: the points of x + y = 31 are collinear
// but for rounding, their criteria are clamped alike, and (27,4), (16,15),
// (15,16), (4,27) lie on one circle exactly. The edge (16,15)->(27,4) has its
// best apex (15,16) refused by the diagonal of the cocircular four already
// made; the apex taken instead must still be the exactly widest free one.
TEST(BoxRange, RefusedBestOnANearlyCollinearRun) {
  constexpr double kThird = 0.3333333333333333;
  const int lattice[][2] = {{7, 0},   {0, 4},  {27, 4}, {18, 13}, {16, 15},
                            {15, 16}, {6, 25}, {4, 27}, {-5, 36}};
  std::vector<TPoint3> points;
  for (const auto& p : lattice) points.push_back({p[0] * kThird, p[1] * kThird, 0});
  for (const int32_t perCell : {1, 2, 20}) {
    TTriangle t;
    test::LoadPoints(t, points);
    static_cast<void>(t.SetParams(perCell, 1, false, true, true));
    int32_t crossings = 0;
    ASSERT_TRUE(t.Triangulate(crossings, nullptr));
    const check::TCheckReport report = check::CheckTriangulation(t);
    EXPECT_TRUE(report.Ok()) << "per cell " << perCell << "\n" << test::DescribeCounts(report);
  }
}

}  // namespace
}  // namespace varnel
