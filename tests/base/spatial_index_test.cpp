#include "base/spatial_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/lcg_random.hpp"
#include "base/robust_predicates.hpp"

namespace varnel {
namespace {

std::vector<int32_t> ToVector(const TIntCont& List) {
  return {List.Items(), List.Items() + List.Count()};
}

void Fill(TSpatInd& index, const std::vector<TPointXY>& pts) {
  index.Clear();
  for (size_t i = 0; i < pts.size(); ++i) {
    ASSERT_TRUE(index.AddPoint(pts[i], static_cast<int32_t>(i) + 1, 1));
  }
}

TEST(SpatialIndex, SizesThousandPointsInSquareToElevenByEleven) {
  // Box exactly 100 x 100: K = 100, side 10, 11 x 11 cells, no refinement.
  std::vector<TPointXY> pts = {{0, 0}, {100, 100}};
  TLcgRandom rng(7);
  while (pts.size() < 1000) pts.push_back({rng.Random(10001) / 100.0, rng.Random(10001) / 100.0});
  TSpatInd index;
  Fill(index, pts);
  ASSERT_TRUE(index.Build(10, true));
  EXPECT_EQ(index.Cols(), 11);
  EXPECT_EQ(index.Rows(), 11);
  EXPECT_EQ(index.CellCount(), 121);
  EXPECT_EQ(index.CellWidth(), 100.0 / 11);
  EXPECT_EQ(index.CellHeight(), 100.0 / 11);
  // Grid only: coordinates and ids dropped, every id kept in the cells.
  EXPECT_EQ(index.Points().Count(), 0);
  EXPECT_EQ(index.IdCount(), 0);
  EXPECT_EQ(index.KeyCount(), 0);
  int32_t total = 0;
  for (int32_t c = 1; c <= index.CellCount(); ++c) total += index.CellFill(c);
  EXPECT_EQ(total, 1000);
}

TEST(SpatialIndex, BuildWithKeysKeepsPointsAndFindsPositions) {
  TSpatInd index;
  index.Clear();
  ASSERT_TRUE(index.AddPoint({0, 0}, 5, 1));
  ASSERT_TRUE(index.AddPoint({3, 4}, 6, 2));
  ASSERT_TRUE(index.AddPoint({1, 1}, 5, 1));  // duplicate pair: first position wins
  ASSERT_TRUE(index.Build(10, false));
  EXPECT_EQ(index.Points().Count(), 3);
  EXPECT_EQ(index.IdCount(), 0);
  int32_t pos = 0;
  ASSERT_TRUE(index.FindPosition(5, 1, pos));
  EXPECT_EQ(pos, 1);
  ASSERT_TRUE(index.FindPosition(6, 2, pos));
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(index.FindPosition(6, 1, pos));
  // The points outlive the ids: a new grid over them holds id 0.
  ASSERT_TRUE(index.BuildGrid(2, 2));
  TIntCont l1, l2;
  ASSERT_TRUE(index.QueryRing(0, 0, 3, 4, 0, l1, l2));
  EXPECT_EQ(ToVector(l1), (std::vector<int32_t>{0, 0, 0}));
}

TEST(SpatialIndex, FlatOrNonFiniteBoxFailsAndLeavesNoGrid) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<TPointXY>> cases = {
      {{2, 0}, {2, 5}, {2, 9}},                 // vertical line
      {{0, 3}, {4, 3}, {9, 3}},                 // horizontal line
      {{1, 1}, {1, 1}, {1, 1}},                 // one place
      {{0, 0}, {inf, 5}, {3, 3}},               // infinite coordinate
      {{nan, 0}, {1, 5}, {3, 3}},               // NaN box from point 1
      {{-1.5e308, 0}, {1.5e308, 1}, {0, 0.5}},  // finite box, overflowing width
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    TSpatInd index;
    Fill(index, cases[k]);
    EXPECT_FALSE(index.Build(10, true));
    EXPECT_EQ(index.CellCount(), 0);
    EXPECT_EQ(index.Points().Count(), 3);  // a failed build drops nothing
    TIntCont l1, l2;
    l1.Add(42);
    EXPECT_FALSE(index.QueryRing(0, 0, 1, 1, 1, l1, l2));
    EXPECT_EQ(ToVector(l1), std::vector<int32_t>{42});
  }
}

TEST(SpatialIndex, CellOfClampsToBorderCells) {
  TSpatInd index;
  Fill(index, {{0, 0}, {10, 20}});
  ASSERT_TRUE(index.BuildGrid(5, 4));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, y;
    int32_t col, row;
  };
  const Case cases[] = {
      {10, 20, 5, 4},                        // upper right corner: last column and row
      {-3, -1, 1, 1},                        // left of and below the box
      {0, 0, 1, 1},     {1.999, 5.0, 1, 2},  // on a row boundary: the upper row
      {4, 19.99, 3, 4}, {1e300, -1e300, 5, 1}, {inf, nan, 5, 1},  // NaN: first row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    int32_t col = -1, row = -1, cell = -1;
    ASSERT_TRUE(index.CellOf(c.x, c.y, col, row, cell));
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(cell, c.col + (c.row - 1) * 5);
  }
  index.ClearGrid();
  int32_t col = -1, row = -1, cell = -1;
  EXPECT_FALSE(index.CellOf(1, 1, col, row, cell));
  EXPECT_EQ(col + row + cell, 0);
}

TEST(SpatialIndex, QueryRingSquaresTheBoxAndClampsIt) {
  // One point at the centre of every cell of a 10 x 10 grid over 0..10, with
  // the cell number as its first id.
  std::vector<TPointXY> pts;
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 10; ++c) pts.push_back({c - 0.5, r - 0.5});
  }
  pts.push_back({0, 0});
  pts.push_back({10, 10});
  TSpatInd index;
  index.Clear();
  for (size_t i = 0; i < pts.size(); ++i) {
    const int32_t id = i < 100 ? static_cast<int32_t>(i) + 1 : 0;
    ASSERT_TRUE(index.AddPoint(pts[i], id, id * 10));
  }
  ASSERT_TRUE(index.BuildGrid(10, 10));
  struct Case {
    int c1, r1, c2, r2, ring, colLo, colHi, rowLo, rowHi;
  };
  const Case cases[] = {
      {2, 3, 6, 4, 1, 1, 7, 1, 6},   // wide: rows 1..5, then ring with row 0 clamped
      {6, 4, 2, 3, 1, 1, 7, 1, 6},   // corners given the other way round
      {3, 1, 4, 6, 0, 1, 6, 1, 6},   // tall: columns centred at 3, 1..6
      {5, 5, 5, 5, 0, 5, 5, 5, 5},   // one cell
      {5, 5, 5, 5, -3, 5, 5, 5, 5},  // negative ring counts as 0
      {9, 9, 10, 10, 2, 7, 10, 7, 10}, {1, 1, 1, 1, 2147483647, 1, 10, 1, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c1 << "," << k.r1 << " " << k.c2 << "," << k.r2);
    TIntCont l1, l2;
    ASSERT_TRUE(index.QueryRing(k.c1 - 0.5, k.r1 - 0.5, k.c2 - 0.5, k.r2 - 0.5, k.ring, l1, l2));
    std::vector<int32_t> want1, want2;
    for (int r = k.rowLo; r <= k.rowHi; ++r) {
      for (int c = k.colLo; c <= k.colHi; ++c) {
        const int32_t cell = c + (r - 1) * 10;
        want1.push_back(cell);
        want2.push_back(cell * 10);
        // The two box corners share the first and last cell.
        if (cell == 1 || cell == 100) {
          want1.push_back(0);
          want2.push_back(0);
        }
      }
    }
    EXPECT_EQ(ToVector(l1), want1);
    EXPECT_EQ(ToVector(l2), want2);
  }
}

TEST(SpatialIndex, QueryLeftOfALineLeavesOutOnlyPointsRightOfIt) {
  // Against the full query: the same ids in the same order, less some of
  // those strictly right of the line, never one on it or left of it; and on
  // a large box many fewer.
  TLcgRandom rng(3);
  std::vector<TPointXY> pts;
  for (int i = 0; i < 20000; ++i) pts.push_back({rng.Random(4000) * 0.25, rng.Random(3000) * 0.5});
  TSpatInd index;
  Fill(index, pts);
  ASSERT_TRUE(index.Build(10, true));
  size_t fullTotal = 0, leftTotal = 0;
  for (int q = 0; q < 300; ++q) {
    const TPointXY a = pts[rng.Random(20000)];
    TPointXY b = pts[rng.Random(20000)];
    if (q % 10 == 0) b.Y = a.Y;  // horizontal lines
    if (q % 10 == 1) b.X = a.X;  // vertical lines
    TIntCont full, left, s1, s2;
    ASSERT_TRUE(index.QueryRing(a.X, a.Y, b.X, b.Y, 1, full, s1));
    ASSERT_TRUE(index.QueryRingLeftOf(a.X, a.Y, b.X, b.Y, 1, left, s2));
    fullTotal += static_cast<size_t>(full.Count());
    leftTotal += static_cast<size_t>(left.Count());
    int32_t j = 1;
    for (int32_t i = 1; i <= full.Count(); ++i) {
      const int32_t id = full.Get(i);
      const TPointXY& p = pts[static_cast<size_t>(id - 1)];
      const bool kept = j <= left.Count() && left.Get(j) == id;
      if (kept) ++j;
      if (!kept) {
        ASSERT_LT(Orient2dSign(a.X, a.Y, b.X, b.Y, p.X, p.Y), 0)
            << "query " << q << " left out id " << id;
      }
    }
    ASSERT_EQ(j, left.Count() + 1) << "query " << q << ": ids out of order or not in the box";
  }
  EXPECT_LT(leftTotal, fullTotal * 3 / 4);
}

TEST(SpatialIndex, BandsAndBlocksHideNoPointOnOrLeftOfALine) {
  // Against every point: a band said to hold nothing in some columns holds
  // none there, its listed blocks are exactly those holding points, and
  // cells said to lie right of a line hold no point on it or left of it.
  TLcgRandom rng(5);
  std::vector<TPointXY> pts;
  for (int i = 0; i < 3000; ++i) {
    const double a = rng.Random(1u << 30) / double(1u << 30) * 6.283185307179586;
    pts.push_back({500 + 400 * std::cos(a), 300 + 250 * std::sin(a)});  // all near a ring
  }
  TSpatInd index;
  Fill(index, pts);
  ASSERT_TRUE(index.Build(10, true));
  const int32_t k = index.RowBand();
  ASSERT_GE(k, 1);
  std::vector<int32_t> cols(pts.size()), rows(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    int32_t cell = 0;
    ASSERT_TRUE(index.CellOf(pts[i].X, pts[i].Y, cols[i], rows[i], cell));
  }
  for (int32_t b = 0; b * k < index.Rows(); ++b) {
    std::vector<int32_t> blocks;
    for (size_t i = 0; i < pts.size(); ++i) {
      if ((rows[i] - 1) / k == b) blocks.push_back((cols[i] - 1) / k);
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    const int32_t* first = nullptr;
    const int32_t* last = nullptr;
    index.BandBlocks(b, first, last);
    EXPECT_EQ(std::vector<int32_t>(first, last), blocks) << "band " << b;
    for (int q = 0; q < 60; ++q) {
      const auto lo = static_cast<int32_t>(rng.Random(static_cast<uint32_t>(index.Cols()) + 2));
      const int32_t hi = lo + static_cast<int32_t>(rng.Random(4)) - 1;  // narrow: one edge matters
      bool holds = false;
      for (size_t i = 0; i < pts.size(); ++i) {
        holds = holds || ((rows[i] - 1) / k == b && cols[i] >= lo && cols[i] <= hi);
      }
      EXPECT_EQ(index.BandHolds(b, lo, hi), holds)
          << "band " << b << " columns " << lo << ".." << hi;
    }
  }
  for (int q = 0; q < 800; ++q) {
    const size_t at = rng.Random(3000);
    const TPointXY a = pts[at];
    const TPointXY c = pts[rng.Random(3000)];
    // Odd queries: near the ring's tangent at a, whose neighbours lie just
    // beside the line, in cells around a's.
    const bool tangent = q % 2 == 1;
    double dx = tangent ? -(a.Y - 300) / 250 : c.X - a.X;
    double dy = tangent ? (a.X - 500) / 400 : c.Y - a.Y;
    if (q % 14 == 0) {
      dx = 1.0;  // some horizontal lines
      dy = 0.0;
    }
    auto pick = [&](int32_t centre, int32_t size) {
      return tangent ? std::clamp(centre - static_cast<int32_t>(rng.Random(4)), 1, size)
                     : static_cast<int32_t>(rng.Random(static_cast<uint32_t>(size))) + 1;
    };
    const int32_t r0 = pick(rows[at], index.Rows());
    const int32_t c0 = pick(cols[at], index.Cols());
    const int32_t r1 =
        std::min(index.Rows(), r0 + static_cast<int32_t>(rng.Random(tangent ? 6 : 40)));
    const int32_t c1 =
        std::min(index.Cols(), c0 + static_cast<int32_t>(rng.Random(tangent ? 6 : 40)));
    int32_t from = 1, to = index.Cols();
    ASSERT_TRUE(index.NarrowRowsLeftOf(a.X, a.Y, dx, dy, r0, r1, from, to));
    const bool right = index.CellsRightOf(a.X, a.Y, dx, dy, r0, r1, c0, c1);
    for (size_t i = 0; i < pts.size(); ++i) {
      if (rows[i] < r0 || rows[i] > r1) continue;
      const TPointXY& p = pts[i];
      if (Orient2dSign(a.X, a.Y, a.X + dx, a.Y + dy, p.X, p.Y) < 0) continue;
      EXPECT_TRUE(cols[i] >= from && cols[i] <= to) << "query " << q << " narrowed out point " << i;
      EXPECT_FALSE(right && cols[i] >= c0 && cols[i] <= c1) << "query " << q << " hid point " << i;
    }
  }
}

TEST(SpatialIndex, QueryRingZeroGivesOwnCellInAdditionOrder) {
  TSpatInd index;
  Fill(index, {{0, 0}, {0.2, 0.3}, {9, 9}, {0.1, 0.1}, {10, 10}, {0.4, 0.05}});
  ASSERT_TRUE(index.BuildGrid(4, 4));
  TIntCont l1, l2;
  ASSERT_TRUE(index.QueryRing(0.2, 0.2, 0.2, 0.2, 0, l1, l2));
  EXPECT_EQ(ToVector(l1), (std::vector<int32_t>{1, 2, 4, 6}));
  EXPECT_EQ(ToVector(l2), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST(SpatialIndex, RefinementShrinksCrowdedCells) {
  // 900 of 1000 points in the lower left hundredth of the box.
  std::vector<TPointXY> pts = {{0, 0}, {100, 100}};
  TLcgRandom rng(3);
  while (pts.size() < 900) pts.push_back({rng.Random(1000) / 100.0, rng.Random(1000) / 100.0});
  while (pts.size() < 1000) pts.push_back({rng.Random(10000) / 100.0, rng.Random(10000) / 100.0});
  TSpatInd index;
  Fill(index, pts);
  ASSERT_TRUE(index.Build(10, true));
  EXPECT_GT(index.Cols(), 11);
  EXPECT_LT(index.Cols(), TSpatInd::kMaxSide);
  double mean = 0;
  ASSERT_TRUE(index.MeanCellFill(mean));
  EXPECT_LE(mean, 15.0);
}

TEST(SpatialIndex, RefinementOnFewPositionsStopsAtTheCap) {
  // 15 points at (0,0) and 16 at (1,1): the mean of the non-empty cells stays
  // 15.5 > 1.5 x 10 however small the cells get.
  std::vector<TPointXY> pts(15, TPointXY{0, 0});
  pts.insert(pts.end(), 16, TPointXY{1, 1});
  TSpatInd index;
  Fill(index, pts);
  ASSERT_TRUE(index.Build(10, true));
  EXPECT_EQ(index.Cols(), TSpatInd::kMaxSide);
  EXPECT_EQ(index.Rows(), TSpatInd::kMaxSide);
  EXPECT_EQ(index.CellFill(1), 15);
  EXPECT_EQ(index.CellFill(index.CellCount()), 16);

  // A thin box: the long side caps first, the first sizing included.
  std::vector<TPointXY> thin;
  for (int i = 0; i < 100; ++i) thin.push_back({i * 1e6, (i % 2) * 1e-3});
  Fill(index, thin);
  ASSERT_TRUE(index.Build(10, true));
  EXPECT_EQ(index.Cols(), TSpatInd::kMaxSide);
  EXPECT_EQ(index.Rows(), 1);

  // A finite box whose area overflows: the refinement still ends.
  std::vector<TPointXY> huge(20, TPointXY{1, 0});
  huge.insert(huge.end(), 20, TPointXY{9, 15});
  huge.push_back({-1.6e211, -1.6e211});
  Fill(index, huge);
  ASSERT_TRUE(index.Build(10, true));
  EXPECT_EQ(index.Cols(), TSpatInd::kMaxSide);
  EXPECT_EQ(index.Rows(), TSpatInd::kMaxSide);
}

TEST(SpatialIndex, GridAndPointLifecycle) {
  TSpatInd index;
  Fill(index, {{0, 0}, {1, 2}, {3, 1}});
  EXPECT_FALSE(index.BuildGrid(0, 3));
  EXPECT_FALSE(index.BuildGrid(3, TSpatInd::kMaxSide + 1));
  ASSERT_TRUE(index.Build(10, true));
  const int32_t cells = index.CellCount();
  ASSERT_GT(cells, 0);
  // No points left: AutoGrid fails at once and keeps the grid ...
  EXPECT_FALSE(index.AutoGrid(10));
  EXPECT_EQ(index.CellCount(), cells);
  // ... while BuildGrid discards it before failing.
  EXPECT_FALSE(index.BuildGrid(2, 2));
  EXPECT_EQ(index.CellCount(), 0);
  EXPECT_FALSE(index.AutoGrid(0));

  // ClearGrid keeps the points, ClearPoints keeps the grid.
  Fill(index, {{0, 0}, {1, 2}, {3, 1}});
  ASSERT_TRUE(index.BuildGrid(2, 2));
  index.ClearPoints();
  EXPECT_EQ(index.CellCount(), 4);
  EXPECT_EQ(index.Points().Count(), 0);
  Fill(index, {{0, 0}, {1, 2}, {3, 1}});
  ASSERT_TRUE(index.BuildGrid(2, 2));
  index.ClearGrid();
  EXPECT_EQ(index.CellCount(), 0);
  EXPECT_EQ(index.Points().Count(), 3);
  EXPECT_EQ(index.IdCount(), 3);
}

TEST(SpatialIndex, FindExtremes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<TPointXY> pts;
    bool ok;
    int32_t minX, maxX, minY, maxY;
  };
  const Case cases[] = {
      {{{0, 0}, {0, 1}, {2, 0}, {2, 1}}, true, 1, 3, 1, 2},
      {{{5, 5}}, true, 1, 1, 1, 1},
      {{{3, 3}, {3, 3}, {3, 3}}, true, 1, 1, 1, 1},  // lowest position wins ties
      {{{1.75e308, -1.75e308}, {1.72e308, -1.71e308}}, true, 2, 1, 1, 2},  // beyond 1.7E308
      {{{nan, 0}, {1, nan}, {2, 3}, {0, 4}}, true, 4, 3, 3, 4},  // non-finite points skipped
      {{{inf, 0}, {-2, 1}, {2, -inf}}, true, 2, 2, 2, 2},
      {{{nan, nan}, {inf, 1}}, false, 0, 0, 0, 0},
      {{}, false, 0, 0, 0, 0},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    TDoubleDoubleCont list;
    for (const TPointXY& p : cases[k].pts) list.Add(p);
    int32_t a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(TSpatInd::FindExtremes(list, a, b, c, d), cases[k].ok);
    EXPECT_EQ(a, cases[k].minX);
    EXPECT_EQ(b, cases[k].maxX);
    EXPECT_EQ(c, cases[k].minY);
    EXPECT_EQ(d, cases[k].maxY);
  }
}

}  // namespace
}  // namespace varnel
