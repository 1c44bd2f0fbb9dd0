#pragma once
// TTriangle: the triangulator. It owns the point cloud, the edges made from it
// and every working structure of a run, grouped below by part. Its operations
// live in several files by concern: triangle.cpp (object, parameters, point
// store), cell_grid.cpp (grid and scan index), edge_store.cpp, front.cpp (the
// step), candidate_search.cpp and search_cells.cpp (the apex search),
// mesh_oracle.cpp (the step that takes its apex from the mesh of
// delaunay_mesh.cpp), driver.cpp (the run), and constraints.cpp,
// equal_height.cpp and boundary_clip.cpp (constrained runs). The parts with
// state of their own are small types: TScanIndex, TSearchBest and
// TSearchArea, TStampSet, TMeshOracle, TRunMode.
//
// The output is the edge records the front makes, never the mesh: the front
// asks the mesh for an apex first (TryMeshApex) and searches otherwise, and
// the mesh answers only where its apex is provably the search's, so the
// records are the same with or without it (see mesh_oracle.hpp).
//
// The named steps of a run (grid build, edge store, front step, seed search)
// are public so that they can be driven one at a time; a client normally
// calls only the parameters, the point store, Triangulate and the readers.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/containers.hpp"
#include "base/geometry.hpp"
#include "base/keyed_maps.hpp"
#include "engine/candidate_scan.hpp"
#include "engine/candidate_search.hpp"
#include "engine/cell_records.hpp"
#include "engine/constraint_state.hpp"
#include "engine/mesh_oracle.hpp"
#include "engine/progress.hpp"
#include "engine/scan_index.hpp"
#include "engine/tri_types.hpp"

namespace varnel {

// A point cell of the grid: point numbers in the order they were added.
struct TPointCell {
  int32_t Count = 0;
  uint8_t Alone = 1;     // 0 once the cell heads a merged block
  int32_t Owner = 0;     // the block head that took this cell's points, or 0
  int32_t Capacity = 0;  // grows by 10 slots
  int32_t BlockCol1 = 0;
  int32_t BlockRow1 = 0;
  int32_t BlockCol2 = 0;
  int32_t BlockRow2 = 0;
  std::vector<int32_t> Items;  // Items[0 .. Count - 1]; a merged cell keeps its old entries
};

// An edge cell: numbers of the edges registered in it, in that order.
struct TEdgeCell {
  int32_t Count = 0;
  int32_t Capacity = 0;        // grows to Count + 10
  std::vector<int32_t> Items;  // Items[0 .. Count - 1]
};

namespace tri_detail {

// Point pair -> edge number. Open addressing over one flat array of 12-byte
// slots (the key's two halves and the value side by side, so that a lookup
// of a large map misses the cache once, not once for the key and once for
// the value), at most 80 % full, linear probing, deletion by backward
// shift. Keys of point pairs are never 0, which marks a free slot.
class TEdgeKeyMap {
 public:
  TEdgeKeyMap() = default;
  TEdgeKeyMap(const TEdgeKeyMap&) = delete;
  TEdgeKeyMap& operator=(const TEdgeKeyMap&) = delete;

  // True when the key was absent and is now stored; a present key keeps its value.
  bool Insert(int64_t key, int32_t value);
  [[nodiscard]] bool Find(int64_t key, int32_t& value) const;
  // One probe: the value stored under key (true), or false after storing
  // value under it.
  bool FindOrInsert(int64_t key, int32_t value, int32_t& stored);
  bool Delete(int64_t key);
  // Starts loading the slot where a lookup of key begins (no effect otherwise).
  void Prefetch(int64_t key) const {
    if (FSlots.empty()) return;
    __builtin_prefetch(&FSlots[SlotOf(key)]);
  }
  void Clear();
  void Reserve(int64_t count);
  [[nodiscard]] int64_t Count() const { return FCount; }

 private:
  struct TSlot {
    uint32_t High = 0;  // the key's upper and lower 32 bits
    uint32_t Low = 0;
    int32_t Value = 0;
    [[nodiscard]] bool Free() const { return (High | Low) == 0; }
    [[nodiscard]] bool Holds(int64_t key) const {
      return High == static_cast<uint32_t>(static_cast<uint64_t>(key) >> 32) &&
             Low == static_cast<uint32_t>(static_cast<uint64_t>(key));
    }
    [[nodiscard]] int64_t Key() const {
      return static_cast<int64_t>((uint64_t{High} << 32) | Low);
    }
  };
  static_assert(sizeof(TSlot) == 12);
  static constexpr double kMaxLoad = 0.8;  // of the slots held
  // Whether one more key would pass kMaxLoad.
  [[nodiscard]] bool NeedsRoom() const {
    return FSlots.empty() ||
           static_cast<double>(FCount + 1) > kMaxLoad * static_cast<double>(FSlots.size());
  }
  void Rehash(size_t capacity);
  void Put(size_t s, int64_t key, int32_t value) {
    FSlots[s] = {static_cast<uint32_t>(static_cast<uint64_t>(key) >> 32),
                 static_cast<uint32_t>(static_cast<uint64_t>(key)), value};
  }
  // The key's bits mixed, so that the pairs of nearby point numbers spread.
  [[nodiscard]] size_t SlotOf(int64_t key) const {
    uint64_t x = static_cast<uint64_t>(key);
    x ^= x >> 31;
    x *= 0x9e3779b97f4a7c15ULL;
    x ^= x >> 29;
    return static_cast<size_t>(x) & FMask;
  }

  THugeVector<TSlot> FSlots;
  size_t FMask = 0;
  int64_t FCount = 0;
};

// The mode of the run under way. Triangulate starts each run's shortcuts
// where it may (BeginDelaunayRun) and ends them with a fresh value, however
// the run returns.
struct TRunMode {
  // Set while a run that started on an empty edge store has made only
  // Delaunay triangles (empty open circumcircle, checked exactly): no edge of
  // the store then crosses a new strongly Delaunay side, so the crossing
  // tests of such a side are known to pass.
  bool DelaunayRun = false;
  // A constrained run that may still take an apex from the mesh where the
  // search would take the same (MeshApexStands).
  bool ConstrainedMesh = false;
  bool StrongStep = false;      // the step under way makes a strongly Delaunay triangle
  bool EdgeMapPruning = false;  // this run may still take records out of the edge map
  int32_t FullChecksLeft = 0;   // whole-cloud empty-circle checks left in this run
  // A side passed untested (its cells listed a single edge) although it
  // crosses that edge: stored edges may cross from then on.
  bool UntestedCrossing = false;
  // Of the recent searches, how many read their candidate list: where most
  // do (ties everywhere), a deferred list would cost every head a second
  // scan, and the list is written as the heads are scanned instead.
  int32_t ListSearches = 0;
  int32_t ListsRead = 0;
};

}  // namespace tri_detail

// Key of the unordered point pair (A, B): max * 2^32 + min.
[[nodiscard]] inline int64_t EdgeKey(TPointNo A, TPointNo B) {
  return CompositeKey(std::max(A, B), std::min(A, B));
}

// True when P lies on segment A-B within 1e-6 of its length: inside the
// segment's box grown by that tolerance h, with the line through A and B
// separating the corners of the square of half-side h around P.
[[nodiscard]] bool PointNearSegment(double PX, double PY, double AX, double AY, double BX,
                                    double BY);

// A grid cell by column and row, both from 1.
struct TCellOf {
  int32_t Col = 0;
  int32_t Row = 0;
};

class TTriangle {
 public:
  // Called where a run lets its client process pending messages; none set:
  // nothing is called.
  using TMessagePump = std::function<void()>;

  TTriangle();
  ~TTriangle();
  TTriangle(const TTriangle&) = delete;
  TTriangle& operator=(const TTriangle&) = delete;

  // --- parameters and point store ---
  bool SetParams(int32_t PointsPerCell, int32_t CellMargin, bool EqualHeightMode,
                 bool ClipToBoundary, bool ResolveCrossings);
  bool GetParams(int32_t& PointsPerCell, int32_t& CellMargin, bool& EqualHeightMode,
                 bool& ClipToBoundary, bool& ResolveCrossings) const;
  void ClearPoints();
  void ClearEdges();
  bool AddPoint(double X, double Y, double Z);
  [[nodiscard]] const TTriPointList& GetPoints() const { return FPoints; }
  void GetEdges(TTriEdgeList& Snapshot) const;
  // The triangles of the edge store: every live edge with an apex on its
  // left, plus the seed edge's right triangle when it was made.
  void GetTriangles(std::vector<TTriFace>& Faces) const;

  // --- driver ---
  // Triangulates the stored points; false when it did not start or was
  // stopped through Progress (which may be null).
  bool Triangulate(int32_t& CrossingCount, IProgress* Progress);
  // Why the last Triangulate ended as it did (kDone when it returned true).
  [[nodiscard]] TRunStatus LastRunStatus() const { return FRunStatus; }
  void SetMessagePump(TMessagePump Pump) { FMessagePump = std::move(Pump); }
  // The narrow apex search reads fewer cells and leaves every edge record as
  // the full search makes it; off, every search reads the full first pass
  // (for comparison in tests and benchmarks).
  void SetNarrowSearch(bool Enabled) { FNarrowSearch = Enabled; }
  // A run from an empty store makes the Delaunay mesh of its points first and
  // reads from it the apex of every step whose triangle the mesh certifies
  // as strict, leaving every edge record as the search makes it; off, every
  // step searches (for comparison in tests and benchmarks).
  void SetMeshApexes(bool Enabled) { FMeshApexes = Enabled; }
  // The mesh of a large run is made in slabs side by side, on as many threads
  // as the machine offers up to one a slab: 0 (the default) takes one slab a
  // 2^15 points, at most eight, where slabs pay; N > 0 takes N always (64 at
  // most). The records are the same whatever the count; only the share of
  // steps the mesh answers changes.
  void SetMeshSlabs(int32_t Slabs) { FMeshSlabs = std::clamp(Slabs, 0, 64); }
  // A slab of the mesh of this many points or more is made by insertion,
  // a smaller one by the sweep: -1 (the default) where insertion pays. The
  // records are the same either way.
  void SetMeshInsertionFrom(int32_t Points) { FMeshInsertionFrom = Points; }
  // A Delaunay run of more points than this drops from its point-pair map
  // the records no later step can meet: -1 (the default) where that pays,
  // above 2^12 points. The records are the same either way.
  void SetEdgeMapPruningAbove(int32_t Points) { FEdgeMapPruningAbove = Points; }
  // The threads a run may use, this one included: 0 (the default) as many as
  // the machine has; 1 makes the whole run on this thread (one slab). The
  // records are the same whatever the count.
  void SetThreads(int32_t Threads) { FThreads = std::max(Threads, 0); }

  // --- constraint polygons of the pre-pass ---
  // Appends a polygon (Points ring after ring, one size a ring) whose
  // vertices all take Height, with its height at the same position and a
  // distinct id. False, nothing added, when there is no ring, a size is
  // negative, the sizes do not add up to the vertex count, or a coordinate
  // or the height is not finite.
  bool AddConstraintPolygon(std::span<const TPointXY> Points, std::span<const int32_t> RingSizes,
                            double Height);
  [[nodiscard]] int32_t ConstraintPolygonCount() const {
    return FConstrained.Polygons.GetPolygons().Count();
  }
  // Number given to the last polygon loaded (counts on until ClearPoints).
  [[nodiscard]] int32_t PolyCount() const { return FConstrained.PolyCount; }
  // The constraint segments the last pre-pass loaded, split at crossings.
  [[nodiscard]] const std::vector<tri_detail::TConstraintSegmentXY>& LoadedConstraintSegments()
      const {
    return FConstrained.Segments;
  }
  // The crossing points the last pre-pass found.
  [[nodiscard]] const TDoubleDoubleCont& ConstraintCrossings() const {
    return FConstrained.Crossings;
  }

  // --- boundary polygon of the clipping pass ---
  // Copies a polygon with holes (ring 1 outer). False, boundary unchanged,
  // when a ring size is negative or the sizes do not add up to Count.
  bool SetBoundary(const T3Double* Points, int32_t Count, const int32_t* RingSizes,
                   int32_t RingCount);
  void ClearBoundary();
  // Drops (ends set to 0) every edge whose midpoint lies outside the boundary.
  // False when the boundary has fewer than 4 vertices or there are no edges.
  bool ClipEdgesToBoundary();
  [[nodiscard]] bool EdgesClipped() const { return FEdgesClipped; }

  // --- the steps of a run ---
  void ClearPointCells();
  void ClearEdgeCells();
  // Constraint pre-pass: loads constraint polygons as points and edges and
  // yields their crossing points, or null when there is nothing to load.
  bool PrepareConstraints(const TDoubleDoubleCont*& Crossings);

  [[nodiscard]] bool BuildCellGrid();
  [[nodiscard]] bool RecomputeBounds();
  [[nodiscard]] bool BuildPointCells(int32_t Cols, int32_t Rows);
  bool BuildEdgeCells(int32_t Cols, int32_t Rows);
  // The cell (1-based) holding (X, Y): trunc((X - MinX) / CellWidth) + 1, the
  // same for rows, raised to 1 (NaN too), then lowered to the grid.
  bool CellOfXY(int32_t& Col, int32_t& Row, double X, double Y) const {
    Col = CellIndex((X - FMinX) / FCellWidth, FGridCols);
    Row = CellIndex((Y - FMinY) / FCellHeight, FGridRows);
    return true;
  }
  // The columns C1..C2 and rows R1..R2 between the cells of two points.
  void EndCellRange(double X1, double Y1, double X2, double Y2, int32_t& C1, int32_t& R1,
                    int32_t& C2, int32_t& R2) const {
    int32_t ca = 0, ra = 0, cb = 0, rb = 0;
    static_cast<void>(CellOfXY(ca, ra, X1, Y1));
    static_cast<void>(CellOfXY(cb, rb, X2, Y2));
    C1 = std::min(ca, cb);
    C2 = std::max(ca, cb);
    R1 = std::min(ra, rb);
    R2 = std::max(ra, rb);
  }
  bool CellOfPoint(TPointNo Point, int32_t& Col, int32_t& Row) const;
  bool AddPointToCellAt(TPointNo Point, int32_t Col, int32_t Row);
  bool AddPointToCell(TPointNo Point, TCellNo Cell);
  bool AddEdgeToCell(TEdgeNo Edge, TCellNo Cell);
  bool MergeSparseCells();
  bool MergeCell(TCellNo Cell, TCellNo Head);

  bool ReserveEdges(int32_t N);
  // Takes the room ReserveEdges counted, where the store does not hold it yet.
  void EnsureEdgeRoom();
  bool AddEdge(TPointNo A, TPointNo B, TPointNo RightApex, int32_t Poly);
  bool AddEdgeAndRegister(TPointNo A, TPointNo B, TPointNo RightApex);
  bool RegisterEdge(TEdgeNo Edge);
  bool RegisterEdgeIn(TEdgeNo Edge, const TCellOf& CellA, const TCellOf& CellB);
  // Lists in their cells the edges made since the last edge listed.
  void ListWaitingEdges();
  // What RegisterEdgeIn would answer for Edge; asked for every new record.
  [[nodiscard]] bool EdgeListable(TEdgeNo Edge) const {
    if (!IsEdge(Edge) || !IsPoint(EdgeAt(Edge).FromPoint) || !IsPoint(EdgeAt(Edge).ToPoint))
      return false;
    return FEdgeCellCount >= 1 && FGridCols >= 1;
  }
  bool ListEdgeIn(TEdgeNo Edge, const TCellOf& CellA, const TCellOf& CellB);
  bool CollectEdgesNear(double X1, double Y1, double X2, double Y2);
  bool CollectEdgesNearPoints(TPointNo A, TPointNo B);
  // Visits the edge cells a segment's near edges come from, one row at a
  // time, until Visit returns false; Band tells whether they are the
  // segment's band rather than its end cells' rectangle.
  template <class TVisit>
  bool VisitNearCells(double X1, double Y1, double X2, double Y2, bool& Band, TVisit&& Visit) const;
  // The cell numbers of those cells, edge cells or not (segment_cells.hpp).
  template <class TVisit>
  bool VisitSegmentCells(double X1, double Y1, double X2, double Y2, bool& Band,
                         TVisit&& Visit) const;
  // SegmentFree over the near edges of A->B, read cell by cell for a band.
  bool SideFree(TPointNo A, TPointNo B);
  bool RemovePointsOnEdges(int32_t& Count);
  bool RemoveDuplicatePoints(int32_t& Count);

  bool AdvanceEdge(int32_t Margin);
  bool CollectCells(int32_t Col1, int32_t Col2, int32_t Row1, int32_t Row2, int32_t Widen);
  // Scans the cells of FCellList for points on the left of A->B.
  // DeferList: keep only the best and the least bounds while scanning, and
  // write the list out when something reads it (EnsureCandidateList).
  void FindCandidates(TPointNo A, TPointNo B, TPointNo& Best, bool DeferList = false);
  bool PickApex(TPointNo A, TPointNo B, TPointNo& Apex);
  template <class TNext>
  TPointNo PickInKeyOrder(TPointNo A, TPointNo B, TPointNo Refused, double Slack,
                          const TDoubleInt* Items, TNext&& Next);
  // The one stored edge each side A-C, C-B crosses (kNoEdge: none), where
  // that is known without the crossing tests; kUnknownCrossing where not.
  static constexpr TEdgeNo kUnknownCrossing = -1;
  bool TriangleSidesFree(TPointNo A, TPointNo B, TPointNo C,
                         TEdgeNo CrossingFirst = kUnknownCrossing,
                         TEdgeNo CrossingSecond = kUnknownCrossing);
  bool SegmentFree(TPointNo A, TPointNo B);

  bool NextEdge(TEdgeNo& E);
  bool FindSeedEdge(TPointNo& A, TPointNo& B) const;

  // --- readers of the run's state ---
  [[nodiscard]] int32_t GridCols() const { return FGridCols; }
  [[nodiscard]] int32_t GridRows() const { return FGridRows; }
  [[nodiscard]] double CellWidth() const { return FCellWidth; }
  [[nodiscard]] double CellHeight() const { return FCellHeight; }
  [[nodiscard]] double MinX() const { return FMinX; }
  [[nodiscard]] double MinY() const { return FMinY; }
  [[nodiscard]] double MaxX() const { return FMaxX; }
  [[nodiscard]] double MaxY() const { return FMaxY; }
  [[nodiscard]] int32_t CellCount() const { return FCellCount; }
  [[nodiscard]] int32_t CellCols() const { return FCellCols; }
  [[nodiscard]] int32_t CellRows() const { return FCellRows; }
  [[nodiscard]] int32_t EdgeCellCount() const { return FEdgeCellCount; }
  // Cell n (1-based), a copy; a default cell for an out-of-range n. Copies,
  // because a cell's record is made when it is first written and the
  // records may move then (reading an edge cell lists waiting edges).
  [[nodiscard]] TPointCell PointCell(TCellNo Cell) const;
  [[nodiscard]] TEdgeCell EdgeCell(TCellNo Cell) const;
  [[nodiscard]] int32_t DuplicateCount() const { return FDuplicateCount; }
  [[nodiscard]] int32_t OnEdgeCount() const { return FOnEdgeCount; }
  [[nodiscard]] const TIntCont& OnEdgePoints() const { return FOnEdgePoints; }
  [[nodiscard]] int32_t EdgeCount() const { return FEdgeCount; }
  [[nodiscard]] int32_t EdgeCapacity() const { return FEdgeCapacity; }
  [[nodiscard]] TEdgeNo CurrentEdge() const { return FCurrentEdge; }
  void SetCurrentEdge(TEdgeNo E) { FCurrentEdge = E; }
  // Edge e (1-based); a default record for an out-of-range e.
  [[nodiscard]] const TTriEdge& Edge(TEdgeNo E) const;
  [[nodiscard]] const TIntCont& NearEdges() const { return FNearEdges; }
  [[nodiscard]] const TIntCont& CellList() const { return FCellList; }
  // Writes out a list that the last search kept deferred.
  [[nodiscard]] const TDoubleIntCont& Candidates() {
    EnsureCandidateList();
    return FCandidates;
  }
  [[nodiscard]] bool EdgesChanged() const { return FEdgesChanged; }
  // The seed edge of the run that started on an empty store (0: none), and
  // the apex of the triangle made on its right (0: none).
  [[nodiscard]] TEdgeNo SeedEdge() const { return FSeedEdge; }
  [[nodiscard]] TPointNo SeedRightApex() const { return FSeedRightApex; }

 private:
  // trunc(Q) + 1 clamped as CellOfXY says, without a rounding call: below 0
  // (or NaN) the raised value is 1, from N on it is above N.
  static int32_t CellIndex(double Q, int32_t N) {
    int32_t c = 0;
    if (!(Q >= 0)) {
      c = 1;
    } else if (Q >= static_cast<double>(N)) {
      c = N;
    } else {
      c = static_cast<int32_t>(Q) + 1;
    }
    return c > N ? N : c;
  }

  // Whether a number names an item of its store, and the item by a number
  // that does (asserted): the one range test and the one conversion to a
  // position for each kind of number.
  [[nodiscard]] bool IsPoint(TPointNo P) const { return P >= 1 && P <= FPoints.Count; }
  [[nodiscard]] bool IsEdge(TEdgeNo E) const { return E >= 1 && E <= FEdgeCount; }
  [[nodiscard]] bool IsCell(TCellNo N) const { return N >= 1 && N <= FCellCount; }
  [[nodiscard]] bool IsEdgeCell(TCellNo N) const { return N >= 1 && N <= FEdgeCellCount; }
  [[nodiscard]] TTriPoint& PointAt(TPointNo P) {
    VARNEL_ASSERT(IsPoint(P));
    return ItemAt(FPoints.Items, P);
  }
  [[nodiscard]] const TTriPoint& PointAt(TPointNo P) const {
    VARNEL_ASSERT(IsPoint(P));
    return ItemAt(FPoints.Items, P);
  }
  [[nodiscard]] TTriEdge& EdgeAt(TEdgeNo E) {
    VARNEL_ASSERT(IsEdge(E));
    return ItemAt(FEdges, E);
  }
  [[nodiscard]] const TTriEdge& EdgeAt(TEdgeNo E) const {
    VARNEL_ASSERT(IsEdge(E));
    return ItemAt(FEdges, E);
  }
  // A cell's record for reading: an empty cell reads as the default record.
  // Writers go through TouchCell and TouchEdgeCell, which give the cell a
  // record of its own. A cell's owner is CellOwner: the records' Owner stays
  // 0 (PointCell fills it in its copy).
  [[nodiscard]] const TPointCell& CellAt(TCellNo N) const {
    VARNEL_ASSERT(IsCell(N));
    return FCells.Get(N);
  }
  [[nodiscard]] TPointCell& TouchCell(TCellNo N) {
    VARNEL_ASSERT(IsCell(N));
    return FCells.Touch(N);
  }
  // The block head that took cell N's points, or 0.
  [[nodiscard]] TCellNo CellOwner(TCellNo N) const {
    VARNEL_ASSERT(IsCell(N));
    return ItemAt(FCellOwners, N);
  }
  [[nodiscard]] const TEdgeCell& EdgeCellAt(TCellNo N) const {
    VARNEL_ASSERT(IsEdgeCell(N));
    return FEdgeCells.Get(N);
  }
  [[nodiscard]] TEdgeCell& TouchEdgeCell(TCellNo N) {
    VARNEL_ASSERT(IsEdgeCell(N));
    return FEdgeCells.Touch(N);
  }

  // What one apex search came to.
  enum class TSearch { kAccepted, kNoCells, kNoCandidate, kNoCandidateSmallMargin, kAllRefused };

  void StorePoint(TTriPointList& List, int32_t Num, double X, double Y, double Z, int32_t Poly);
  [[nodiscard]] bool GridReady() const {
    return FGridCols >= 1 && FGridRows >= 1 &&
           static_cast<int64_t>(FGridCols) * FGridRows == FCellCount &&
           FEdgeCellCount == FCellCount && std::isfinite(FCellWidth) &&
           std::isfinite(FCellHeight) && FCellWidth > 0 && FCellHeight > 0;
  }
  // Both ends are stored points that no grid build excluded.
  [[nodiscard]] bool EndsUsable(TPointNo A, TPointNo B) const;
  // Cell (Col, Row) of a grid Cols wide, both from 1: (Row - 1) * Cols + Col.
  [[nodiscard]] static int32_t CellNumberIn(int32_t Col, int32_t Row, int32_t Cols) {
    return SaturateToInt32(static_cast<int64_t>(Row - 1) * Cols + Col);
  }
  [[nodiscard]] int32_t CellNumber(int32_t Col, int32_t Row) const {
    return CellNumberIn(Col, Row, FGridCols);
  }
  // The same in the point cells as BuildPointCells laid them out.
  [[nodiscard]] int32_t PointCellNumber(int32_t Col, int32_t Row) const {
    return CellNumberIn(Col, Row, FCellCols);
  }
  // A deferred candidate list is written out while the scan arrays it
  // refers to still hold what the search read.
  void InvalidateScanIndex() {
    if (FSearch.DeferList) EnsureCandidateList();
    FScan.Valid = false;
    // The mesh's vertices are places of the scan arrays.
    ReleaseMesh();
  }
  // Frees the scan arrays once a run is over; the next use builds them again.
  void ReleaseScanIndex();
  // A point's coordinates and usability, from the scan arrays where it is
  // listed there: the front reads its points near the cells it scans rather
  // than from the point store, which it would read in random order.
  [[nodiscard]] tri_detail::TScanPlace ScanPlaceOf(TPointNo Point) const {
    return FScan.PlaceOf(Point);
  }
  void RememberPlace(TPointNo Point, tri_detail::TScanPlace Place) {
    FScan.RememberPlace(Point, Place);
  }
  [[nodiscard]] TPointXY PointXY(TPointNo Point) const {
    const int32_t k = ScanPlaceOf(Point);
    if (k >= 0) return ItemAt(FScan.XY, k);
    const TTriPoint& p = PointAt(Point);
    return {p.X, p.Y};
  }
  // Point is a stored point (1 .. Count) that no grid build excluded.
  [[nodiscard]] bool PointUsable(TPointNo Point) const {
    return ScanPlaceOf(Point) >= 0 || PointAt(Point).Num > 0;
  }
  // The head of cell N (the block head that took its points, or N itself)
  // and whether that head lists any point (excluded ones too).
  [[nodiscard]] TCellNo HeadOfCell(TCellNo N) const {
    const int32_t owner = CellOwner(N);
    // Owner is 0 (the cell heads itself) or the head a merge recorded.
    VARNEL_ASSERT(owner == kNoCell || IsCell(owner));
    return IsCell(owner) ? owner : N;
  }
  [[nodiscard]] bool HeadHoldsPoints(TCellNo H) const { return CellAt(H).Count >= 1; }
  void PrefetchPoint(TPointNo Point) const {
    if (!IsPoint(Point)) return;
    if (FScan.Valid && static_cast<size_t>(Point) < FScan.Pos.size()) {
      // A point the table knows: its coordinates; otherwise its place.
      const tri_detail::TScanIndex::TPlaceEntry& entry = FScan.PlaceCache[FScan.PlaceSlot(Point)];
      if (entry.Point == Point && entry.Place >= 0) {
        __builtin_prefetch(&ItemAt(FScan.XY, entry.Place));
      } else {
        __builtin_prefetch(&ItemAt(FScan.Pos, Point));
      }
    } else {
      __builtin_prefetch(&PointAt(Point));
    }
  }
  void PrefetchCellPoints(TCellNo Cell) const;
  // An edge cell the step lists a new side in: its record, and once that is
  // loaded, the end of its list.
  void PrefetchEdgeCell(TCellNo Cell) const {
    if (IsEdgeCell(Cell)) __builtin_prefetch(&EdgeCellAt(Cell));
  }
  void PrefetchEdgeCellEnd(TCellNo Cell) const {
    if (!IsEdgeCell(Cell)) return;
    const std::vector<int32_t>& items = EdgeCellAt(Cell).Items;
    if (!items.empty()) __builtin_prefetch(items.data() + items.size() - 1, 1);
  }
  void EnsureScanIndex();
  void BuildScanIndex();

  void PrefetchQueue(TEdgeNo E);
  // RightApex: apex of the triangle on the right of A->B, 0 when none is known.
  TSearch SearchApex(TPointNo A, TPointNo B, TPointNo RightApex, int32_t Margin, TPointNo& Apex);
  // The step of edge E with the mesh's apex (mesh_oracle.cpp); false,
  // nothing changed, where the mesh does not answer for it.
  bool TryMeshApex(TEdgeNo E, int32_t Margin);
  bool TryMeshTiedApex(TEdgeNo E, int32_t H, int32_t Margin);
  bool TryTiedSide(TEdgeNo E, int32_t Margin);
  // The step of E to the tied point ChooseTiedApex picks of FTiedCandidates;
  // H: the mesh's half-edge on E whose triangle the step may take, or kNoHalf.
  bool StepToTiedApex(TEdgeNo E, TPointXY XA, TPointXY XB, int32_t Margin, tri_detail::THalfEdge H);
  // Closes edge E without a triangle where the mesh's hull shows no point on
  // its left, as the search would after reading every cell on that side.
  bool TryMeshHullClose(TEdgeNo E);
  // The constrained mesh's step (mesh_oracle.cpp): the apex the search of
  // A->B with Margin takes, where that mesh is sure of it, and edge E's
  // step with it.
  [[nodiscard]] bool ConstrainedMeshWanted() const;
  void BuildConstrainedMesh();
  // E: the record of A->B, or 0; Half: the constrained mesh's half-edge
  // A->B.
  bool ConstrainedMeshApex(TPointNo A, TPointNo B, int32_t Margin, TEdgeNo E, TPointNo& Apex,
                           tri_detail::THalfEdge& Half);
  bool TryConstrainedMeshApex(TEdgeNo E, int32_t Margin);
  [[nodiscard]] bool MeshMayAnswer(const TTriEdge& Edge) const;
  // Whether A->B->C is a triangle of the mesh with no point strictly inside
  // its circle, and Strict: none on it either (mesh_oracle.cpp).
  [[nodiscard]] bool MeshTriangleDelaunay(TPointNo A, TPointNo B, TPointNo C, bool& Strict) const;
  bool MeshApexStands(TPointNo A, TPointNo B, TPointNo Apex);
  [[nodiscard]] bool StoredEdgeBetween(TPointNo A, TPointNo B) const;
  // The same edge's number (kNoEdge: none); Known false where a pruned map
  // cannot tell that there is none.
  [[nodiscard]] TEdgeNo StoredEdgeNumber(TPointNo A, TPointNo B, bool& Known) const;
  // HalfA, HalfB: the half-edges on the left of the new sides, of the
  // constrained mesh where Constrained, else of the Delaunay mesh.
  void MakeTriangle(TEdgeNo E, TPointNo Apex, int32_t HalfA, int32_t HalfB,
                    bool Constrained = false);
  void BuildMesh();
  void ReleaseMesh();
  // Scans one head's usable points into FCandidates (or, for a deferred
  // list, into the running minima), for the edge that FindCandidates began
  // the search with.
  void ScanHead(TCellNo Head);
  // The kernel and the exact settling of doubtful signs for one head: the
  // places on the left in FScanLeft, their criteria in FScanValue/FScanLow.
  size_t ScanHeadTerms(TCellNo Head);
  bool SummarizeHead(TCellNo Head);
  void MergeHeadSummary(TCellNo Head, const tri_detail::TScanSummary& S);
  void AppendHeadCandidates(TCellNo Head, size_t Found);
  void EnsureCandidateList();
  [[nodiscard]] int32_t CandidateCount() const {
    return FSearch.DeferList ? FSearch.DeferredCount : FCandidates.Count();
  }
  void SearchRemainingHeads(TPointNo A, TPointNo B, int32_t Col1, int32_t Col2, int32_t Row1,
                            int32_t Row2);
  bool HeadsReachingLeft(double Xa, double Ya, double DX, double DY, double Slack,
                         std::vector<int32_t>& Heads) const;
  [[nodiscard]] bool HeadReachesLeft(const tri_detail::THead& H, double Xa, double Ya, double DX,
                                     double DY, double Scale) const;
  // For tied points that the full search's first pass (Area) does not list:
  // their order in its ring search, where that pass finds nothing on the left
  // of A->B (see search_cells.cpp).
  bool RingListings(TPointNo A, TPointNo B, const tri_detail::TSearchArea& Area,
                    std::vector<tri_detail::TTiedCandidate>& Tied, int64_t NotListed);
  bool NarrowSearch(TPointNo A, TPointNo B, TPointNo RightApex, int32_t ColA, int32_t RowA,
                    int32_t ColB, int32_t RowB, const tri_detail::TSearchArea& FirstPass,
                    TPointNo& Apex, bool& Strong);
  bool CompleteCircle(TPointNo A, TPointNo B, int32_t MaxCells);
  static bool CellReachesLeft(double X0, double X1, double Y0, double Y1, double Xa, double Ya,
                              double Bx, double By, double LineSlack);
  bool ScanLeftRing(TPointNo A, TPointNo B, bool Whole);
  void ResolveTies(TPointNo A, TPointNo B);
  [[nodiscard]] bool BestIsStrictlyUnique() const;
  [[nodiscard]] TPointXY BestXY() const;
  [[nodiscard]] bool ApexCertified(TPointNo A, TPointNo B, TPointNo RightApex) const;
  bool TiedApex(TPointNo A, TPointNo B, TPointNo RightApex,
                const tri_detail::TSearchArea& FirstPass, TPointNo& Apex);
  bool ChooseTiedApex(TPointNo A, TPointNo B, const tri_detail::TSearchArea& FirstPass,
                      std::vector<tri_detail::TTiedCandidate>& Tied, TPointNo& Apex);
  void KeepTiedSplit(TPointNo A, TPointNo B, TPointNo Apex,
                     const std::vector<tri_detail::TTiedCandidate>& Tied);
  [[nodiscard]] bool TiedSideCrossings(TPointNo A, TPointNo B, TPointNo C,
                                       const std::vector<tri_detail::TTiedCandidate>& Tied,
                                       TEdgeNo& First, TEdgeNo& Second) const;
  bool TiedTriangleSidesFree(TPointNo A, TPointNo B, TPointNo C,
                             const std::vector<tri_detail::TTiedCandidate>& Tied);
  [[nodiscard]] int64_t FirstListing(TCellNo Head, const tri_detail::TSearchArea& Area) const;
  [[nodiscard]] tri_detail::TSearchArea FirstPassArea(const TCellOf& CellA, const TCellOf& CellB,
                                                      int32_t Margin) const;
  void CandidateBounds(int32_t Index, double& Error, double& Cert) const {
    CandidateBoundsAt(ItemAt(FCandidateScan, Index), Error, Cert);
  }
  // The same for the point at place Scan of the scan arrays.
  void CandidateBoundsAt(int32_t Scan, double& Error, double& Cert) const;
  double BestValueError();
  // Strict: also no other point on the circle, so that the triangle is
  // strongly Delaunay.
  [[nodiscard]] bool AcceptedTriangleDelaunay(TPointNo A, TPointNo B, TPointNo C,
                                              TPointNo RightApex, bool& Strict);
  void ForgetClosedEdge(TPointNo A, TPointNo B);
  void ForgetHullEdge(TPointNo A, TPointNo B);
  void RestoreEdgeMap();
  void BeginDelaunayRun();
  // Whether every search gathers the point that sees its edge under the
  // strictly largest angle (the grid's scale keeps the circle completion's
  // cover valid, a margin of a cell or more); and whether a run from an
  // empty store then keeps to the circle rule: no constraint either.
  [[nodiscard]] bool SearchReachesBest() const;
  [[nodiscard]] bool CircleRuleRun() const;
  [[nodiscard]] bool SegmentClear(TPointNo A, TPointNo B) const;
  [[nodiscard]] bool SegmentClearOf(TPointNo A, TPointNo B, const int32_t* Numbers,
                                    int32_t Count) const;
  // The same for a side tested cell by cell after BeginSideTest: an edge
  // listed in several of its cells is tested once.
  void BeginSideTest();
  [[nodiscard]] bool SegmentClearOfUntested(int32_t A, int32_t B, const int32_t* Numbers,
                                            int32_t Count);
  template <typename TSkip>
  [[nodiscard]] bool SegmentClearOfIf(int32_t A, int32_t B, const int32_t* Numbers, int32_t Count,
                                      TSkip&& Skip) const;
  bool CloseSeedRightSide();
  // After the queue ran dry: the other side of each constraint edge and the
  // sides whose candidates were all refused get a search again; true when a
  // triangle was made (the front then resumes).
  bool CloseConstrainedSides();
  // The equal-height rule (A and B at one height): an apex at another height
  // whose sides and the segment from the edge's midpoint meet no edge (closed
  // test), whose sides pass the plain test and whose triangle holds no point;
  // otherwise the best same-height candidate whose sides pass the plain test.
  bool PickApexByHeight(TPointNo A, TPointNo B, bool Widened, TPointNo& Apex);
  [[nodiscard]] bool SegmentClearOfEdges(double X1, double Y1, double X2, double Y2, TPointNo SkipA,
                                         TPointNo SkipB) const;
  [[nodiscard]] bool TriangleHoldsNoPoint(TPointNo A, TPointNo B, TPointNo C) const;
  // The apex rule of a step: equal-height or plain. Widened: the candidates
  // come from the search's wider area, whose circle was never completed.
  bool ChooseApex(TPointNo A, TPointNo B, bool Widened, TPointNo& Apex);
  void RefineConstrainedApex(TPointNo A, TPointNo B, TPointNo& Apex);
  // The constraint edges listed by the cells they pass (VisitSegmentCells),
  // built for the run's grid; and whether segment A->B crosses none of
  // them (SegmentClearOf), which for a side of a strict triangle of the mesh
  // is whether it crosses no stored edge at all (MeshApexStands).
  void IndexConstraintCells();
  [[nodiscard]] bool SegmentClearOfConstraints(TPointNo A, TPointNo B) const;
  void ClearConstraintRun();

  TRunStatus RunTriangulation(int32_t& CrossingCount, IProgress* Progress);

  // --- the run: parameters, mode and status (triangle.cpp, driver.cpp) ---
  TMessagePump FMessagePump;
  TRunStatus FRunStatus = TRunStatus::kNotRun;
  TRunStatus FGridStatus = TRunStatus::kNoGrid;  // why the last grid build was refused

  int32_t FPointsPerCell = 20;
  int32_t FCellMargin = 1;
  bool FEqualHeightMode = false;
  bool FNarrowSearch = true;
  bool FMeshApexes = true;
  int32_t FMeshSlabs = 0;
  int32_t FMeshInsertionFrom = -1;
  int32_t FEdgeMapPruningAbove = -1;
  int32_t FThreads = 0;
  bool FClipToBoundary = true;
  bool FResolveCrossings = true;
  tri_detail::TRunMode FRun;

  // --- point store and the grid build's exclusions (triangle.cpp, edge_store.cpp) ---
  TTriPointList FPoints;
  int32_t FDuplicateCount = 0;
  int32_t FOnEdgeCount = 0;
  TIntCont FOnEdgePoints;

  // --- edge store and the front's queue (edge_store.cpp) ---
  // Edge store; FEdges[0] is never used.
  int32_t FEdgeCount = 0;
  int32_t FEdgeCapacity = 0;
  TEdgeNo FCurrentEdge = 1;
  THugeVector<TTriEdge> FEdges;
  tri_detail::TEdgeKeyMap FEdgeMap;
  static constexpr int32_t kEdgeMapStart = 8192;  // keys a map is first reserved for
  static constexpr int32_t kPrunedMapAbove = 1 << 12;  // points of a run whose map is pruned
  static constexpr int32_t kEdgeRoomStart = 64;   // records held before the room is taken
  // Records with triangles on both sides may be missing from the map while
  // the steps of a Delaunay run are strong (ForgetClosedEdge).
  bool FEdgeMapPartial = false;
  bool FEdgesChanged = false;
  bool FEdgesClipped = false;
  TIntCont FNearEdges;
  // The stored edges that refused a new side most lately, and the one the
  // last failed crossing test met: a constrained step tests many sides
  // across the same constraint edge, and one that crosses a remembered edge
  // is refused without reading its cells (any stored edge it crosses
  // refuses it).
  std::array<int32_t, 4> FRecentCrossed{};
  mutable int32_t FLastCrossed = 0;
  bool FNearValid = false;   // FNearEdges answers the rectangle in its tags
  TEdgeNo FListedEdges = 0;  // edges 1 .. FListedEdges are listed in their cells (or had none)
  TEdgeNo FSeedEdge = kNoEdge;
  TPointNo FSeedRightApex = kNoPoint;

  // --- cell grid (cell_grid.cpp) ---
  // Cell grid: records only for the cells that hold points, head a block or
  // list edges; the owners of merged cells, which are most cells of a
  // sparse grid, in an array of their own.
  int32_t FCellCount = 0;
  int32_t FCellCols = 0;
  int32_t FCellRows = 0;
  tri_detail::TCellRecords<TPointCell> FCells;
  tri_detail::TZeroArray<int32_t> FCellOwners;  // by cell: its block head, or 0
  int32_t FEdgeCellCount = 0;
  int32_t FEdgeCellCols = 0;
  int32_t FEdgeCellRows = 0;
  tri_detail::TCellRecords<TEdgeCell> FEdgeCells;
  int32_t FGridCols = 0;
  int32_t FGridRows = 0;
  double FCellWidth = 0;
  double FCellHeight = 0;
  double FMinX = kEmptyMin;
  double FMinY = kEmptyMin;
  double FMaxX = kEmptyMax;
  double FMaxY = kEmptyMax;
  bool FGridCertifiable = false;  // the grid's scale keeps the rounding bounds valid
  // The scale of each axis keeps the circle completion's cover valid: it
  // gathers every cell the exact circle's left part meets.
  bool FCoverCertifiable = false;
  double FBoxMagnitude = 0;  // largest coordinate magnitude of the box

  // --- scan index (scan_index.hpp, cell_grid.cpp) ---
  tri_detail::TScanIndex FScan;

  // --- apex search (front.cpp, candidate_search.cpp, search_cells.cpp) ---
  TIntCont FCellList;
  TDoubleIntCont FCandidates;
  tri_detail::TSearchBest FSearch;
  tri_detail::TSearchArea FArea;
  std::vector<int32_t> FDeferredHeads;  // the heads a deferred list was scanned from, in order
  tri_detail::TEdgeFrame FFrame{};      // the terms of the edge the candidates were gathered for
  std::vector<int32_t> FCandidateScan;  // each candidate's place in the scan arrays
  // A certified lower bound of each candidate's criterion (-infinity where
  // none is known), from the scan: where finite it lies below the criterion
  // minus either of its error bounds (CandidateBounds), so that a candidate
  // is kept out of a window below it without working those out.
  std::vector<double> FCandidateLow;
  std::vector<int32_t> FKeyOrder;                           // PickApex's heap of candidate indices
  std::vector<tri_detail::TTiedCandidate> FTiedCandidates;  // ChooseTiedApex's input
  std::vector<int32_t> FTiedTriangles;  // TryMeshTiedApex's triangles, by a half-edge
  tri_detail::TTiedSides FTiedSides;
  std::vector<int32_t> FTiedPlaces;  // TryTiedSide's places, taken from FTiedSides
  // FirstListing's last finds: entries of FScan.Heads by head cell.
  mutable std::array<size_t, 64> FHeadEntries{};
  tri_detail::TStampSet FSideTested;  // edges the current side test has tested, by number
  std::vector<int32_t> FScanLeft;    // places of one head's points on the left of the edge
  std::vector<int32_t> FScanUnsure;  // places whose float orientation is not sure
  std::vector<double> FScanValue;    // criterion and its certified lower bound by place in the head
  std::vector<double> FScanLow;
  std::vector<TDoubleInt> FScanEntries;  // one head's candidates before they join the list
  // Stamps replace a per-collection set of cell numbers: a cell is in the set
  // when its stamp equals the current epoch.
  tri_detail::TStampSet FCellSet;  // the cells CollectCells listed
  tri_detail::TStampSet FScanned;  // heads scanned by the current search
  std::vector<int32_t> FReachingHeads;
  std::vector<std::pair<int32_t, int32_t>> FRingOrder;  // (distance, head index)
  std::vector<TCellNo> FRingFirstPass;                   // RingListings' first-pass heads

  // --- mesh oracle (mesh_oracle.cpp) ---
  // The mesh the front asks for apexes, for the run that made it; its
  // vertices are places of the scan arrays.
  tri_detail::TMeshOracle FMeshOracle;

  // --- constraints and boundary (constraints.cpp, equal_height.cpp, boundary_clip.cpp) ---
  tri_detail::TConstraintState FConstrained;
  // Boundary polygon (ring 1 outer, further rings holes).
  std::vector<T3Double> FBoundaryPoints;
  std::vector<int32_t> FBoundaryRings;
};

}  // namespace varnel
