// The boundary of a run and the pass that keeps what lies inside it.

#include <unordered_map>

#include "base/exact_sum.hpp"
#include "engine/triangle.hpp"

namespace varnel {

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

// Decided per triangle, not per edge: an edge judged by its midpoint alone
// can keep a triangle's side outside the boundary while dropping another
// inside it. A triangle stays when its centroid lies strictly inside the
// boundary (even-odd over its rings, by an exact test); an edge stays when a
// kept triangle uses it, and a side whose triangle went reads -1 (no
// triangle there).
bool TTriangle::ClipEdgesToBoundary() {
  if (FBoundaryPoints.size() < 4 || FBoundaryRings.empty()) return false;
  if (FEdgeCount < 1) return false;
  std::vector<TPointXY> ring(FBoundaryPoints.size());
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = {FBoundaryPoints[i].V1, FBoundaryPoints[i].V2};
  RingSet boundary;
  boundary.Points = FBoundaryPoints.data();
  boundary.RingSizes = FBoundaryRings.data();
  boundary.PointCount = static_cast<int32_t>(FBoundaryPoints.size());
  boundary.RingCount = static_cast<int32_t>(FBoundaryRings.size());

  std::vector<TTriFace> faces;
  GetTriangles(faces);
  const auto directed = [](int32_t a, int32_t b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  };
  // Directed side -> whether the triangle on its left stays.
  std::unordered_map<uint64_t, bool> left;
  left.reserve(faces.size() * 3);
  for (const TTriFace& f : faces) {
    const TTriPoint& a = PointAt(f.A);
    const TTriPoint& b = PointAt(f.B);
    const TTriPoint& c = PointAt(f.C);
    bool exact = true;
    int32_t where = CentroidInRings(ring.data(), FBoundaryRings.data(),
                                    static_cast<int32_t>(FBoundaryRings.size()), {a.X, a.Y},
                                    {b.X, b.Y}, {c.X, c.Y}, exact);
    if (!exact) where = PointInPolygon(boundary, (a.X + b.X + c.X) / 3, (a.Y + b.Y + c.Y) / 3);
    const bool keep = where > 0;
    left[directed(f.A, f.B)] = keep;
    left[directed(f.B, f.C)] = keep;
    left[directed(f.C, f.A)] = keep;
  }
  for (int32_t e = 1; e <= FEdgeCount; ++e) {
    TTriEdge& edge = EdgeAt(e);
    if (edge.Poly < 0 || edge.FromPoint <= 0 || edge.ToPoint <= 0) continue;
    const auto l = left.find(directed(edge.FromPoint, edge.ToPoint));
    const auto r = left.find(directed(edge.ToPoint, edge.FromPoint));
    const bool leftKept = l != left.end() && l->second;
    const bool rightKept = r != left.end() && r->second;
    if (!leftKept && !rightKept) {
      edge.FromPoint = 0;
      edge.ToPoint = 0;
      edge.Done = 1;
      FEdgesClipped = true;
      continue;
    }
    if (l != left.end() && !leftKept) {
      edge.LeftApex = kApexNoCandidate;
      edge.Done = 1;
    }
    if (r != left.end() && !rightKept) {
      edge.RightApex = kApexNoCandidate;
      if (e == FSeedEdge) FSeedRightApex = 0;
    }
  }
  return true;
}

}  // namespace varnel
