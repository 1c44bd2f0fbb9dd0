// Constraint input of a run and the boundary pass over its result.

#include "engine/triangle.hpp"

namespace varnel {

bool TTriangle::PrepareConstraints(const TDoubleDoubleCont*& Crossings) {
  // No constraint polygons are loaded yet: nothing to insert, no crossings.
  Crossings = nullptr;
  return true;
}

bool TTriangle::SetBoundary(const T3Double* Points, int32_t Count, const int32_t* RingSizes,
                            int32_t RingCount) {
  if (Count < 0 || RingCount < 0) return false;
  if ((Count > 0 && Points == nullptr) || (RingCount > 0 && RingSizes == nullptr)) return false;
  int64_t sum = 0;
  for (int32_t i = 0; i < RingCount; ++i) {
    if (RingSizes[i] < 0) return false;
    sum += RingSizes[i];
  }
  if (sum != Count) return false;
  FBoundaryPoints.assign(Points, Points + Count);
  FBoundaryRings.assign(RingSizes, RingSizes + RingCount);
  return true;
}

void TTriangle::ClearBoundary() {
  std::vector<T3Double>().swap(FBoundaryPoints);
  std::vector<int32_t>().swap(FBoundaryRings);
}

bool TTriangle::ClipEdgesToBoundary() {
  if (FBoundaryPoints.size() < 4 || FBoundaryRings.empty()) return false;
  if (FEdgeCount < 1) return false;
  RingSet boundary;
  boundary.Points = FBoundaryPoints.data();
  boundary.RingSizes = FBoundaryRings.data();
  boundary.PointCount = static_cast<int32_t>(FBoundaryPoints.size());
  boundary.RingCount = static_cast<int32_t>(FBoundaryRings.size());
  for (int32_t e = 1; e <= FEdgeCount; ++e) {
    TTriEdge& edge = FEdges[static_cast<size_t>(e)];
    if (edge.Poly < 0 || edge.FromPoint <= 0 || edge.ToPoint <= 0) continue;
    if (edge.FromPoint > FPoints.Count || edge.ToPoint > FPoints.Count) continue;
    const TTriPoint& a = FPoints.Items[static_cast<size_t>(edge.FromPoint)];
    const TTriPoint& b = FPoints.Items[static_cast<size_t>(edge.ToPoint)];
    const double mx = (a.X + b.X) * 0.5;
    const double my = (a.Y + b.Y) * 0.5;
    if (PointInPolygon(boundary, mx, my) < 0) {
      edge.FromPoint = 0;
      edge.ToPoint = 0;
      FEdgesClipped = true;
    }
  }
  return true;
}

}  // namespace varnel
