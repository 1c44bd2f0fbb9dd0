// The edge store: pair keys, reverse and repeated edges, registration in the
// edge cells, the near-edge query and the two exclusion steps.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/geometry.hpp"
#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

// Points 1..n on a line of slope 1/3 (never axis-parallel), plus corners so
// that every grid build succeeds.
void LoadNumberedPoints(TTriangle& t, int n) {
  for (int i = 1; i <= n; ++i) static_cast<void>(t.AddPoint(i, i / 3.0 + (i % 2), 0));
}

TEST(EdgeStore, PairKeyIsUnordered) {
  EXPECT_EQ(EdgeKey(3, 7), (int64_t{7} << 32) + 3);
  EXPECT_EQ(EdgeKey(7, 3), EdgeKey(3, 7));
}

TEST(EdgeStore, AddEdgeRefusesBadEndsAndClosesOrRepeatsStoredPairs) {
  TTriangle t;
  LoadNumberedPoints(t, 10);
  EXPECT_FALSE(t.AddEdge(5, 5, 0, 0));
  EXPECT_FALSE(t.AddEdge(0, 3, 0, 0));
  EXPECT_FALSE(t.AddEdge(3, 11, 0, 0));
  EXPECT_FALSE(t.AddEdge(-1, 3, 0, 0));
  EXPECT_EQ(t.EdgeCount(), 0);

  EXPECT_TRUE(t.AddEdge(3, 7, 4, 0));
  EXPECT_TRUE(t.EdgesChanged());
  ASSERT_EQ(t.EdgeCount(), 1);
  EXPECT_EQ(t.EdgeCapacity(), 11);
  EXPECT_EQ(t.Edge(1).RightApex, 4);
  EXPECT_EQ(t.Edge(1).Used, 1);
  EXPECT_EQ(t.Edge(1).LeftApex, 0);

  // The reverse closes the stored edge: its left triangle exists.
  EXPECT_FALSE(t.AddEdge(7, 3, 9, 0));
  EXPECT_EQ(t.EdgeCount(), 1);
  EXPECT_EQ(t.Edge(1).Done, 1);
  EXPECT_EQ(t.Edge(1).LeftApex, kApexReverseMade);
  EXPECT_EQ(t.Edge(1).TwinApex, 9);
  // The same direction again replaces the right apex.
  EXPECT_FALSE(t.AddEdge(3, 7, 8, 0));
  EXPECT_EQ(t.Edge(1).RightApex, 8);
  EXPECT_EQ(t.EdgeCount(), 1);
}

TEST(EdgeStore, StoreGrowsPastItsReserve) {
  TTriangle t;
  LoadNumberedPoints(t, 40);
  EXPECT_TRUE(t.ReserveEdges(3));
  EXPECT_FALSE(t.ReserveEdges(2));
  EXPECT_EQ(t.EdgeCapacity(), 3);
  for (int i = 1; i < 40; ++i) EXPECT_TRUE(t.AddEdge(i, i + 1, 0, 0));
  EXPECT_EQ(t.EdgeCount(), 39);
  EXPECT_GE(t.EdgeCapacity(), 39);
  for (int i = 1; i < 40; ++i) {
    EXPECT_EQ(t.Edge(i).FromPoint, i);
    EXPECT_FALSE(t.AddEdge(i + 1, i, 0, 0));  // every pair is still found
  }
}

// A Delaunay run leaves edges with triangles on both sides out of its pair
// map; any later use of the map must find every record again, in either
// direction, whether a run stopped early or ran to the end.
TEST(EdgeStore, EveryPairIsFoundAgainAfterARun) {
  for (const bool stop : {false, true}) {
    TTriangle t;
    test::LoadPoints(t, test::UniformCloud(3000, 5));
    test::TRecordingProgress progress;
    progress.Stop = stop;  // at the first checkpoint, edge 100
    EXPECT_EQ(test::RunDefault(t, &progress), !stop);
    const int32_t count = t.EdgeCount();
    ASSERT_GE(count, stop ? 100 : 8000);
    for (int32_t e = 1; e <= count; ++e) {
      const TTriEdge edge = t.Edge(e);
      if (edge.FromPoint <= 0) continue;
      ASSERT_FALSE(e % 2 == 0 ? t.AddEdge(edge.FromPoint, edge.ToPoint, 0, 0)
                              : t.AddEdge(edge.ToPoint, edge.FromPoint, 0, 0))
          << "edge " << e << (stop ? " (stopped run)" : "");
    }
    EXPECT_EQ(t.EdgeCount(), count);
  }
}

// 2 x 2 cells over 0..2 x 0..2: cell side 1.
class EdgeCells : public ::testing::Test {
 protected:
  void SetUp() override {
    // Corners fix the box; 8 points give 2 x 2 cells with 2 points per cell.
    test::LoadPoints(t, {{0, 0, 0},
                         {2, 2, 0},
                         {0.5, 0.5, 0},
                         {1.5, 1.5, 0},
                         {0.2, 0.7, 0},
                         {1.7, 0.4, 0},
                         {0.3, 1.6, 0},
                         {1.6, 1.8, 0}});
    static_cast<void>(t.SetParams(3, 1, false, true, true));
    ASSERT_TRUE(t.BuildCellGrid());
    ASSERT_EQ(t.GridCols(), 2);
    ASSERT_EQ(t.GridRows(), 2);
  }
  std::vector<int32_t> CellsOf(int32_t edge) const {
    std::vector<int32_t> cells;
    for (int32_t n = 1; n <= t.EdgeCellCount(); ++n) {
      const TEdgeCell& c = t.EdgeCell(n);
      if (std::find(c.Items.begin(), c.Items.begin() + c.Count, edge) !=
          c.Items.begin() + c.Count) {
        cells.push_back(n);
      }
    }
    return cells;
  }
  TTriangle t;
};

TEST_F(EdgeCells, EdgeIsListedInEveryCellItTouches) {
  ASSERT_TRUE(t.AddEdgeAndRegister(3, 5, 0));  // both ends in cell 1
  EXPECT_EQ(CellsOf(1), (std::vector<int32_t>{1}));
  ASSERT_TRUE(t.AddEdgeAndRegister(1, 2, 0));  // through the centre (1, 1)
  EXPECT_EQ(CellsOf(2), (std::vector<int32_t>{1, 2, 3, 4}));
  ASSERT_TRUE(t.AddEdgeAndRegister(5, 6, 0));  // cell 1 to cell 2
  EXPECT_EQ(CellsOf(3), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(t.RegisterEdge(4));
  EXPECT_FALSE(t.RegisterEdge(0));
}

// After a whole run every cell lists, in creation order, exactly the edges
// that end in it or cross one of its sides (the rule, evaluated here apart):
// short edges of a uniform cloud, and edges across thousands of cells out to
// far points.
void ExpectEdgeCellsFollowTheRule(const std::vector<test::TPoint3>& points) {
  TTriangle t;
  test::LoadPoints(t, points);
  ASSERT_TRUE(test::RunDefault(t));
  std::vector<std::vector<int32_t>> expected(static_cast<size_t>(t.EdgeCellCount()) + 1);
  const TTriPointList& stored = t.GetPoints();
  for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
    const TTriEdge& edge = t.Edge(e);
    const TTriPoint& a = stored.Items[static_cast<size_t>(edge.FromPoint)];
    const TTriPoint& b = stored.Items[static_cast<size_t>(edge.ToPoint)];
    int32_t ca = 0, ra = 0, cb = 0, rb = 0;
    ASSERT_TRUE(t.CellOfXY(ca, ra, a.X, a.Y));
    ASSERT_TRUE(t.CellOfXY(cb, rb, b.X, b.Y));
    for (int32_t r = std::min(ra, rb); r <= std::max(ra, rb); ++r) {
      for (int32_t c = std::min(ca, cb); c <= std::max(ca, cb); ++c) {
        const double x0 = (c - 1) * t.CellWidth() + t.MinX(), x1 = c * t.CellWidth() + t.MinX();
        const double y0 = (r - 1) * t.CellHeight() + t.MinY(), y1 = r * t.CellHeight() + t.MinY();
        const TPointXY s1{a.X, a.Y}, s2{b.X, b.Y};
        const TPointXY p00{x0, y0}, p10{x1, y0}, p11{x1, y1}, p01{x0, y1};
        const bool ends = (c == ca && r == ra) || (c == cb && r == rb);
        if (ends || SegmentsCross(s1, s2, p00, p10) || SegmentsCross(s1, s2, p10, p11) ||
            SegmentsCross(s1, s2, p11, p01) || SegmentsCross(s1, s2, p01, p00)) {
          expected[static_cast<size_t>((r - 1) * t.GridCols() + c)].push_back(e);
        }
      }
    }
  }
  int64_t listed = 0;
  for (int32_t n = 1; n <= t.EdgeCellCount(); ++n) {
    const TEdgeCell& cell = t.EdgeCell(n);
    const std::vector<int32_t> items(cell.Items.begin(), cell.Items.begin() + cell.Count);
    EXPECT_EQ(items, expected[static_cast<size_t>(n)]) << "cell " << n;
    listed += cell.Count;
  }
  EXPECT_GT(listed, t.EdgeCount());
}

TEST(EdgeCellLists, MatchTheRuleAfterARun) {
  ExpectEdgeCellsFollowTheRule(test::UniformCloud(3000, 9));
  std::vector<test::TPoint3> outliers = test::UniformCloud(1000, 10, 100, 100);
  outliers.push_back({1e5, 3e4, 0});
  outliers.push_back({-4e4, 77, 0});
  outliers.push_back({60, -5e4, 0});
  ExpectEdgeCellsFollowTheRule(outliers);
}

TEST_F(EdgeCells, NearEdgeQueryIsCachedUntilAnEdgeIsAdded) {
  ASSERT_TRUE(t.AddEdgeAndRegister(3, 5, 0));
  ASSERT_TRUE(t.CollectEdgesNear(0.1, 0.1, 0.9, 0.9));
  EXPECT_EQ(t.NearEdges().Count(), 1);
  EXPECT_FALSE(t.EdgesChanged());
  ASSERT_TRUE(t.AddEdgeAndRegister(1, 3, 0));
  ASSERT_TRUE(t.CollectEdgesNear(0.2, 0.3, 0.4, 0.1));  // same cell: rebuilt after the add
  EXPECT_EQ(t.NearEdges().Count(), 2);
  ASSERT_TRUE(t.CollectEdgesNear(0.1, 0.1, 1.9, 1.9));  // all four cells
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  t.NearEdges().GetTags(c1, r1, c2, r2);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(c2, 2);
  EXPECT_EQ(r2, 2);
  EXPECT_FALSE(t.CollectEdgesNearPoints(0, 1));
  EXPECT_FALSE(t.CollectEdgesNearPoints(1, 9));
  EXPECT_EQ(t.NearEdges().Count(), 2);  // a refused query keeps the list
}

struct TNearCase {
  const char* Name;
  double PX, PY, AX, AY, BX, BY;
  bool Near;
};

class PointNear : public ::testing::TestWithParam<TNearCase> {};

TEST_P(PointNear, Tolerance) {
  const TNearCase& c = GetParam();
  EXPECT_EQ(PointNearSegment(c.PX, c.PY, c.AX, c.AY, c.BX, c.BY), c.Near);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointNear,
    ::testing::Values(TNearCase{"Middle", 5, 0, 0, 0, 10, 0, true},
                      TNearCase{"OffByTenthOfTolerance", 5, 1e-6, 0, 0, 10, 0, true},
                      TNearCase{"OffByTwiceTolerance", 5, 2e-5, 0, 0, 10, 0, false},
                      TNearCase{"BeyondEnd", 10 + 2e-5, 0, 0, 0, 10, 0, false},
                      TNearCase{"AtEnd", 10, 0, 0, 0, 10, 0, true},
                      TNearCase{"ZeroLength", 1, 1, 1, 1, 1, 1, false},
                      // Slope +1: two corners of the tolerance square lie on the line.
                      TNearCase{"SlopePlusOne", 1, 1, 0, 0, 2, 2, true},
                      TNearCase{"SlopeMinusOne", 1, 1, 0, 2, 2, 0, true},
                      TNearCase{"SlopePlusOneOff", 1, 1.1, 0, 0, 2, 2, false},
                      // Corner values near 1e-306: their products would underflow to zero.
                      TNearCase{"TinyHorizontal", 1e-150, 0, 0, 0, 2e-150, 0, true}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

TEST(EdgeStore, CoincidentFreePointsCountEveryPairMet) {
  TTriangle t;
  // Points 4, 9 and 12 share a place; the rest are spread out.
  for (int i = 1; i <= 14; ++i) {
    if (i == 4 || i == 9 || i == 12) {
      static_cast<void>(t.AddPoint(5, 5, 0));
    } else {
      static_cast<void>(t.AddPoint(i * 1.37, (i * i) % 11 * 0.9, 0));
    }
  }
  ASSERT_TRUE(t.BuildCellGrid());
  EXPECT_EQ(t.DuplicateCount(), 3);
  EXPECT_EQ(t.GetPoints().Items[4].Num, 0);
  EXPECT_EQ(t.GetPoints().Items[9].Num, 0);
  EXPECT_EQ(t.GetPoints().Items[12].Num, 12);
}

TEST(EdgeStore, InterleavedGroupsInOneCellKeepTheLastOfEach) {
  TTriangle t;
  // Two places one above the other (same x), their points interleaved in
  // the input: 3, 5 and 7 at (5, 5), 4, 6 and 8 at (5, 6).
  const int group[] = {0, 0, 1, 2, 1, 2, 1, 2, 0, 0};
  for (int i = 1; i <= 10; ++i) {
    if (group[i - 1] == 1) {
      static_cast<void>(t.AddPoint(5, 5, 0));
    } else if (group[i - 1] == 2) {
      static_cast<void>(t.AddPoint(5, 6, 0));
    } else {
      static_cast<void>(t.AddPoint(i * 1.37, (i * i) % 11 * 0.9, 0));
    }
  }
  ASSERT_TRUE(t.BuildCellGrid());
  EXPECT_EQ(t.DuplicateCount(), 3 + 3);
  for (int i = 1; i <= 10; ++i) {
    const bool last = i == 7 || i == 8;
    const bool grouped = group[i - 1] != 0;
    EXPECT_EQ(t.GetPoints().Items[static_cast<size_t>(i)].Num > 0, !grouped || last)
        << "point " << i;
  }
}

TEST(EdgeStore, ManyCoincidentPointsKeepTheLastAndCountPairs) {
  TTriangle t;
  const int n = 1000;  // half a million pairs, all in one cell
  for (int i = 0; i < n; ++i) static_cast<void>(t.AddPoint(1, 1, 0));
  static_cast<void>(t.AddPoint(0, 0, 0));
  static_cast<void>(t.AddPoint(2, 3, 0));
  ASSERT_TRUE(t.BuildCellGrid());
  EXPECT_EQ(t.DuplicateCount(), n * (n - 1) / 2);
  int usable = 0;
  for (int i = 1; i <= t.GetPoints().Count; ++i)
    usable += t.GetPoints().Items[static_cast<size_t>(i)].Num > 0;
  EXPECT_EQ(usable, 3);
  EXPECT_GT(t.GetPoints().Items[n].Num, 0);
}

TEST(EdgeStore, PointsOnStoredEdgesAreExcluded) {
  TTriangle t;
  test::LoadPoints(t, {{0, 0, 0}, {10, 10, 0}, {5, 5, 0}, {2, 8, 0}, {10, 0, 0}});
  int32_t count = -1;
  EXPECT_FALSE(t.RemovePointsOnEdges(count));  // no edges yet
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(t.BuildCellGrid());
  EXPECT_EQ(t.OnEdgeCount(), 0);
  ASSERT_TRUE(t.AddEdgeAndRegister(1, 2, 0));
  ASSERT_TRUE(t.RemovePointsOnEdges(count));
  // Point 3 lies on 1-2 (slope +1); the ends themselves lie on it too.
  EXPECT_EQ(t.GetPoints().Items[3].Num, 0);
  EXPECT_EQ(t.GetPoints().Items[4].Num, 4);
  EXPECT_EQ(t.GetPoints().Items[5].Num, 5);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(t.OnEdgePoints().Count(), 3);
}

}  // namespace
}  // namespace varnel
