/*
 * Keeps the triangulator's point and edge stores, takes in its parameters and points, and hands
 * out the results. Points enter through AddPoint and StorePoint, which also widens the bounding
 * box that grid cells are measured from. Triangulate works on these stores, and GetEdges,
 * GetTriangles and Edge then read the edge records without changing them. ClearPoints leaves the
 * edge records in place, with end numbers that no longer name stored points, so starting over
 * takes ClearEdges as well.
 */
#include "engine/triangle.hpp"

#include "base/numeric.hpp"

namespace varnel {

TTriangle::TTriangle() {
  ClearPoints();
  ClearEdges();
}

TTriangle::~TTriangle() {
  ClearPoints();
  ClearEdges();
}

// The phrases are string literals, so the pointer stays valid and the caller frees nothing.
const char* RunStatusText(TRunStatus Status) {
  switch (Status) {
    case TRunStatus::kNotRun:
      return "not run";
    case TRunStatus::kDone:
      return "done";
    case TRunStatus::kCrossingsUnresolved:
      return "the constraints cross and crossings are not resolved";
    case TRunStatus::kNoPoints:
      return "no points";
    case TRunStatus::kBadParameters:
      return "fewer than 1 point per cell";
    case TRunStatus::kNonFiniteCoordinates:
      return "a coordinate is not a finite number";
    case TRunStatus::kCoordinatesTooLarge:
      return "coordinates too large";
    case TRunStatus::kExtentTooSmall:
      return "extent too small";
    case TRunStatus::kNoGrid:
      return "no cell grid fits the points";
    case TRunStatus::kTooFewPoints:
      return "fewer than 3 points";
    case TRunStatus::kAllCoincident:
      return "all points coincide";
    case TRunStatus::kStopped:
      return "stopped";
    case TRunStatus::kOutOfMemory:
      return "out of memory";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "unknown";
}

bool TTriangle::SetParams(int32_t PointsPerCell, int32_t CellMargin, bool EqualHeightMode,
                          bool ClipToBoundary, bool ResolveCrossings) {
  // Stored unchecked: the result is true even for 0 points per cell, a value TRunStatus reports as
  // kBadParameters.
  FPointsPerCell = PointsPerCell;
  FCellMargin = CellMargin;
  FEqualHeightMode = EqualHeightMode;
  FClipToBoundary = ClipToBoundary;
  FResolveCrossings = ResolveCrossings;
  return true;
}

bool TTriangle::GetParams(int32_t& PointsPerCell, int32_t& CellMargin, bool& EqualHeightMode,
                          bool& ClipToBoundary, bool& ResolveCrossings) const {
  PointsPerCell = FPointsPerCell;
  CellMargin = FCellMargin;
  EqualHeightMode = FEqualHeightMode;
  ClipToBoundary = FClipToBoundary;
  ResolveCrossings = FResolveCrossings;
  return true;
}

void TTriangle::ClearPoints() {
  // Swapping with an empty temporary gives the memory back, which clear() would not do.
  THugeVector<TTriPoint>().swap(FPoints.Items);
  FPoints.Count = 0;
  FPoints.Capacity = 0;
  FMinX = kEmptyMin;
  FMinY = kEmptyMin;
  FMaxX = kEmptyMax;
  FMaxY = kEmptyMax;
  ClearPointCells();
  FCandidates.Clear();
  FSearch = tri_detail::TSearchBest{};
  FDeferredHeads.clear();
  ClearBoundary();
  FOnEdgeCount = 0;
  FDuplicateCount = 0;
  FOnEdgePoints.Clear();
  ClearConstraintRun();
  // Reset here and not in ClearEdges, so polygon numbers count on when only the edges are cleared.
  FConstrained.PolyCount = 0;
}

void TTriangle::ClearEdges() {
  // Frees the records, so an Items pointer taken earlier through GetEdges dangles from here on.
  THugeVector<TTriEdge>().swap(FEdges);
  FEdgeCount = 0;
  FEdgeCapacity = 0;
  FCurrentEdge = 1;
  FEdgesChanged = false;
  FEdgesClipped = false;
  FEdgeMap.Clear();
  FEdgeMapPartial = false;
  FRun.EdgeMapPruning = false;
  ClearEdgeCells();
  FNearEdges.Clear();
  // These are edge numbers, which would name unrelated edges once the store fills again.
  FRecentCrossed.fill(0);
  FNearValid = false;
  FSeedEdge = 0;
  FSeedRightApex = 0;
  ClearConstraintRun();
}

bool TTriangle::AddPoint(double X, double Y, double Z) {
  // Count + 1 is the slot StorePoint fills next, so a point's Num equals its position; Poly 0
  // marks a free point.
  StorePoint(FPoints, FPoints.Count + 1, X, Y, Z, 0);
  return true;
}

void TTriangle::StorePoint(TTriPointList& List, int32_t Num, double X, double Y, double Z,
                           int32_t Poly) {
  ++List.Count;
  int32_t newCapacity = 0;
  if (List.Capacity < List.Count &&
      GrowCapacity(List.Count, List.Capacity, newCapacity, 1.0, 100000, 10)) {
    // One slot more than the capacity, because slot 0 is unused: a capacity of 10 needs positions
    // 0 to 10. Resizing may move the records, so references to points do not survive an append.
    List.Items.resize(static_cast<size_t>(newCapacity) + 1);
    List.Capacity = newCapacity;
  }
  TTriPoint& p = ItemAt(List.Items, List.Count);
  p.X = X;
  p.Y = Y;
  p.Z = Z;
  p.Num = Num;
  p.Poly = Poly;
  // "not >=" rather than "<", so that a NaN coordinate shows in the box and
  // the next grid build refuses it.
  if (!(X >= FMinX)) FMinX = X;
  // Tested separately rather than as an else, since the first point in an empty box must set both
  // minimum and maximum.
  if (X > FMaxX) FMaxX = X;
  if (!(Y >= FMinY)) FMinY = Y;
  if (Y > FMaxY) FMaxY = Y;
}

void TTriangle::GetEdges(TTriEdgeList& Snapshot) const {
  Snapshot.Count = FEdgeCount;
  Snapshot.Capacity = FEdgeCapacity;
  Snapshot.Current = FCurrentEdge;
  Snapshot.Items = FEdges.empty() ? nullptr : FEdges.data();
}

void TTriangle::GetTriangles(std::vector<TTriFace>& Faces) const {
  Faces.clear();
  // Counted first: growing by doubling would hold up to three times the
  // faces at once.
  size_t count = 1 + FConstrained.RightSides.size();
  for (int32_t e = 1; e <= FEdgeCount; ++e) {
    const TTriEdge& edge = EdgeAt(e);
    count += edge.FromPoint > 0 && edge.ToPoint > 0 && edge.LeftApex > 0 ? 1 : 0;
  }
  Faces.reserve(count);
  for (int32_t e = 1; e <= FEdgeCount; ++e) {
    const TTriEdge& edge = EdgeAt(e);
    // Skips dropped edges (ends 0), waiting ones (apex 0) and the negative kApex... outcomes.
    if (edge.FromPoint <= 0 || edge.ToPoint <= 0 || edge.LeftApex <= 0) continue;
    // The apex lies left of From->To, so this order is counter-clockwise.
    Faces.push_back(TTriFace{edge.FromPoint, edge.ToPoint, edge.LeftApex});
  }
  // Right triangles made by a search of a constraint edge's other side.
  for (const int32_t e : FConstrained.RightSides) {
    const TTriEdge& edge = EdgeAt(e);
    if (edge.FromPoint > 0 && edge.ToPoint > 0 && edge.RightApex > 0) {
      // Ends swapped, because an apex on the right of From->To is on the left of To->From: edge
      // 5->9 with right apex 3 gives 9, 5, 3.
      Faces.push_back(TTriFace{edge.ToPoint, edge.FromPoint, edge.RightApex});
    }
  }
  if (IsEdge(FSeedEdge) && FSeedRightApex > 0) {
    const TTriEdge& seed = EdgeAt(FSeedEdge);
    if (seed.FromPoint > 0 && seed.ToPoint > 0) {
      Faces.push_back(TTriFace{seed.ToPoint, seed.FromPoint, FSeedRightApex});
    }
  }
}

const TTriEdge& TTriangle::Edge(int32_t E) const {
  // Static, so the reference returned for a bad number outlives the call.
  static const TTriEdge kEmptyEdge{};
  if (!IsEdge(E)) return kEmptyEdge;
  return EdgeAt(E);
}

bool TTriangle::EndsUsable(int32_t A, int32_t B) const {
  // The range test comes first because PointUsable may reach PointAt, which asserts a valid
  // number.
  if (!IsPoint(A) || !IsPoint(B)) return false;
  return PointUsable(A) && PointUsable(B);
}

}  // namespace varnel
