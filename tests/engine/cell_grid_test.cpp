// Sizing, filling and merging of the cell grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bench/triangulate/cloud_kinds.hpp"
#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

TEST(CellGrid, DemoCloudGetsTenBySixCellsWithoutRefinement) {
  TTriangle t;
  test::LoadDemoCloud(t);
  ASSERT_TRUE(t.BuildCellGrid());
  EXPECT_EQ(t.GridCols(), 10);
  EXPECT_EQ(t.GridRows(), 6);
  EXPECT_DOUBLE_EQ(t.CellWidth(), 49.9);
  EXPECT_DOUBLE_EQ(t.CellHeight(), 299.0 / 6);
  EXPECT_EQ(t.CellCount(), 60);
  EXPECT_EQ(t.EdgeCellCount(), 60);
  int32_t col = 0, row = 0;
  // The far sides of the box land in the last column and row.
  EXPECT_TRUE(t.CellOfXY(col, row, 499, 299));
  EXPECT_EQ(col, 10);
  EXPECT_EQ(row, 6);
  EXPECT_TRUE(t.CellOfXY(col, row, -1e300, 1e300));
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 6);
  EXPECT_TRUE(t.CellOfXY(col, row, std::nan(""), 0));
  EXPECT_EQ(col, 1);
  EXPECT_FALSE(t.CellOfPoint(1001, col, row));
  EXPECT_EQ(col, 0);
  EXPECT_FALSE(t.CellOfPoint(0, col, row));
}

// The cell of a coordinate by the formula itself, in doubles, for
// comparison: trunc((x - min) / side) + 1, raised to 1, lowered to n.
int32_t ReferenceCell(double x, double min, double side, int32_t n) {
  double c = std::trunc((x - min) / side) + 1.0;
  if (!(c >= 1.0)) c = 1.0;
  if (c > n) c = n;
  return static_cast<int32_t>(c);
}

TEST(CellGrid, CellOfXYMatchesTheFormulaOnEverySide) {
  TTriangle t;
  test::LoadDemoCloud(t);
  ASSERT_TRUE(t.BuildCellGrid());
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs = {-inf, -1e300, -50, -49.9, -1e-300,     -0.0,
                            0.0,  1e-300, inf, 1e300, std::nan("")};
  // Every cell side, a unit of the last place either side of it, and the
  // middles of the cells.
  for (int32_t k = -1; k <= 12; ++k) {
    const double side = t.MinX() + k * t.CellWidth();
    xs.insert(xs.end(), {side, std::nextafter(side, -inf), std::nextafter(side, inf),
                         side + 0.5 * t.CellWidth()});
  }
  for (double x : xs) {
    for (double y : {x, t.MinY() + (x - t.MinX()) * t.CellHeight() / t.CellWidth()}) {
      int32_t col = 0, row = 0;
      ASSERT_TRUE(t.CellOfXY(col, row, x, y));
      EXPECT_EQ(col, ReferenceCell(x, t.MinX(), t.CellWidth(), t.GridCols())) << x;
      EXPECT_EQ(row, ReferenceCell(y, t.MinY(), t.CellHeight(), t.GridRows())) << y;
    }
  }
}

// 25 cells of the demo box hold 40 points each: the occupied mean is 40, so
// the side shrinks by 40 / 20 / 1.3 and the grid is sized again.
TEST(CellGrid, CrowdedCellsRefineTheGridOnce) {
  TTriangle t;
  int filled = 0;
  for (int cell = 1; cell <= 60 && filled < 25; cell += 2, ++filled) {
    const int c = (cell - 1) % 10 + 1;
    const int r = (cell - 1) / 10 + 1;
    const double cx = (c - 0.5) * 49.9;
    const double cy = (r - 0.5) * (299.0 / 6);
    for (int k = 0; k < 40; ++k) {
      static_cast<void>(t.AddPoint(cx + (k % 8) * 2 - 7, cy + (k / 8) * 2 - 4, 0));
    }
  }
  // Fix the box to 0..499 x 0..299 with two points of the first and last cell.
  static_cast<void>(t.AddPoint(0, 0, 0));
  static_cast<void>(t.AddPoint(499, 299, 0));
  ASSERT_EQ(t.GetPoints().Count, 1002);
  ASSERT_TRUE(t.BuildCellGrid());
  EXPECT_EQ(t.GridCols(), 15);
  EXPECT_EQ(t.GridRows(), 9);
}

struct TSizingCase {
  const char* Name;
  std::vector<test::TPoint3> Points;
  int32_t PointsPerCell;
  bool Built;
  int32_t Cols;
  int32_t Rows;
};

class CellGridSizing : public ::testing::TestWithParam<TSizingCase> {};

TEST_P(CellGridSizing, GridSizeOrRefusal) {
  const TSizingCase& c = GetParam();
  TTriangle t;
  test::LoadPoints(t, c.Points);
  static_cast<void>(t.SetParams(c.PointsPerCell, 1, false, true, true));
  EXPECT_EQ(t.BuildCellGrid(), c.Built);
  if (c.Built) {
    EXPECT_EQ(t.GridCols(), c.Cols);
    EXPECT_EQ(t.GridRows(), c.Rows);
    int64_t listed = 0;
    for (int32_t n = 1; n <= t.CellCount(); ++n) listed += t.PointCell(n).Count;
    EXPECT_EQ(listed, static_cast<int64_t>(c.Points.size()));
  } else {
    EXPECT_EQ(t.CellCount(), 0);
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, CellGridSizing,
    ::testing::Values(
        // One cell wanted: side = the box's side, trunc(1) + 1 = 2.
        TSizingCase{
            "FewPointsSquareBox", {{0, 0, 0}, {10, 10, 0}, {3, 7, 0}, {5, 2, 0}}, 20, true, 2, 2},
        TSizingCase{"HorizontalLine", {{0, 1, 0}, {5, 1, 0}, {9, 1, 0}}, 20, false, 0, 0},
        TSizingCase{"VerticalLine", {{2, 0, 0}, {2, 5, 0}, {2, 9, 0}}, 20, false, 0, 0},
        TSizingCase{"OnePoint", {{2, 3, 0}}, 20, false, 0, 0},
        TSizingCase{"ZeroPointsPerCell", {{0, 0, 0}, {10, 10, 0}, {3, 7, 0}}, 0, false, 0, 0},
        TSizingCase{"NegativePointsPerCell", {{0, 0, 0}, {10, 10, 0}, {3, 7, 0}}, -3, false, 0, 0},
        TSizingCase{"NaNCoordinate", {{0, 0, 0}, {10, 10, 0}, {kNaN, 7, 0}}, 20, false, 0, 0},
        TSizingCase{"InfiniteCoordinate", {{0, 0, 0}, {10, 10, 0}, {3, kInf, 0}}, 20, false, 0, 0},
        TSizingCase{
            "OverflowingExtent", {{-1e308, 0, 0}, {1e308, 1, 0}, {0, 0.5, 0}}, 20, false, 0, 0},
        // 10^6 wide, 10^-6 high: the first sizing asks for ~10^6 columns.
        TSizingCase{
            "ThinBoxIsCapped", {{0, 0, 0}, {1e6, 1e-6, 0}, {5e5, 5e-7, 0}}, 1, true, 3000, 1}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

TEST(CellGrid, FailedBuildKeepsTheEarlierSizes) {
  TTriangle t;
  test::LoadPoints(t, {{0, 0, 0}, {10, 10, 0}, {3, 7, 0}});
  ASSERT_TRUE(t.BuildCellGrid());
  ASSERT_EQ(t.GridCols(), 2);
  TTriangle line;
  test::LoadPoints(line, {{0, 1, 0}, {5, 1, 0}});
  EXPECT_FALSE(line.BuildCellGrid());
  EXPECT_EQ(line.GridCols(), 0);
  EXPECT_EQ(line.CellWidth(), 0);
  EXPECT_EQ(line.MinX(), 0);  // the box was recomputed
  EXPECT_EQ(line.MaxX(), 5);

  TTriangle empty;
  EXPECT_FALSE(empty.BuildCellGrid());
  EXPECT_EQ(empty.MinX(), kEmptyMin);
  int32_t col = -1, row = -1;
  EXPECT_TRUE(empty.CellOfXY(col, row, 3, 4));  // no grid: no cell, no fault
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
}

TEST(CellGrid, RebuildReplacesTheCells) {
  TTriangle t;
  test::LoadDemoCloud(t);
  ASSERT_TRUE(t.BuildCellGrid());
  ASSERT_TRUE(t.BuildCellGrid());
  int64_t listed = 0;
  for (int32_t n = 1; n <= t.CellCount(); ++n) listed += t.PointCell(n).Count;
  EXPECT_EQ(listed, 1000);
}

// Merging: a cell with fewer than half the target starts a block that grows
// one column and one row at a time until it holds 3 x half points or has
// reached the last column and row.
class CellGridMerge : public ::testing::TestWithParam<int32_t> {};

TEST_P(CellGridMerge, BlocksReachTheirTargetOrTheGridCorner) {
  const int32_t perCell = GetParam();
  const int32_t half = perCell / 2;
  TTriangle t;
  test::LoadDemoCloud(t);
  static_cast<void>(t.SetParams(perCell, 1, false, true, true));
  ASSERT_TRUE(t.BuildCellGrid());
  int64_t listed = 0;
  int merged = 0;
  for (int32_t n = 1; n <= t.CellCount(); ++n) {
    const TPointCell& cell = t.PointCell(n);
    listed += cell.Count;
    if (cell.Owner > 0) {
      ++merged;
      EXPECT_EQ(cell.Count, 0);
      const TPointCell& head = t.PointCell(cell.Owner);
      EXPECT_EQ(head.Alone, 0);
      EXPECT_EQ(head.Owner, 0);
      const bool reachedCorner = head.BlockCol2 > t.CellCols() && head.BlockRow2 > t.CellRows();
      EXPECT_TRUE(head.Count >= 3 * half || reachedCorner) << "head " << cell.Owner;
    }
  }
  EXPECT_EQ(listed, 1000);
  if (half == 0) {
    EXPECT_EQ(merged, 0);
  }
}

// 20 and 21 share the thresholds 10 and 30; 1 merges nothing.
INSTANTIATE_TEST_SUITE_P(PointsPerCell, CellGridMerge, ::testing::Values(1, 20, 21, 40));

// A grid build fills each list at once; it must leave what adding the
// points one by one leaves: the count, the capacity in steps of ten, the
// points in number order. Clusters of 9, 10 and 24 points sharing a cell
// with a corner point put the counts on both sides of a step.
TEST(CellGrid, BuiltListsMatchOneByOneGrowth) {
  std::vector<int32_t> counts;
  for (const int cluster : {9, 10, 24}) {
    TTriangle t;
    std::vector<test::TPoint3> points{{0, 0, 0}, {100, 100, 0}};
    for (int i = 0; i < cluster; ++i)
      points.push_back({60 + i * 0.01, 60 + (i * 7 % cluster) * 0.01, 0});
    test::LoadPoints(t, points);
    static_cast<void>(t.SetParams(100, 1, false, true, true));
    ASSERT_TRUE(t.BuildCellGrid()) << cluster;
    // The lists once more, without the merging of sparse cells after them.
    ASSERT_TRUE(t.BuildPointCells(t.GridCols(), t.GridRows()));
    int32_t listed = 0;
    for (int32_t n = 1; n <= t.CellCount(); ++n) {
      const TPointCell& cell = t.PointCell(n);
      listed += cell.Count;
      counts.push_back(cell.Count);
      EXPECT_EQ(cell.Capacity, (cell.Count + 9) / 10 * 10) << cluster << ", cell " << n;
      ASSERT_EQ(cell.Items.size(), static_cast<size_t>(cell.Count));
      for (size_t k = 1; k < cell.Items.size(); ++k) EXPECT_LT(cell.Items[k - 1], cell.Items[k]);
    }
    EXPECT_EQ(listed, static_cast<int32_t>(points.size()));
  }
  for (const int32_t count : {0, 1, 10, 11, 25}) {
    EXPECT_NE(std::find(counts.begin(), counts.end(), count), counts.end()) << count;
  }
}

TEST(CellGrid, CellListsGrowByTenSlots) {
  TTriangle t;
  test::LoadPoints(t, {{0, 0, 0}, {10, 10, 0}});
  static_cast<void>(t.SetParams(1, 1, false, true, true));
  ASSERT_TRUE(t.BuildCellGrid());
  const int32_t cell = 1;
  const int32_t before = t.PointCell(cell).Count;
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(t.AddPointToCell(1, cell));
  EXPECT_EQ(t.PointCell(cell).Count, before + 11);
  EXPECT_EQ(t.PointCell(cell).Capacity, 20);
  EXPECT_FALSE(t.AddPointToCell(1, 0));
  EXPECT_FALSE(t.AddPointToCell(1, t.CellCount() + 1));
  EXPECT_FALSE(t.AddEdgeToCell(1, 0));
  EXPECT_FALSE(t.MergeCell(cell, cell));
}

// The merged grid against a plain model of the rules, one full record a
// cell: the points in their cells in number order, then the sparse cells
// merged row by row into blocks. The grid keeps records only for cells that
// hold something, so every field of every cell is compared, the merged
// cells' old entries and the block fields of heads without points of their
// own included. The fan's grid is refined to thousands of mostly empty
// cells; with one point a cell nothing merges and empty cells head
// themselves.
struct TModelCell {
  int32_t Count = 0;
  uint8_t Alone = 1;
  int32_t Owner = 0;
  int32_t Capacity = 0;
  int32_t Block[4] = {0, 0, 0, 0};
  std::vector<int32_t> Items;
  void Add(int32_t Point) {
    if (++Count > Capacity) Capacity += 10;
    Items.resize(static_cast<size_t>(Count));
    Items.back() = Point;
  }
};

std::vector<TModelCell> ModelGrid(const TTriangle& t, int32_t PerCell) {
  const int32_t cols = t.CellCols(), rows = t.CellRows();
  std::vector<TModelCell> cells(static_cast<size_t>(cols) * static_cast<size_t>(rows) + 1);
  const auto at = [&](int32_t c, int32_t r) -> TModelCell& {
    return cells[static_cast<size_t>((r - 1) * cols + c)];
  };
  for (int32_t p = 1; p <= t.GetPoints().Count; ++p) {
    int32_t c = 0, r = 0;
    EXPECT_TRUE(t.CellOfPoint(p, c, r));
    at(std::clamp(c, 1, cols), std::clamp(r, 1, rows)).Add(p);
  }
  const int32_t half = PerCell / 2;
  for (int32_t i = 1; i <= rows; ++i) {
    for (int32_t j = 1; j <= cols; ++j) {
      TModelCell& head = at(j, i);
      if (head.Alone != 1 || head.Owner != 0 || head.Count >= half) continue;
      const int32_t headNumber = (i - 1) * cols + j;
      const auto merge = [&](TModelCell& cell) {
        if (&cell == &head || cell.Alone != 1 || cell.Owner != 0) return;
        for (int32_t k = 0; k < cell.Count; ++k) head.Add(cell.Items[static_cast<size_t>(k)]);
        cell.Count = 0;
        cell.Owner = headNumber;
        head.Alone = 0;
      };
      int32_t k = j, l = i;
      while (head.Count < 3 * half) {
        ++k;
        ++l;
        if (k > cols && l > rows) break;
        k = std::min(k, cols);
        l = std::min(l, rows);
        for (int32_t d = i; d <= l; ++d) merge(at(k, d));
        for (int32_t d = j; d <= k; ++d) merge(at(d, l));
      }
      head.Block[0] = j;
      head.Block[1] = i;
      head.Block[2] = k;
      head.Block[3] = l;
    }
  }
  return cells;
}

struct TGridCase {
  const char* Name;
  std::vector<clouds::TXY> Points;
  int32_t PerCell;
};

TEST(CellGrid, MergedCellsMatchAPlainModel) {
  std::vector<clouds::TXY> demo;
  {
    TTriangle t;
    test::LoadDemoCloud(t);
    for (int32_t p = 1; p <= t.GetPoints().Count; ++p) {
      demo.push_back({t.GetPoints().Items[static_cast<size_t>(p)].X,
                      t.GetPoints().Items[static_cast<size_t>(p)].Y});
    }
  }
  const std::vector<TGridCase> cases = {
      {"fan", clouds::Fan(10001, false), 20},
      {"fan on an axis", clouds::Fan(4001, true), 20},
      {"clusters", clouds::GaussianClusters(3000, 5, 7), 20},
      {"demo", demo, 20},
      {"demo, one a cell", demo, 1},
      {"demo, 40 a cell", demo, 40},
  };
  for (const TGridCase& g : cases) {
    SCOPED_TRACE(g.Name);
    TTriangle t;
    for (const clouds::TXY& p : g.Points) ASSERT_TRUE(t.AddPoint(p.X, p.Y, 0));
    ASSERT_TRUE(t.SetParams(g.PerCell, 1, false, true, true));
    ASSERT_TRUE(t.BuildCellGrid());
    const std::vector<TModelCell> model = ModelGrid(t, g.PerCell);
    ASSERT_EQ(model.size(), static_cast<size_t>(t.CellCount()) + 1);
    int32_t differing = 0;
    for (int32_t n = 1; n <= t.CellCount() && differing < 5; ++n) {
      const TModelCell& m = model[static_cast<size_t>(n)];
      const TPointCell cell = t.PointCell(n);
      const std::vector<int32_t> items(cell.Items.begin(), cell.Items.end());
      const bool same = cell.Count == m.Count && cell.Alone == m.Alone && cell.Owner == m.Owner &&
                        cell.Capacity == m.Capacity && cell.BlockCol1 == m.Block[0] &&
                        cell.BlockRow1 == m.Block[1] && cell.BlockCol2 == m.Block[2] &&
                        cell.BlockRow2 == m.Block[3] && items == m.Items;
      if (!same) ++differing;
      EXPECT_TRUE(same) << "cell " << n << ": count " << cell.Count << " vs " << m.Count
                        << ", owner " << cell.Owner << " vs " << m.Owner << ", alone "
                        << int{cell.Alone} << " vs " << int{m.Alone} << ", block " << cell.BlockCol1
                        << "," << cell.BlockRow1 << "-" << cell.BlockCol2 << "," << cell.BlockRow2
                        << " vs " << m.Block[0] << "," << m.Block[1] << "-" << m.Block[2] << ","
                        << m.Block[3] << ", items " << items.size() << " vs " << m.Items.size();
    }
  }
}

}  // namespace
}  // namespace varnel
