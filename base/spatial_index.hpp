#pragma once
// TSpatInd: a uniform grid over a point set; each point carries two ids.
//
// Cells are numbered from 1: column C (1..Cols, along x from the box's least
// x) and row R (1..Rows, along y from its least y) give cell C + (R - 1) * Cols.
// Every point lies in exactly one cell; a cell keeps the ids of its points in
// the order the points were added.
//
// Typical use: Clear; AddPoint for each point (Id1 = its number); Build(10,
// true); then QueryRing as often as needed.

#include <cstdint>
#include <vector>

#include "base/containers.hpp"
#include "base/keyed_maps.hpp"

namespace varnel {

class TSpatInd {
 public:
  // Neither grid side grows beyond this many cells.
  static constexpr int32_t kMaxSide = 3000;

  TSpatInd();
  ~TSpatInd();
  TSpatInd(const TSpatInd&) = delete;
  TSpatInd& operator=(const TSpatInd&) = delete;

  // ClearGrid, then ClearPoints.
  void Clear();
  // Drops the points, both id lists and the key map; the grid stays.
  void ClearPoints();
  // Drops the grid; sizes and box to 0; the points stay.
  void ClearGrid();

  // Always true.
  bool AddPoint(const TPointXY& P, int32_t Id1, int32_t Id2);

  // Box of the held points, starting at point 1 (strict comparisons). False
  // when no point is held.
  [[nodiscard]] bool CalcBounds();
  // Cell of (X, Y), clamped into the grid; a point outside the box lands in
  // the nearest border cell, a NaN coordinate in the first column or row.
  // False (all outputs 0) when there is no grid.
  [[nodiscard]] bool CellOf(double X, double Y, int32_t& Col, int32_t& Row, int32_t& Cell) const;
  // Discards any grid, then buckets the held points into Cols x Rows cells.
  // False when a size is below 1 or above kMaxSide, no point is held, or the
  // box is flat or not finite.
  [[nodiscard]] bool BuildGrid(int32_t Cols, int32_t Rows);
  // Mean id count of the non-empty cells; false (Mean 0) when none.
  [[nodiscard]] bool MeanCellFill(double& Mean) const;
  // Sizes the grid for about PerCell points per cell, then shrinks the cells
  // while the non-empty ones average more than 1.5 x PerCell. Each side is
  // capped at kMaxSide cells, and the refinement stops once both sides sit
  // at the cap; the last grid built is kept.
  [[nodiscard]] bool AutoGrid(int32_t PerCell);
  // AutoGrid, then: GridOnly false fills the key map (Id1, Id2) -> position
  // and keeps the points; GridOnly true drops the points. Both id lists are
  // dropped either way. False, points untouched, when AutoGrid fails.
  [[nodiscard]] bool Build(int32_t PerCell, bool GridOnly);
  // Ids of the points in the cell box of the two points, made square and
  // widened by Ring cells (negative counts as 0), clamped to the grid; row by
  // row from the lowest, each row left to right. False, lists untouched, when
  // there is no grid.
  [[nodiscard]] bool QueryRing(double X1, double Y1, double X2, double Y2, int32_t Ring,
                               TIntCont& List1, TIntCont& List2);
  // QueryRing without the cells that lie wholly right of the directed line
  // (X1, Y1) -> (X2, Y2), a cell's width and height away: the ids it leaves
  // out are all of points strictly right of the line, and the others come
  // in the same order. Where the cells are too small beside the
  // coordinates to trust that, it is QueryRing.
  [[nodiscard]] bool QueryRingLeftOf(double X1, double Y1, double X2, double Y2, int32_t Ring,
                                     TIntCont& List1, TIntCont& List2);
  // The cells QueryRing reads for the same arguments: columns ColLo..ColHi
  // and rows RowLo..RowHi. False (box untouched) when there is no grid.
  struct TCellBox {
    int32_t ColLo = 0, ColHi = 0, RowLo = 0, RowHi = 0;
    [[nodiscard]] bool Within(const TCellBox& Outer) const {
      return ColLo >= Outer.ColLo && ColHi <= Outer.ColHi && RowLo >= Outer.RowLo &&
             RowHi <= Outer.RowHi;
    }
  };
  [[nodiscard]] bool QueryBox(double X1, double Y1, double X2, double Y2, int32_t Ring,
                              TCellBox& Box) const;
  // QueryBox of the two points in the given cells (column, row; from CellOf).
  [[nodiscard]] bool BoxOfCells(int32_t Col1, int32_t Row1, int32_t Col2, int32_t Row2,
                                int32_t Ring, TCellBox& Box) const;

  // Reading the cells row by row, for callers that narrow each row as they
  // go (QueryRingLeftOf is the fixed form of this).
  //
  // The cells are wide enough beside the coordinates of the box and of the
  // two points to narrow a row by a line through them: what
  // QueryRingLeftOf also requires before it leaves cells out.
  [[nodiscard]] bool CanNarrowRows(double X1, double Y1, double X2, double Y2) const;
  // Narrows ColLo..ColHi of Row to the columns that may hold points on or
  // left of the line through (X, Y) with direction (Dx, Dy); the columns
  // left out hold only points strictly right of it, by more than a cell's
  // width or height. False (bounds untouched) when the bound cannot be
  // computed; valid only where CanNarrowRows holds for points on the line.
  [[nodiscard]] bool NarrowRowLeftOf(double X, double Y, double Dx, double Dy, int32_t Row,
                                     int32_t& ColLo, int32_t& ColHi) const;
  // The ids of columns ColLo..ColHi of Row (within the grid): slots
  // [Lo, Hi) of SlotIds(). Slots run in QueryRing's order: by row, then
  // column, then addition.
  void RowSlots(int32_t Row, int32_t ColLo, int32_t ColHi, size_t& Lo, size_t& Hi) const;
  // The rows are also grouped in bands of RowBand() rows (band B holds rows
  // B * RowBand() + 1 up to the next band's first), so that a caller can
  // pass over a band with nothing in the columns it narrowed to in one step
  // instead of row by row: on a cloud whose points all lie near the
  // outline, most rows of a query hold nothing where it looks.
  [[nodiscard]] int32_t RowBand() const { return FBandRows; }
  // NarrowRowLeftOf for every row of RowLo..RowHi at once: the columns left
  // out hold only points strictly right of the line in each of those rows.
  [[nodiscard]] bool NarrowRowsLeftOf(double X, double Y, double Dx, double Dy, int32_t RowLo,
                                      int32_t RowHi, int32_t& ColLo, int32_t& ColHi) const;
  // Some point lies in columns ColLo..ColHi (clamped to the grid) of band
  // Band's rows.
  [[nodiscard]] bool BandHolds(int32_t Band, int32_t ColLo, int32_t ColHi) const;
  // A band's columns are grouped in blocks of RowBand() columns (block J
  // holds columns J * RowBand() + 1 up to the next block's first); the
  // blocks of band Band that hold a point are [First, Last), ascending.
  void BandBlocks(int32_t Band, const int32_t*& First, const int32_t*& Last) const;
  // Every point of the cells in rows RowLo..RowHi and columns ColLo..ColHi
  // lies strictly right of the line through (X, Y) with direction (Dx, Dy):
  // the cells' box, widened by a cell on each side for the rounding of the
  // test and of CellOf, lies wholly right of it. Valid where CanNarrowRows
  // holds for points on the line.
  [[nodiscard]] bool CellsRightOf(double X, double Y, double Dx, double Dy, int32_t RowLo,
                                  int32_t RowHi, int32_t ColLo, int32_t ColHi) const;
  [[nodiscard]] const int32_t* SlotIds() const { return FCells1.data(); }
  // Positions of the first point with the least x, greatest x, least y and
  // greatest y. Points with a non-finite coordinate take no part; false (all
  // four 0) when no point is finite.
  [[nodiscard]] static bool FindExtremes(const TDoubleDoubleCont& Points, int32_t& IMinX,
                                         int32_t& IMaxX, int32_t& IMinY, int32_t& IMaxY);

  // Read access.
  [[nodiscard]] int32_t CellCount() const { return FCellCount; }
  [[nodiscard]] int32_t Cols() const { return FCols; }
  [[nodiscard]] int32_t Rows() const { return FRows; }
  [[nodiscard]] double CellWidth() const { return FCellWidth; }
  [[nodiscard]] double CellHeight() const { return FCellHeight; }
  [[nodiscard]] double MinX() const { return FMinX; }
  [[nodiscard]] double MinY() const { return FMinY; }
  [[nodiscard]] double MaxX() const { return FMaxX; }
  [[nodiscard]] double MaxY() const { return FMaxY; }
  [[nodiscard]] const TDoubleDoubleCont& Points() const { return FPoints; }
  [[nodiscard]] int32_t IdCount() const { return static_cast<int32_t>(FIds1.size()); }
  // Number of ids in a cell (0 outside 1..CellCount).
  [[nodiscard]] int32_t CellFill(int32_t Cell) const;
  // Position stored for (Id1, Id2) by Build(.., false); false when absent.
  [[nodiscard]] bool FindPosition(int32_t Id1, int32_t Id2, int32_t& Pos) const;
  [[nodiscard]] int32_t KeyCount() const { return FKeyMap.Count(); }

 private:
  [[nodiscard]] bool Query(double X1, double Y1, double X2, double Y2, int32_t Ring, bool LeftOnly,
                           TIntCont& List1, TIntCont& List2);
  // NarrowRowLeftOf on 64-bit bounds.
  [[nodiscard]] bool LeftColumns(double X, double Y, double Dx, double Dy, int64_t RowLo,
                                 int64_t RowHi, int64_t& ColLo, int64_t& ColHi) const;
  // Cell sides for a square cell of the given side, each capped at kMaxSide;
  // false when the side gives no usable size.
  [[nodiscard]] bool SidesFor(double Side, int32_t& Cols, int32_t& Rows) const;

  int32_t FCellCount = 0;
  int32_t FCols = 0;
  int32_t FRows = 0;
  double FCellWidth = 0;
  double FCellHeight = 0;
  double FMinX = 0;
  double FMinY = 0;
  double FMaxX = 0;
  double FMaxY = 0;
  // Slots [Lo, Hi) of the cells First..Last in the packed cell lists.
  void SlotRange(int64_t First, int64_t Last, size_t& Lo, size_t& Hi) const;
  // BuildGrid over the box already held (from CalcBounds).
  [[nodiscard]] bool BuildGridOnBounds(int32_t Cols, int32_t Rows);
  // BuildGrid's work once the box is known and valid.
  void Bucket(int32_t Cols, int32_t Rows);

  // The cell lists, packed: one slot per point, ordered by cell and within a
  // cell by addition. Where the cells are not many more than the points,
  // FCellStart holds the first slot of every cell (cell c's slots are
  // [FCellStart[c], FCellStart[c + 1])); otherwise FSlotCell holds each
  // slot's cell number, so a run of cells is found by binary search and
  // memory follows the point count, not the cell count.
  std::vector<int32_t> FCellStart;
  std::vector<int32_t> FSlotCell;
  std::vector<int32_t> FCells1;
  // Empty when every point has the second id FSecondId.
  std::vector<int32_t> FCells2;
  int32_t FSecondId = 0;
  // Per band of FBandRows rows, Cols + 1 counts: entry C is the number of
  // the band's points in columns 1..C.
  int32_t FBandRows = 1;
  std::vector<int32_t> FBandPrefix;
  // Band B's non-empty blocks are FBlockCol[FBlockStart[B] .. FBlockStart[B + 1]).
  std::vector<int32_t> FBlockStart;
  std::vector<int32_t> FBlockCol;
  TDoubleDoubleCont FPoints;
  std::vector<int32_t> FIds1;
  std::vector<int32_t> FIds2;
  TMapII64 FKeyMap;
};

}  // namespace varnel
