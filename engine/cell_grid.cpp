// The cell grid: points bucketed by cell, edges listed in the cells they pass
// through, sparse cells merged into blocks headed by their first cell.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace {

constexpr double kMaxGridSide = 3000.0;  // columns and rows of one grid, both sizings
// A grid whose occupied cells hold on average more than kRefineAbove times
// the points a cell should hold is built again with cells sized for
// kRefineTarget times that many.
constexpr double kRefineAbove = 1.5;
constexpr double kRefineTarget = 1.3;

// The box a grid is built over. The front ranks apexes by products of up to
// three coordinate differences, and divides by them; the grid divides the
// extents by cell sides. With every coordinate at most kMaxCoordinate in
// magnitude and both extents at least kMinExtent, all of these stay finite,
// and those formed from the extents stay normal: (2e100)^3 * 8 < 1.7e308 and
// (1e-100)^3 > 2.3e-308. A box outside this range gets no grid (the limits
// live in base/geometry.hpp, where the tools read them for their messages).
// A cell spans at least this many units in the last place of its axis'
// largest coordinate, so that cell sides are distinct doubles.
constexpr double kMinCellUlps = 16.0;
// A cell side the rounding bounds of the front take as far wider than the
// last place of a coordinate of this magnitude: at least this share of it.
constexpr double kCellShareOfMagnitude = 1e-9;

// trunc(extent / side) + 1, capped in double before converting; magnitude is
// the largest coordinate magnitude on the axis.
int32_t GridSideCount(double extent, double side, double magnitude) {
  double n = std::trunc(extent / side) + 1.0;
  if (!(n <= kMaxGridSide)) n = kMaxGridSide;
  const double ulp = std::ldexp(1.0, std::ilogb(magnitude) - 52);
  const double representable = std::max(1.0, std::floor(extent / (kMinCellUlps * ulp)));
  if (n > representable) n = representable;
  return TruncToInt32(n);
}

// Mean count of the cells holding two or more points; false when none does.
// An empty cell has no record of its own, so the records are all there is to
// read.
bool MeanCellOccupancy(const tri_detail::TCellRecords<TPointCell>& cells, double& mean) {
  mean = 0;
  int64_t sum = 0;
  int64_t occupied = 0;
  for (size_t slot = 1; slot <= cells.RecordCount(); ++slot) {
    const int32_t c = cells.Record(slot).Count;
    if (c >= 2) {
      sum += c;
      ++occupied;
    }
  }
  if (occupied == 0) return false;
  mean = static_cast<double>(sum) / static_cast<double>(occupied);
  return true;
}

}  // namespace

TPointCell TTriangle::PointCell(int32_t Cell) const {
  if (!IsCell(Cell)) return TPointCell{};
  TPointCell cell = CellAt(Cell);
  cell.Owner = CellOwner(Cell);
  return cell;
}

TEdgeCell TTriangle::EdgeCell(int32_t Cell) const {
  // The lists a reader sees hold every edge made so far.
  const_cast<TTriangle*>(this)->ListWaitingEdges();
  if (!IsEdgeCell(Cell)) return TEdgeCell{};
  return EdgeCellAt(Cell);
}

void TTriangle::ClearPointCells() {
  FCells.Release();
  FCellOwners.Release();
  FCellCount = 0;
  FCellCols = 0;
  FCellRows = 0;
  FCellList.Clear();
  FCellSet.Release();
  FScanned.Release();
  InvalidateScanIndex();
}

void TTriangle::ClearEdgeCells() {
  FEdgeCells.Release();
  // The edges made so far were listed in cells that are gone.
  FListedEdges = FEdgeCount;
  FEdgeCellCount = 0;
  FEdgeCellCols = 0;
  FEdgeCellRows = 0;
  FNearValid = false;
}

bool TTriangle::BuildCellGrid() {
  FGridCertifiable = false;
  FCoverCertifiable = false;
  // Why a refused grid was refused; the run reports it (LastRunStatus).
  const auto refuse = [this](TRunStatus Why) {
    FGridStatus = Why;
    return false;
  };
  if (!RecomputeBounds()) return refuse(TRunStatus::kNoPoints);
  if (FPointsPerCell < 1) return refuse(TRunStatus::kBadParameters);
  if (!std::isfinite(FMinX) || !std::isfinite(FMaxX) || !std::isfinite(FMinY) ||
      !std::isfinite(FMaxY)) {
    return refuse(TRunStatus::kNonFiniteCoordinates);
  }
  const double width = FMaxX - FMinX;
  const double height = FMaxY - FMinY;
  if (!std::isfinite(width) || !std::isfinite(height)) {
    return refuse(TRunStatus::kCoordinatesTooLarge);
  }
  const double magnitudeX = std::max(std::fabs(FMinX), std::fabs(FMaxX));
  const double magnitudeY = std::max(std::fabs(FMinY), std::fabs(FMaxY));
  if (!(std::max(magnitudeX, magnitudeY) <= kMaxCoordinate)) {
    return refuse(TRunStatus::kCoordinatesTooLarge);
  }
  if (!(width >= kMinExtent) || !(height >= kMinExtent)) return refuse(TRunStatus::kExtentTooSmall);
  int32_t wanted = FPoints.Count / FPointsPerCell;
  if (wanted < 1) wanted = 1;
  const double area = width * height;
  if (!(area > 0) || !std::isfinite(area)) return refuse(TRunStatus::kNoGrid);
  double side = std::sqrt(area / wanted);
  if (!(side > 0)) return refuse(TRunStatus::kNoGrid);
  int32_t cols = GridSideCount(width, side, magnitudeX);
  int32_t rows = GridSideCount(height, side, magnitudeY);
  if (cols < 1 || rows < 1) return refuse(TRunStatus::kNoGrid);
  FGridCols = cols;
  FGridRows = rows;
  FCellWidth = width / cols;
  FCellHeight = height / rows;
  if (!BuildPointCells(FGridCols, FGridRows)) return refuse(TRunStatus::kNoGrid);

  double mean = 0;
  if (MeanCellOccupancy(FCells, mean) && mean > kRefineAbove * FPointsPerCell) {
    const double f = mean / FPointsPerCell / kRefineTarget;
    side = side / f;
    cols = GridSideCount(width, side, magnitudeX);
    rows = GridSideCount(height, side, magnitudeY);
    FGridCols = cols;
    FGridRows = rows;
    FCellWidth = width / cols;
    FCellHeight = height / rows;
    static_cast<void>(BuildPointCells(FGridCols, FGridRows));
  }
  static_cast<void>(BuildEdgeCells(FGridCols, FGridRows));
  static_cast<void>(RemovePointsOnEdges(FOnEdgeCount));
  static_cast<void>(RemoveDuplicatePoints(FDuplicateCount));
  static_cast<void>(MergeSparseCells());
  BuildScanIndex();
  // Scale limits of the rounding bounds: no overflow or underflow in the
  // products of the front's tests, and cells far wider than the last place
  // of the coordinates.
  FBoxMagnitude = std::max(magnitudeX, magnitudeY);
  const double cellSide = std::min(FCellWidth, FCellHeight);
  const bool scaled =
      std::isfinite(FBoxMagnitude) && FBoxMagnitude <= kMaxCoordinate && cellSide >= kMinExtent;
  // The crossing-test bands and the completion's own certificate compare
  // errors of the box's magnitude with the smaller cell side.
  FGridCertifiable = scaled && cellSide >= kCellShareOfMagnitude * FBoxMagnitude;
  // The completion's gathering bounds the rounding of each coordinate by
  // the box's magnitude and pads its ranges by one cell for the rounding of
  // the cell sides, which on each axis is a few units in the last place of
  // that axis' coordinates: on a box far longer than high (1e6 by 1e-6) the
  // cells are far wider than that on both axes, though not far wider than
  // the last place of the larger axis.
  FCoverCertifiable = scaled && FCellWidth >= kCellShareOfMagnitude * magnitudeX &&
                      FCellHeight >= kCellShareOfMagnitude * magnitudeY;
  return true;
}

bool TTriangle::RecomputeBounds() {
  if (FPoints.Count < 1) return false;
  FMinX = kEmptyMin;
  FMinY = kEmptyMin;
  FMaxX = kEmptyMax;
  FMaxY = kEmptyMax;
  bool nanX = false, nanY = false;
  for (int32_t i = 1; i <= FPoints.Count; ++i) {
    const TTriPoint& p = PointAt(i);
    if (!(p.X >= FMinX)) FMinX = p.X;
    if (!(p.X <= FMaxX)) FMaxX = p.X;
    if (!(p.Y >= FMinY)) FMinY = p.Y;
    if (!(p.Y <= FMaxY)) FMaxY = p.Y;
    nanX = nanX || p.X != p.X;
    nanY = nanY || p.Y != p.Y;
  }
  // A NaN coordinate makes the box NaN, so that no grid is built over it;
  // the points after it would otherwise start the box anew, leaving those
  // before it outside.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (nanX) FMinX = FMaxX = kNaN;
  if (nanY) FMinY = FMaxY = kNaN;
  return true;
}

bool TTriangle::BuildPointCells(int32_t Cols, int32_t Rows) {
  if (Cols < 1 || Rows < 1) return false;
  const int64_t count = static_cast<int64_t>(Cols) * Rows;
  if (count > INT32_MAX - 1) return false;
  ClearPointCells();
  FCellCols = Cols;
  FCellRows = Rows;
  FCellCount = static_cast<int32_t>(count);
  FCells.Reset(static_cast<size_t>(count));
  FCellOwners.Assign(static_cast<size_t>(count) + 1);
  FCellSet.Resize(static_cast<size_t>(count) + 1);
  FScanned.Resize(static_cast<size_t>(count) + 1);
  // Each cell's list is sized once from a first count, then filled in point
  // order: one allocation a cell, and no call a point.
  std::vector<int32_t> cellOf(static_cast<size_t>(FPoints.Count) + 1, 0);
  tri_detail::TZeroArray<int32_t> sizes;  // by cell, written where a point falls
  sizes.Assign(static_cast<size_t>(count) + 1);
  for (int32_t p = 1; p <= FPoints.Count; ++p) {
    int32_t c = 0;
    int32_t r = 0;
    static_cast<void>(CellOfPoint(p, c, r));
    c = std::clamp(c, 1, FCellCols);
    r = std::clamp(r, 1, FCellRows);
    const int32_t n = PointCellNumber(c, r);
    ItemAt(cellOf, p) = n;
    ++ItemAt(sizes, n);
  }
  // The lists as AddPointToCell would leave them, point after point: the
  // count, the capacity in steps of ten, the points in their order. Records
  // are made in cell order, so that walks over the cells read them in turn.
  int32_t occupied = 0;
  for (size_t n = 1; n <= static_cast<size_t>(count); ++n) occupied += sizes[n] > 0;
  FCells.Reserve(static_cast<size_t>(occupied));
  for (int32_t n = 1; n <= FCellCount; ++n) {
    const int32_t listed = ItemAt(sizes, n);
    if (listed == 0) continue;
    TPointCell& cell = TouchCell(n);
    cell.Items.resize(static_cast<size_t>(listed));
    cell.Count = listed;
    cell.Capacity = SaturateToInt32((int64_t{listed} + 9) / 10 * 10);
    ItemAt(sizes, n) = 0;
  }
  for (int32_t p = 1; p <= FPoints.Count; ++p) {
    const int32_t n = ItemAt(cellOf, p);
    TPointCell& cell = TouchCell(n);
    ItemAt(cell.Items, ItemAt(sizes, n)++) = p;
  }
  InvalidateScanIndex();
  return true;
}

bool TTriangle::BuildEdgeCells(int32_t Cols, int32_t Rows) {
  ClearEdgeCells();
  if (Cols < 1 || Rows < 1) return false;
  const int64_t count = static_cast<int64_t>(Cols) * Rows;
  if (count > INT32_MAX - 1) return false;
  FEdgeCellCols = Cols;
  FEdgeCellRows = Rows;
  FEdgeCellCount = static_cast<int32_t>(count);
  FEdgeCells.Reset(static_cast<size_t>(count));
  for (int32_t e = 1; e <= FEdgeCount; ++e) static_cast<void>(RegisterEdge(e));
  FListedEdges = FEdgeCount;
  return true;
}

bool TTriangle::CellOfPoint(int32_t Point, int32_t& Col, int32_t& Row) const {
  Col = 0;
  Row = 0;
  if (!IsPoint(Point)) return false;
  const TTriPoint& p = PointAt(Point);
  return CellOfXY(Col, Row, p.X, p.Y);
}

bool TTriangle::AddPointToCellAt(int32_t Point, int32_t Col, int32_t Row) {
  if (Col < 1) Col = 1;
  if (Row < 1) Row = 1;
  if (Col > FCellCols) Col = FCellCols;
  if (Row > FCellRows) Row = FCellRows;
  return AddPointToCell(Point, PointCellNumber(Col, Row));
}

bool TTriangle::AddPointToCell(int32_t Point, int32_t Cell) {
  if (!IsCell(Cell)) return false;
  TPointCell& cell = TouchCell(Cell);
  ++cell.Count;
  if (cell.Count > cell.Capacity) cell.Capacity = SaturateToInt32(int64_t{cell.Capacity} + 10);
  if (static_cast<size_t>(cell.Count) > cell.Items.size()) {
    cell.Items.push_back(Point);
  } else {
    ItemAt(cell.Items, cell.Count - 1) = Point;
  }
  InvalidateScanIndex();
  return true;
}

bool TTriangle::AddEdgeToCell(int32_t Edge, int32_t Cell) {
  if (!IsEdgeCell(Cell)) return false;
  TEdgeCell& cell = TouchEdgeCell(Cell);
  ++cell.Count;
  if (cell.Count > cell.Capacity) {
    // Ten slots at a time; the storage behind them grows by half, so that a
    // cell's list (a few dozen entries, some hundreds in a merged block) is
    // not copied every ten.
    cell.Capacity = SaturateToInt32(int64_t{cell.Count} + 10);
    const size_t room = cell.Items.capacity();
    if (room < static_cast<size_t>(cell.Capacity)) {
      cell.Items.reserve(std::max(static_cast<size_t>(cell.Capacity), room + room / 2));
    }
  }
  cell.Items.push_back(Edge);
  return true;
}

bool TTriangle::MergeSparseCells() {
  const int64_t half = FPointsPerCell / 2;
  const int64_t full = 3 * half;
  bool merged = false;
  for (int32_t i = 1; i <= FCellRows; ++i) {
    for (int32_t j = 1; j <= FCellCols; ++j) {
      const int32_t b = PointCellNumber(j, i);
      {
        const TPointCell& head = CellAt(b);
        if (head.Alone != 1 || CellOwner(b) != 0 || head.Count >= half) continue;
      }
      int32_t k = j;
      int32_t l = i;
      // A cell a step has visited is merged or refused, and stays refused
      // (a head stays one, an owner is never taken back): where the last
      // column or row was clamped and so is the one visited before, only
      // its cell in the new row or column is new to the step. Over points
      // on a line most cells are empty and their blocks reach the grid's
      // side, whose column or row would otherwise be read again each step.
      int32_t visitedCol = 0, visitedRow = 0;
      // Most of those cells are empty: one joins the block as MergeCell would
      // take it, by its owner alone, and the scan index is given up once
      // after the whole merge instead of for each cell.
      bool headMarked = false;
      const auto take = [&](int32_t n) {
        if (n == b || CellAt(n).Alone != 1 || CellOwner(n) != 0) return;
        if (CellAt(n).Count == 0) {
          if (!headMarked) TouchCell(b).Alone = 0;
          ItemAt(FCellOwners, n) = b;
        } else {
          static_cast<void>(MergeCell(n, b));
        }
        headMarked = true;
      };
      while (CellAt(b).Count < full) {
        ++k;
        ++l;
        if (k > FCellCols && l > FCellRows) break;
        if (k > FCellCols) k = FCellCols;
        if (l > FCellRows) l = FCellRows;
        for (int32_t d = k == visitedCol ? l : i; d <= l; ++d) take(PointCellNumber(k, d));
        for (int32_t d = l == visitedRow ? k : j; d <= k; ++d) take(PointCellNumber(d, l));
        visitedCol = k;
        visitedRow = l;
      }
      merged = merged || headMarked;
      TPointCell& head = TouchCell(b);
      head.BlockCol1 = j;
      head.BlockRow1 = i;
      head.BlockCol2 = k;
      head.BlockRow2 = l;
    }
  }
  if (merged) InvalidateScanIndex();
  return true;
}

bool TTriangle::MergeCell(int32_t Cell, int32_t Head) {
  if (Cell == Head) return false;
  if (!IsCell(Cell) || !IsCell(Head)) return false;
  // Head's record first: making a record may move the others.
  TouchCell(Head).Alone = 0;
  const int32_t n = CellAt(Cell).Count;
  for (int32_t k = 0; k < n; ++k) {
    // Index again each time: appending to Head never moves Cell's items, but
    // keep no reference across the call anyway.
    const int32_t point = ItemAt(CellAt(Cell).Items, k);
    static_cast<void>(AddPointToCell(point, Head));
  }
  // An empty cell keeps no record: its owner is all that changes.
  if (n > 0) TouchCell(Cell).Count = 0;
  ItemAt(FCellOwners, Cell) = Head;
  InvalidateScanIndex();
  return true;
}

// The duplicate search reads every cell's point records, which lie in random
// order: the records of the next cell and the list of the one after start
// loading while this cell is worked.
// An empty cell (most of a grid refined over a line) has no record to read.
void TTriangle::PrefetchCellPoints(int32_t Cell) const {
  if (Cell < 0 || Cell + 1 > FCellCount) return;
  if (FCells.SlotOf(Cell + 1) != 0) {
    const TPointCell& next = CellAt(Cell + 1);
    const size_t listed = std::min(static_cast<size_t>(std::max(next.Count, 0)), next.Items.size());
    for (size_t k = 0; k < listed; ++k) {
      const int32_t p = next.Items[k];
      if (IsPoint(p)) __builtin_prefetch(&PointAt(p));
    }
  }
  if (Cell + 2 > FCellCount || FCells.SlotOf(Cell + 2) == 0) return;
  const TPointCell& after = CellAt(Cell + 2);
  if (!after.Items.empty()) __builtin_prefetch(after.Items.data());
}

void TTriangle::EnsureScanIndex() {
  if (!FScan.Valid) BuildScanIndex();
}

void TTriangle::ReleaseScanIndex() {
  InvalidateScanIndex();
  FScan.Release();
}

// The compact copy the candidate scan reads: for every cell the usable points
// of its list, in list order, with their coordinates beside them; and the
// head list with the cell rectangle each head's points come from.
void TTriangle::BuildScanIndex() {
  const size_t cells = static_cast<size_t>(FCellCount);
  FScan.Ranges.Assign(cells + 1);
  FScan.XY.clear();
  FScan.Id.clear();
  int64_t total = 0;
  for (size_t slot = 1; slot <= FCells.RecordCount(); ++slot) total += FCells.Record(slot).Count;
  FScan.XY.reserve(static_cast<size_t>(total));
  FScan.Id.reserve(static_cast<size_t>(total));
  FScan.Pos.assign(static_cast<size_t>(FPoints.Count) + 1, -1);
  // About one entry for every eight points, from 2^8 to 2^15.
  FScan.PlaceBits = 8;
  while (FScan.PlaceBits < 15 && (int64_t{8} << FScan.PlaceBits) < FPoints.Count) ++FScan.PlaceBits;
  FScan.PlaceCache.assign(size_t{1} << FScan.PlaceBits, tri_detail::TScanIndex::TPlaceEntry{});
  int32_t largest = 0;
  for (int32_t n = 1; n <= FCellCount; ++n) {
    const TPointCell& cell = CellAt(n);
    // An empty cell's range stays {0, 0}, and its page unwritten.
    if (cell.Count < 1) continue;
    const int32_t first = static_cast<int32_t>(FScan.Id.size());
    for (int32_t k = 0; k < cell.Count; ++k) {
      const int32_t o = ItemAt(cell.Items, k);
      if (!IsPoint(o)) continue;
      const TTriPoint& p = PointAt(o);
      if (p.Num <= 0) continue;
      ItemAt(FScan.Pos, o) = static_cast<int32_t>(FScan.Id.size());
      FScan.XY.push_back(TPointXY{p.X, p.Y});
      FScan.Id.push_back(o);
    }
    const int32_t end = static_cast<int32_t>(FScan.Id.size());
    ItemAt(FScan.Ranges, n) = tri_detail::TPlaceRange{first, end};
    largest = std::max(largest, end - first);
  }
  // The vector kernel stores four lanes at a time.
  FScanLeft.assign(static_cast<size_t>(largest) + 4, 0);
  FScanUnsure.assign(static_cast<size_t>(largest) + 4, 0);
  FScanValue.assign(static_cast<size_t>(largest) + 4, 0.0);
  FScanLow.assign(static_cast<size_t>(largest) + 4, 0.0);
  FScanEntries.assign(static_cast<size_t>(largest) + 1, TDoubleInt{});

  FScan.Heads.clear();
  // By record: a cell that lists points has one.
  std::vector<int32_t> headIndex(FCells.RecordCount() + 1, -1);
  for (int32_t r = 1; r <= FCellRows; ++r) {
    for (int32_t c = 1; c <= FCellCols; ++c) {
      const int32_t n = PointCellNumber(c, r);
      if (CellAt(n).Count < 1) continue;
      ItemAt(headIndex, FCells.SlotOf(n)) = static_cast<int32_t>(FScan.Heads.size());
      FScan.Heads.push_back(tri_detail::THead{n, c, r, c, r});
    }
  }
  // A head's rectangle covers every cell merged into it.
  for (int32_t r = 1; r <= FCellRows; ++r) {
    for (int32_t c = 1; c <= FCellCols; ++c) {
      const int32_t n = PointCellNumber(c, r);
      const int32_t owner = CellOwner(n);
      if (!IsCell(owner)) continue;
      const int32_t h = ItemAt(headIndex, FCells.SlotOf(owner));
      if (h < 0) continue;
      tri_detail::THead& head = ItemAt(FScan.Heads, h);
      head.Col1 = std::min(head.Col1, c);
      head.Col2 = std::max(head.Col2, c);
      head.Row1 = std::min(head.Row1, r);
      head.Row2 = std::max(head.Row2, r);
    }
  }
  FScan.BlockHeads.clear();
  for (size_t i = 0; i < FScan.Heads.size(); ++i) {
    const tri_detail::THead& h = FScan.Heads[i];
    if (h.Col1 != h.Col2 || h.Row1 != h.Row2) FScan.BlockHeads.push_back(static_cast<int32_t>(i));
  }
  FScan.Valid = true;
}

}  // namespace varnel
