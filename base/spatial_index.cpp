#include "base/spatial_index.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.hpp"

namespace varnel {

namespace {

// Column or row (1-based) of offset D along an axis of N cells of size S.
// Clamped in double before the conversion, so NaN and huge offsets are safe.
int32_t AxisCell(double D, double S, int32_t N) {
  double q = std::trunc(D / S);
  if (!(q >= 0)) q = 0;  // also NaN
  const double last = static_cast<double>(N - 1);
  if (q > last) q = last;
  return static_cast<int32_t>(q) + 1;
}

bool IsFinite(const TPointXY& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

}  // namespace

TSpatInd::TSpatInd() = default;

TSpatInd::~TSpatInd() { Clear(); }

void TSpatInd::Clear() {
  ClearGrid();
  ClearPoints();
}

void TSpatInd::ClearPoints() {
  FPoints.Clear();
  std::vector<int32_t>().swap(FIds1);
  std::vector<int32_t>().swap(FIds2);
  FKeyMap.Clear();
}

void TSpatInd::ClearGrid() {
  std::vector<int32_t>().swap(FCellStart);
  std::vector<int32_t>().swap(FSlotCell);
  std::vector<int32_t>().swap(FCells1);
  std::vector<int32_t>().swap(FCells2);
  std::vector<int32_t>().swap(FBandPrefix);
  std::vector<int32_t>().swap(FBlockStart);
  std::vector<int32_t>().swap(FBlockCol);
  FBandRows = 1;
  FSecondId = 0;
  FCellCount = 0;
  FCols = 0;
  FRows = 0;
  FCellWidth = 0;
  FCellHeight = 0;
  FMinX = 0;
  FMinY = 0;
  FMaxX = 0;
  FMaxY = 0;
}

bool TSpatInd::AddPoint(const TPointXY& P, int32_t Id1, int32_t Id2) {
  FPoints.Add(P);
  FIds1.push_back(Id1);
  FIds2.push_back(Id2);
  return true;
}

bool TSpatInd::CalcBounds() {
  const int32_t n = FPoints.Count();
  if (n < 1) return false;
  const TPointXY* p = FPoints.Items();
  FMinX = FMaxX = p[0].X;
  FMinY = FMaxY = p[0].Y;
  for (int32_t i = 1; i < n; ++i) {
    if (p[i].X < FMinX) FMinX = p[i].X;
    if (p[i].X > FMaxX) FMaxX = p[i].X;
    if (p[i].Y < FMinY) FMinY = p[i].Y;
    if (p[i].Y > FMaxY) FMaxY = p[i].Y;
  }
  return true;
}

bool TSpatInd::CellOf(double X, double Y, int32_t& Col, int32_t& Row, int32_t& Cell) const {
  Col = 0;
  Row = 0;
  Cell = 0;
  if (FCellWidth == 0 || FCellHeight == 0 || FCols < 1 || FRows < 1) return false;
  Col = AxisCell(X - FMinX, FCellWidth, FCols);
  Row = AxisCell(Y - FMinY, FCellHeight, FRows);
  Cell = Col + (Row - 1) * FCols;
  return true;
}

bool TSpatInd::BuildGrid(int32_t Cols, int32_t Rows) {
  ClearGrid();
  if (Cols < 1 || Rows < 1 || Cols > kMaxSide || Rows > kMaxSide) return false;
  if (!CalcBounds()) return false;
  return BuildGridOnBounds(Cols, Rows);
}

bool TSpatInd::BuildGridOnBounds(int32_t Cols, int32_t Rows) {
  const double x0 = FMinX, y0 = FMinY, x1 = FMaxX, y1 = FMaxY;
  ClearGrid();
  if (Cols < 1 || Rows < 1 || Cols > kMaxSide || Rows > kMaxSide) return false;
  FMinX = x0;
  FMinY = y0;
  FMaxX = x1;
  FMaxY = y1;
  const double w = FMaxX - FMinX;
  const double h = FMaxY - FMinY;
  // A non-finite box or extent (also an overflowing one) has no cells.
  if (!std::isfinite(w) || !std::isfinite(h) || FMinX == FMaxX || FMinY == FMaxY) return false;
  Bucket(Cols, Rows);
  return true;
}

void TSpatInd::Bucket(int32_t Cols, int32_t Rows) {
  FCols = Cols;
  FRows = Rows;
  FCellCount = Cols * Rows;
  FCellWidth = (FMaxX - FMinX) / Cols;
  FCellHeight = (FMaxY - FMinY) / Rows;

  const int32_t n = FPoints.Count();
  const TPointXY* p = FPoints.Items();
  const auto count = static_cast<size_t>(n);
  std::vector<int32_t> cellOfPoint(count);
  for (size_t i = 0; i < count; ++i) {
    // CellOf, without its checks: the grid is known to exist.
    const int32_t col = AxisCell(p[i].X - FMinX, FCellWidth, FCols);
    const int32_t row = AxisCell(p[i].Y - FMinY, FCellHeight, FRows);
    cellOfPoint[i] = col + (row - 1) * FCols;
  }
  // Taller bands leave more rows to read where a band holds points; lower
  // ones more bands to step over (16 was the fastest of 8, 16 and about
  // sqrt(Rows) on points along a circle).
  constexpr int32_t kBandRows = 16;
  FBandRows = kBandRows;
  const int32_t bands = (Rows + FBandRows - 1) / FBandRows;
  const auto stride = static_cast<size_t>(Cols) + 1;
  FBandPrefix.assign(static_cast<size_t>(bands) * stride, 0);
  for (const int32_t c : cellOfPoint) {
    const int32_t row = (c - 1) / Cols + 1;
    const int32_t col = c - (row - 1) * Cols;
    ++FBandPrefix[static_cast<size_t>((row - 1) / FBandRows) * stride + static_cast<size_t>(col)];
  }
  for (size_t b = 0; b < static_cast<size_t>(bands); ++b) {
    for (size_t c = 1; c < stride; ++c)
      FBandPrefix[b * stride + c] += FBandPrefix[b * stride + c - 1];
  }
  FBlockStart.assign(static_cast<size_t>(bands) + 1, 0);
  FBlockCol.clear();
  for (int32_t b = 0; b < bands; ++b) {
    const size_t base = static_cast<size_t>(b) * stride;
    for (int32_t lo = 0; lo < Cols; lo += FBandRows) {
      const int32_t hi = std::min(lo + FBandRows, Cols);
      if (FBandPrefix[base + static_cast<size_t>(hi)] !=
          FBandPrefix[base + static_cast<size_t>(lo)])
        FBlockCol.push_back(lo / FBandRows);
    }
    FBlockStart[static_cast<size_t>(b) + 1] = static_cast<int32_t>(FBlockCol.size());
  }

  // After Build(.., false) the points stay while the ids are gone, and a
  // later grid then holds id 0.
  auto id = [](const std::vector<int32_t>& ids, size_t i) { return i < ids.size() ? ids[i] : 0; };
  bool oneSecondId = true;
  FSecondId = id(FIds2, 0);
  for (size_t i = 1; i < count && oneSecondId; ++i) oneSecondId = id(FIds2, i) == FSecondId;
  FCells1.resize(count);
  if (!oneSecondId) FCells2.resize(count);
  auto place = [&](size_t slot, size_t i) {
    FCells1[slot] = id(FIds1, i);
    if (!oneSecondId) FCells2[slot] = id(FIds2, i);
  };
  // Points ordered by cell, stably: the order of addition holds within a
  // cell. Counting sort while the cells are not many more than the points,
  // else a radix sort on the cell numbers.
  if (static_cast<int64_t>(FCellCount) <= 4 * static_cast<int64_t>(n) + 64) {
    FCellStart.assign(static_cast<size_t>(FCellCount) + 2, 0);
    for (const int32_t c : cellOfPoint) ++FCellStart[static_cast<size_t>(c) + 1];
    for (size_t c = 1; c < FCellStart.size(); ++c) FCellStart[c] += FCellStart[c - 1];
    // FCellStart[c] runs from cell c's first slot to its end while placing.
    for (size_t i = 0; i < count; ++i) {
      place(static_cast<size_t>(FCellStart[static_cast<size_t>(cellOfPoint[i])]++), i);
    }
    // Back to first slots: cell c now starts where cell c - 1 ended.
    for (size_t c = FCellStart.size() - 1; c > 0; --c) FCellStart[c] = FCellStart[c - 1];
    FCellStart[0] = 0;
    return;
  }
  // Two stable passes of 16 bits each order cell numbers below 2^32.
  constexpr int kBits = 16;
  constexpr size_t kBuckets = size_t{1} << kBits;
  std::vector<int32_t> order(count), next(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
  std::vector<size_t> start(kBuckets + 1);
  for (int pass = 0; pass < 2; ++pass) {
    auto digit = [&](int32_t i) {
      return (static_cast<uint32_t>(cellOfPoint[static_cast<size_t>(i)]) >> (pass * kBits)) &
             (kBuckets - 1);
    };
    std::fill(start.begin(), start.end(), 0);
    for (const int32_t i : order) ++start[digit(i) + 1];
    for (size_t b = 1; b <= kBuckets; ++b) start[b] += start[b - 1];
    for (const int32_t i : order) next[start[digit(i)]++] = i;
    order.swap(next);
  }
  FSlotCell.resize(count);
  for (size_t slot = 0; slot < count; ++slot) {
    const auto i = static_cast<size_t>(order[slot]);
    FSlotCell[slot] = cellOfPoint[i];
    place(slot, i);
  }
}

void TSpatInd::SlotRange(int64_t First, int64_t Last, size_t& Lo, size_t& Hi) const {
  if (!FCellStart.empty()) {
    First = std::clamp<int64_t>(First, 0, FCellCount + 1);
    Last = std::clamp<int64_t>(Last, First - 1, FCellCount);
    Lo = static_cast<size_t>(FCellStart[static_cast<size_t>(First)]);
    Hi = static_cast<size_t>(FCellStart[static_cast<size_t>(Last + 1)]);
    return;
  }
  const auto lo = std::lower_bound(FSlotCell.begin(), FSlotCell.end(), First);
  const auto hi = std::upper_bound(lo, FSlotCell.end(), Last);
  Lo = static_cast<size_t>(lo - FSlotCell.begin());
  Hi = static_cast<size_t>(hi - FSlotCell.begin());
}

int32_t TSpatInd::CellFill(int32_t Cell) const {
  if (Cell < 1 || Cell > FCellCount) return 0;
  size_t lo = 0, hi = 0;
  SlotRange(Cell, Cell, lo, hi);
  return static_cast<int32_t>(hi - lo);
}

bool TSpatInd::MeanCellFill(double& Mean) const {
  Mean = 0;
  if (FCellCount < 1 || FCells1.empty()) return false;
  if (!FCellStart.empty()) {
    int64_t filled = 0;
    for (size_t c = 1; c + 1 < FCellStart.size(); ++c) filled += FCellStart[c + 1] != FCellStart[c];
    Mean = static_cast<double>(FCells1.size()) / static_cast<double>(filled);
    return true;
  }
  // Every slot belongs to a non-empty cell; the cells are runs of slots.
  int64_t filled = 1;
  for (size_t s = 1; s < FSlotCell.size(); ++s) filled += FSlotCell[s] != FSlotCell[s - 1];
  Mean = static_cast<double>(FSlotCell.size()) / static_cast<double>(filled);
  return true;
}

bool TSpatInd::SidesFor(double Side, int32_t& Cols, int32_t& Rows) const {
  Cols = 0;
  Rows = 0;
  double c = std::trunc((FMaxX - FMinX) / Side) + 1;
  double r = std::trunc((FMaxY - FMinY) / Side) + 1;
  if (!(c >= 1) || !(r >= 1)) return false;
  const double cap = static_cast<double>(kMaxSide);
  if (c > cap) c = cap;
  if (r > cap) r = cap;
  Cols = static_cast<int32_t>(c);
  Rows = static_cast<int32_t>(r);
  return true;
}

bool TSpatInd::AutoGrid(int32_t PerCell) {
  if (PerCell < 1 || !CalcBounds()) return false;
  const int32_t k = std::max<int32_t>(FPoints.Count() / PerCell, 1);
  const double area = (FMaxX - FMinX) * (FMaxY - FMinY);
  if (!(area > 0)) return false;  // also NaN
  double side = std::sqrt(area / k);
  // An area beyond the double range would give an infinite side that no
  // refinement can shrink; this form stays finite for every finite box.
  if (std::isinf(side)) side = std::sqrt(FMaxX - FMinX) * std::sqrt((FMaxY - FMinY) / k);
  if (side == 0 || !std::isfinite(side)) return false;
  int32_t cols = 0, rows = 0;
  // The box just computed is the one BuildGrid would compute again.
  if (!SidesFor(side, cols, rows) || !BuildGridOnBounds(cols, rows)) return false;
  double mean = 0;
  static_cast<void>(MeanCellFill(mean));
  // The refinement shrinks the side by at least 1.5 / 1.3 per step, so every
  // side reaches the cap in finitely many steps; a step that gives the grid
  // already built would rebuild it unchanged and is skipped.
  while (mean > 1.5 * PerCell) {
    if (FCols == kMaxSide && FRows == kMaxSide) break;
    const double q = mean / PerCell / 1.3;
    side = side / q;
    if (!SidesFor(side, cols, rows)) return false;
    if (cols == FCols && rows == FRows) continue;
    if (!BuildGridOnBounds(cols, rows)) return false;
    static_cast<void>(MeanCellFill(mean));
  }
  return true;
}

bool TSpatInd::Build(int32_t PerCell, bool GridOnly) {
  if (!AutoGrid(PerCell)) return false;
  if (!GridOnly) {
    FKeyMap.Clear();
    const int32_t n = FPoints.Count();
    for (int32_t i = 1; i <= n; ++i) {
      const auto at = static_cast<size_t>(i - 1);
      static_cast<void>(FKeyMap.Insert(CompositeKey(FIds1[at], FIds2[at]), i));
    }
  } else {
    FPoints.Clear();
  }
  std::vector<int32_t>().swap(FIds1);
  std::vector<int32_t>().swap(FIds2);
  return true;
}

bool TSpatInd::FindPosition(int32_t Id1, int32_t Id2, int32_t& Pos) const {
  return FKeyMap.Find(CompositeKey(Id1, Id2), Pos);
}

bool TSpatInd::QueryBox(double X1, double Y1, double X2, double Y2, int32_t Ring,
                        TCellBox& Box) const {
  if (FCols < 1 || FRows < 1) return false;
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0, cell = 0;
  if (!CellOf(X1, Y1, c1, r1, cell) || !CellOf(X2, Y2, c2, r2, cell)) return false;
  return BoxOfCells(c1, r1, c2, r2, Ring, Box);
}

bool TSpatInd::BoxOfCells(int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t Ring,
                          TCellBox& Box) const {
  if (FCols < 1 || FRows < 1) return false;
  if (c1 > c2) std::swap(c1, c2);
  if (r1 > r2) std::swap(r1, r2);
  // Square the box in cells around its middle; int64 keeps a huge Ring safe.
  int64_t lc = c1, hc = c2, lr = r1, hr = r2;
  const int64_t w = hc - lc;
  const int64_t h = hr - lr;
  if (h < w) {
    const int64_t m = (lr + hr) / 2;
    lr = m - w / 2;
    hr = lr + w;
  } else if (w < h) {
    const int64_t m = (lc + hc) / 2;
    lc = m - h / 2;
    hc = lc + h;
  }
  const int64_t ring = std::max<int32_t>(Ring, 0);
  Box.ColLo = static_cast<int32_t>(std::max<int64_t>(lc - ring, 1));
  Box.ColHi = static_cast<int32_t>(std::min<int64_t>(hc + ring, FCols));
  Box.RowLo = static_cast<int32_t>(std::max<int64_t>(lr - ring, 1));
  Box.RowHi = static_cast<int32_t>(std::min<int64_t>(hr + ring, FRows));
  return true;
}

bool TSpatInd::QueryRing(double X1, double Y1, double X2, double Y2, int32_t Ring, TIntCont& List1,
                         TIntCont& List2) {
  return Query(X1, Y1, X2, Y2, Ring, false, List1, List2);
}

bool TSpatInd::QueryRingLeftOf(double X1, double Y1, double X2, double Y2, int32_t Ring,
                               TIntCont& List1, TIntCont& List2) {
  return Query(X1, Y1, X2, Y2, Ring, true, List1, List2);
}

bool TSpatInd::LeftColumns(double X1, double Y1, double dx, double dy, int64_t RowLo, int64_t RowHi,
                           int64_t& ColLo, int64_t& ColHi) const {
  // The rows' strip, widened by a row on each side: CellOf's rounding may
  // put a point one row off. The line's x is linear in y, so its extreme
  // over the strip lies at one of the strip's edges.
  const double ya = FMinY + static_cast<double>(RowLo - 2) * FCellHeight;
  const double yb = FMinY + static_cast<double>(RowHi + 1) * FCellHeight;
  if (dy == 0) {
    // Left of a horizontal line: above it going right, below it going left.
    if ((dx > 0 && yb < Y1) || (dx < 0 && ya > Y1)) {
      ColLo = 1;
      ColHi = 0;
    }
    return true;
  }
  // Left of the line within the band: x up to (dy > 0) or from (dy < 0) the
  // line's x at one of the band's two edges.
  const double xa = X1 + dx * (ya - Y1) / dy;
  const double xb = X1 + dx * (yb - Y1) / dy;
  const double edge = dy > 0 ? std::max(xa, xb) : std::min(xa, xb);
  if (!std::isfinite(edge)) return false;
  double col = std::floor((edge - FMinX) / FCellWidth) + 1;  // may lie off the grid
  if (!std::isfinite(col)) return false;
  // One column more for the rounding of the bound and of CellOf.
  if (dy > 0) {
    col = std::max(col + 1, 0.0);
    if (col < static_cast<double>(ColHi)) ColHi = static_cast<int64_t>(col);
  } else {
    col = std::min(col - 1, static_cast<double>(FCols) + 1);
    if (col > static_cast<double>(ColLo)) ColLo = static_cast<int64_t>(col);
  }
  return true;
}

bool TSpatInd::CanNarrowRows(double X1, double Y1, double X2, double Y2) const {
  if (FCols < 1 || FRows < 1) return false;
  const double magnitude =
      std::max({std::fabs(FMinX), std::fabs(FMaxX), std::fabs(FMinY), std::fabs(FMaxY),
                std::fabs(X1), std::fabs(Y1), std::fabs(X2), std::fabs(Y2)});
  return std::isfinite(magnitude) && std::min(FCellWidth, FCellHeight) >= 1e-6 * magnitude &&
         (X1 != X2 || Y1 != Y2);
}

bool TSpatInd::NarrowRowLeftOf(double X, double Y, double Dx, double Dy, int32_t Row,
                               int32_t& ColLo, int32_t& ColHi) const {
  return NarrowRowsLeftOf(X, Y, Dx, Dy, Row, Row, ColLo, ColHi);
}

bool TSpatInd::NarrowRowsLeftOf(double X, double Y, double Dx, double Dy, int32_t RowLo,
                                int32_t RowHi, int32_t& ColLo, int32_t& ColHi) const {
  int64_t lo = ColLo, hi = ColHi;
  if (!LeftColumns(X, Y, Dx, Dy, RowLo, RowHi, lo, hi)) return false;
  // The bounds stay within 0 .. Cols + 1.
  ColLo = static_cast<int32_t>(lo);
  ColHi = static_cast<int32_t>(hi);
  return true;
}

void TSpatInd::BandBlocks(int32_t Band, const int32_t*& First, const int32_t*& Last) const {
  First = Last = FBlockCol.data();
  if (Band < 0 || static_cast<size_t>(Band) + 1 >= FBlockStart.size()) return;
  First = FBlockCol.data() + FBlockStart[static_cast<size_t>(Band)];
  Last = FBlockCol.data() + FBlockStart[static_cast<size_t>(Band) + 1];
}

bool TSpatInd::CellsRightOf(double X, double Y, double Dx, double Dy, int32_t RowLo, int32_t RowHi,
                            int32_t ColLo, int32_t ColHi) const {
  const double xa = FMinX + static_cast<double>(ColLo - 2) * FCellWidth;
  const double xb = FMinX + static_cast<double>(ColHi + 1) * FCellWidth;
  const double ya = FMinY + static_cast<double>(RowLo - 2) * FCellHeight;
  const double yb = FMinY + static_cast<double>(RowHi + 1) * FCellHeight;
  auto right = [&](double x, double y) { return Dx * (y - Y) - Dy * (x - X) < 0; };
  return right(xa, ya) && right(xa, yb) && right(xb, ya) && right(xb, yb);
}

bool TSpatInd::BandHolds(int32_t Band, int32_t ColLo, int32_t ColHi) const {
  const auto stride = static_cast<size_t>(FCols) + 1;
  if (Band < 0 || FBandPrefix.empty() || static_cast<size_t>(Band) >= FBandPrefix.size() / stride)
    return false;
  ColLo = std::max<int32_t>(ColLo, 1);
  ColHi = std::min<int32_t>(ColHi, FCols);
  if (ColLo > ColHi) return false;
  const size_t base = static_cast<size_t>(Band) * stride;
  return FBandPrefix[base + static_cast<size_t>(ColHi)] !=
         FBandPrefix[base + static_cast<size_t>(ColLo) - 1];
}

void TSpatInd::RowSlots(int32_t Row, int32_t ColLo, int32_t ColHi, size_t& Lo, size_t& Hi) const {
  const int64_t base = static_cast<int64_t>(Row - 1) * FCols;
  SlotRange(base + ColLo, base + ColHi, Lo, Hi);
}

bool TSpatInd::Query(double X1, double Y1, double X2, double Y2, int32_t Ring, bool LeftOnly,
                     TIntCont& List1, TIntCont& List2) {
  TCellBox box;
  if (!QueryBox(X1, Y1, X2, Y2, Ring, box)) return false;
  const int64_t lc = box.ColLo, hc = box.ColHi, lr = box.RowLo, hr = box.RowHi;
  // The cull is trusted only where the cells are far wider than the last
  // place of the coordinates and the line has a direction.
  const bool cull = LeftOnly && CanNarrowRows(X1, Y1, X2, Y2);

  List1.Reset();
  List2.Reset();
  // The cells of one row are consecutive numbers, so each row is one run of
  // slots. One allocation for the whole answer: the lists grow by 10 a step.
  std::vector<std::pair<size_t, size_t>> runs;
  runs.reserve(static_cast<size_t>(hr - lr + 1));
  size_t total = 0;
  for (int64_t r = lr; r <= hr; ++r) {
    int64_t from = lc, to = hc;
    if (cull && !LeftColumns(X1, Y1, X2 - X1, Y2 - Y1, r, r, from, to)) {
      from = lc;
      to = hc;
    }
    if (from > to) continue;
    size_t lo = 0, hi = 0;
    SlotRange((r - 1) * FCols + from, (r - 1) * FCols + to, lo, hi);
    if (lo < hi) runs.emplace_back(lo, hi);
    total += hi - lo;
  }
  List1.Grow(static_cast<int32_t>(total));
  List2.Grow(static_cast<int32_t>(total));
  for (const auto& [lo, hi] : runs) {
    for (size_t s = lo; s < hi; ++s) {
      List1.Add(FCells1[s]);
      List2.Add(FCells2.empty() ? FSecondId : FCells2[s]);
    }
  }
  return true;
}

bool TSpatInd::FindExtremes(const TDoubleDoubleCont& Points, int32_t& IMinX, int32_t& IMaxX,
                            int32_t& IMinY, int32_t& IMaxY) {
  IMinX = IMaxX = IMinY = IMaxY = 0;
  const int32_t n = Points.Count();
  const TPointXY* p = Points.Items();
  // The extremes start at the first finite point, so no finite input leaves
  // an index 0 (a start at +-1.7E308 would for coordinates beyond it).
  int32_t first = 0;
  while (first < n && !IsFinite(p[first])) ++first;
  if (first == n) return false;
  double minX = p[first].X, maxX = p[first].X, minY = p[first].Y, maxY = p[first].Y;
  IMinX = IMaxX = IMinY = IMaxY = first + 1;
  for (int32_t i = first + 1; i < n; ++i) {
    if (!IsFinite(p[i])) continue;
    if (p[i].X < minX) {
      minX = p[i].X;
      IMinX = i + 1;
    }
    if (p[i].X > maxX) {
      maxX = p[i].X;
      IMaxX = i + 1;
    }
    if (p[i].Y < minY) {
      minY = p[i].Y;
      IMinY = i + 1;
    }
    if (p[i].Y > maxY) {
      maxY = p[i].Y;
      IMaxY = i + 1;
    }
  }
  return true;
}

}  // namespace varnel
