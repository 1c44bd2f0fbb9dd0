#pragma once
// TIntersect: every point where a set of polylines cross or touch one
// another or themselves, found exactly.
//
// The caller loads polylines (rings given as a flat vertex array and a ring
// size array), then calls FindCrossings. Vertices and segments are bucketed
// into a uniform grid; only segments that share a cell are compared, and
// every decision (do two segments meet, where on each other do they lie) is
// taken with exact orientation signs. A meeting point is computed from a
// canonical order of the two segments, so it has the same bits whichever
// segment or direction it is computed from, and crossings are told apart by
// their exact coordinates.
//
// What counts as a crossing: two segments meet at a point P. It is no
// crossing when P is the shared vertex of two neighbouring segments of one
// ring (the closing pair of a closed ring included), or when the two meet
// only at P and P is an end of an open chain for both (chains joined end to
// end). A collinear overlap is a crossing at each of its two ends (except at
// the shared vertex of neighbours). Each crossing is recorded once, however
// many segments meet there; every segment that has P strictly inside it gets
// a split record, which CollectSplitPoints hands out (split_points.cpp).
// Repeated vertices in a row count as one vertex.
//
// All numbering is 1-based; the engine never modifies the caller's arrays.

#include <bit>
#include <cstdint>
#include <vector>

#include "base/containers.hpp"
#include "base/split_points.hpp"

namespace varnel {

struct TCrossVertex {
  int32_t Id = 0;  // its own number; 0 marks a removed vertex
  double X = 0;
  double Y = 0;
  int32_t Tag1 = 0;
  int32_t Tag2 = 0;
  int32_t SourceIndex = 0;  // 1-based index in the caller's array; 0: free point
  bool ChainEnd = false;    // first or last vertex of an open chain
};

struct TCrossSegment {
  int32_t VertexA = 0;
  int32_t VertexB = 0;
  int32_t EndFlag = 0;  // 1 for the first and the last segment of a ring
  int32_t Attr = 0;
  double PolylineId = 0;
  int32_t Position = 0;  // index in the caller's array a vertex on it goes before
};

struct TCrossHit {
  int32_t Attr = 0;        // of the first segment
  int32_t PolylineId = 0;  // of the first segment
  int32_t Position = 0;    // insertion position on the first segment
  double X = 0;
  double Y = 0;
};

// Optional, caller-owned list of the crossings of a search.
class TCrossHitList {
 public:
  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  [[nodiscard]] const TCrossHit& Get(int32_t n) const { return FItems[static_cast<size_t>(n - 1)]; }
  void ClearHits() { std::vector<TCrossHit>().swap(FItems); }
  void AddHit(const TCrossHit& Hit) { FItems.push_back(Hit); }

 private:
  std::vector<TCrossHit> FItems;
};

// Why the last FindCrossings returned false.
enum class TCrossFailure {
  None,
  NoVertices,
  NonFinite,  // a NaN or infinite coordinate
  TooLarge,   // a coordinate beyond kMaxCrossCoordinate in magnitude
};

// Coordinates beyond this magnitude are refused: every product the engine
// forms (squared lengths, orientation terms) must stay finite in double.
inline constexpr double kMaxCrossCoordinate = 1e150;

[[nodiscard]] const char* CrossFailureText(TCrossFailure Failure);

// The meeting point of two segments that cross at a single point strictly
// inside both (the four orientation signs nonzero and alternating): the
// exact point rounded to doubles within about an ulp, the same bits for
// either order of the segments and of their ends, never -0, and inside both
// segments' boxes.
[[nodiscard]] TPointXY CrossingPoint(const TPointXY& A1, const TPointXY& A2, const TPointXY& B1,
                                     const TPointXY& B2);

// Exact key of a crossing point: the bits of its two coordinates (-0 is
// never stored, so equal points have equal bits).
struct TCrossPointKey {
  uint64_t X = 0, Y = 0;
  bool operator==(const TCrossPointKey&) const = default;
};
// Crossing numbers by exact key: open addressing, linear probing, at most
// half full; number 0 marks an empty slot.
class TCrossPointMap {
 public:
  // The number stored for Key; when absent, Number is stored and returned
  // and Inserted is true.
  int32_t FindOrInsert(const TCrossPointKey& Key, int32_t Number, bool& Inserted);
  void Reset();    // empty, storage kept
  void Release();  // empty, storage freed

 private:
  struct TSlot {
    TCrossPointKey Key;
    int32_t Number = 0;
  };
  void Rehash(size_t Capacity);
  std::vector<TSlot> FSlots;
  size_t FUsed = 0;
};

[[nodiscard]] inline TCrossPointKey KeyOf(const TPointXY& P) {
  return {std::bit_cast<uint64_t>(P.X), std::bit_cast<uint64_t>(P.Y)};
}

class TIntersect {
 public:
  TIntersect();
  ~TIntersect();
  TIntersect(const TIntersect&) = delete;
  TIntersect& operator=(const TIntersect&) = delete;

  void Clear();
  // Points: the vertices of all rings, ring after ring; RingSizes: RingCount
  // sizes. PolylineId 0 numbers the polyline as the previous one plus 1.
  // False (nothing added) when RingCount < 1, an array is null, or a size is
  // negative. Rings of fewer than two distinct vertices add no segment.
  bool AddPolyline(const TPointXY* Points, const int32_t* RingSizes, int32_t RingCount,
                   int32_t Tag2, int32_t Tag1, int32_t Attr, int32_t PolylineId);
  // A point that belongs to no polyline, for FindPointsOnSegments.
  bool AddFreePoint(double X, double Y);

  // Mode <= 0: every crossing; 1: only crossings of a polyline with itself;
  // >= 2: only crossings between different polylines. SkipChecks false also
  // runs FindDuplicateVertices and FindPointsOnSegments. False, with the
  // results emptied and Failure() saying why, when there are no vertices or
  // a coordinate is not finite or too large.
  bool FindCrossings(int32_t Mode, bool SkipChecks, TCrossHitList* Hits);
  [[nodiscard]] TCrossFailure Failure() const { return FFailure; }

  // Distinct crossing points in the order found; entry i of the side lists
  // describes the first pair of segments found at point i.
  [[nodiscard]] const TDoubleDoubleCont& GetCrossingPoints() const { return FCrossingPoints; }
  [[nodiscard]] const TDoubleDoubleCont& GetSide1Keys() const { return FSide1Keys; }
  [[nodiscard]] const TDoubleDoubleCont& GetSide2Keys() const { return FSide2Keys; }
  [[nodiscard]] const TIntCont& GetSide1EndVertices() const { return FSide1EndVertices; }
  [[nodiscard]] const TIntCont& GetSide2EndVertices() const { return FSide2EndVertices; }
  [[nodiscard]] const TIntCont& GetSide1Positions() const { return FSide1Positions; }
  [[nodiscard]] const TIntCont& GetSide2Positions() const { return FSide2Positions; }
  [[nodiscard]] int32_t CrossingCount() const { return FCrossingCount; }
  // Split records not yet handed out by CollectSplitPoints.
  [[nodiscard]] int32_t PendingSplitCount() const;

  // Results of the checks run when SkipChecks is false.
  [[nodiscard]] const TDoubleDoubleCont& GetDuplicateVertices() const { return FDuplicateVertices; }
  [[nodiscard]] const TDoubleDoubleCont& GetPointsOnSegments() const { return FPointsOnSegments; }
  [[nodiscard]] int32_t PointsOnSegmentsCount() const { return FPointsOnSegmentsCount; }

  // The split points of one polyline (key Attr, PolylineId), from the
  // highest insertion position to the lowest and, on one segment, from the
  // point nearest its end to the farthest: inserting each point before its
  // position, in this order, never shifts a position still to be used.
  // The records handed out are consumed. True when a point was collected.
  bool CollectSplitPoints(int32_t Attr, double PolylineId);
  [[nodiscard]] const TDoubleDoubleCont& GetSplitPoints() const { return FSplitPoints; }
  [[nodiscard]] const TIntCont& GetSplitPositions() const { return FSplitPositions; }

  [[nodiscard]] int32_t VertexCount() const { return static_cast<int32_t>(FVertices.size()); }
  [[nodiscard]] int32_t SegmentCount() const { return static_cast<int32_t>(FSegments.size()); }
  [[nodiscard]] const TCrossVertex& Vertex(int32_t N) const {
    return FVertices[static_cast<size_t>(N - 1)];
  }
  [[nodiscard]] const TCrossSegment& Segment(int32_t N) const {
    return FSegments[static_cast<size_t>(N - 1)];
  }
  [[nodiscard]] int32_t Cols() const { return FCols; }
  [[nodiscard]] int32_t Rows() const { return FRows; }

 private:
  void ClearVertices();
  void ClearSegments();
  void ResetResults();
  int32_t AddVertex(double X, double Y, int32_t Tag2, int32_t Tag1, int32_t SourceIndex,
                    bool ChainEnd);
  bool AddSegment(int32_t VertexA, int32_t VertexB, int32_t EndFlag, int32_t Attr,
                  int32_t PolylineId, int32_t Position);
  bool CheckCoordinates();
  void SizeGrid();
  void SetGrid(double Cols, double Rows);
  [[nodiscard]] double MeanCellFill() const;
  [[nodiscard]] int32_t ColOf(double X) const;
  [[nodiscard]] int32_t RowOf(double Y) const;
  [[nodiscard]] double ColBorder(int32_t C) const;
  [[nodiscard]] double RowBorder(int32_t R) const;
  void BuildSegmentGrid();
  void RegisterSegment(int32_t S, std::vector<int32_t>& Cells) const;
  [[nodiscard]] bool SegmentMeetsCell(const TPointXY& A, const TPointXY& B, int32_t C,
                                      int32_t R) const;
  [[nodiscard]] bool FirstCommonCell(int32_t S, int32_t T, int32_t Cell) const;
  void SearchCrossings(int32_t Mode, TCrossHitList* Hits);
  void ComparePair(int32_t S, int32_t T, TCrossHitList* Hits);
  void RecordCrossing(const TPointXY& P, int32_t S, int32_t T, TCrossHitList* Hits);
  void AddSplit(const TPointXY& P, int32_t S);
  void FindDuplicateVertices();
  void FindPointsOnSegments();

  static constexpr int32_t FTargetPerCell = 20;

  std::vector<TCrossVertex> FVertices;
  std::vector<TCrossSegment> FSegments;
  int32_t FPolylineCounter = 0;
  TCrossFailure FFailure = TCrossFailure::None;

  // Grid: column c covers [ColBorder(c - 1), ColBorder(c)], likewise rows.
  int32_t FCols = 0;
  int32_t FRows = 0;
  double FCellWidth = 0;
  double FCellHeight = 0;
  double FMinX = kEmptyMin, FMinY = kEmptyMin, FMaxX = kEmptyMax, FMaxY = kEmptyMax;
  // Cells of each segment, ascending (segment s: FSegCells[FSegCellStart[s - 1] ..
  // FSegCellStart[s] - 1]), and segments of each cell, ascending.
  std::vector<int32_t> FSegCellStart, FSegCells;
  std::vector<int32_t> FCellSegStart, FCellSegs;

  int32_t FCrossingCount = 0;
  int32_t FPointsOnSegmentsCount = 0;
  mutable int32_t FPendingSplits = 0;

  TDoubleDoubleCont FCrossingPoints;
  TDoubleDoubleCont FSide1Keys, FSide2Keys;
  TIntCont FSide1EndVertices, FSide2EndVertices;
  TIntCont FSide1Positions, FSide2Positions;
  TDoubleDoubleCont FPointsOnSegments;
  TDoubleDoubleCont FDuplicateVertices;
  TDoubleDoubleCont FSplitPoints;
  TIntCont FSplitPositions;
  // Split records; ordered (OrderSplitRecords) on first use, which only
  // insertion needs, then consumed by CollectSplitPoints.
  void OrderSplits() const;
  mutable std::vector<TSplitRecord> FSplits;
  mutable bool FSplitsOrdered = true;
  TCrossPointMap FPointIndex;  // exact key -> crossing number
};

}  // namespace varnel
