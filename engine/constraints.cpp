// Constraint input of a run: the polygons a client adds, the pre-pass that
// loads them as points and edges, and the pass that closes the sides the
// front cannot reach from elsewhere.

#include <cmath>

#include "engine/triangle.hpp"

namespace varnel {

bool TTriangle::AddConstraintPolygon(std::span<const TPointXY> Points,
                                     std::span<const int32_t> RingSizes, double Height) {
  if (RingSizes.empty() || !std::isfinite(Height)) return false;
  int64_t sum = 0;
  for (const int32_t n : RingSizes) {
    if (n < 0) return false;
    sum += n;
  }
  if (sum != static_cast<int64_t>(Points.size())) return false;
  for (const TPointXY& p : Points) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
  }
  tri_detail::TConstraintPolygonInput polygon;
  polygon.Points.assign(Points.begin(), Points.end());
  polygon.RingSizes.assign(RingSizes.begin(), RingSizes.end());
  polygon.Id = static_cast<int32_t>(FConstrained.Polygons.size()) + 1;
  FConstrained.Polygons.push_back(std::move(polygon));
  FConstrained.Heights.push_back(Height);
  return true;
}

void TTriangle::ClearConstraintRun() {
  FConstrained.ClearInput();
  FConstrained.ClearLoaded();
}

bool TTriangle::PrepareConstraints(const TDoubleDoubleCont*& Crossings) {
  Crossings = nullptr;
  if (FConstrained.Polygons.empty()) return true;
  FConstrained.Crossings.Reset();
  Crossings = &FConstrained.Crossings;
  // Crossings are reported only when there are some; a set without any is
  // loaded in either mode.
  if (!FResolveCrossings && FConstrained.Crossings.Count() > 0) return true;

  std::vector<TPointXY> ring;
  for (size_t i = 0; i < FConstrained.Polygons.size(); ++i) {
    const int32_t poly = ++FConstrained.PolyCount;
    const double z = FConstrained.Heights[i];
    const tri_detail::TConstraintPolygonInput& polygon = FConstrained.Polygons[i];
    size_t start = 0;
    for (const int32_t size : polygon.RingSizes) {
      // A vertex repeated in a row is one vertex; a ring that ends on its
      // first vertex is closed by an edge back to it rather than by a second
      // point at the same place.
      ring.clear();
      for (size_t k = start; k < start + static_cast<size_t>(size); ++k) {
        const TPointXY& p = polygon.Points[k];
        if (ring.empty() || p.X != ring.back().X || p.Y != ring.back().Y) ring.push_back(p);
      }
      start += static_cast<size_t>(size);
      const bool closed =
          ring.size() >= 4 && ring.front().X == ring.back().X && ring.front().Y == ring.back().Y;
      if (closed) ring.pop_back();
      if (ring.size() < 2) continue;
      const int32_t first = FPoints.Count + 1;
      for (const TPointXY& p : ring) StorePoint(FPoints, FPoints.Count + 1, p.X, p.Y, z, poly);
      const auto m = static_cast<int32_t>(ring.size());
      const int32_t segments = closed ? m : m - 1;
      // Edge k joins vertices k and k + 1; odd ones run back, even ones
      // forward, so that the front grows on both sides of the line from
      // every other edge.
      for (int32_t k = 1; k <= segments; ++k) {
        const int32_t u = first + k - 1;
        const int32_t v = k == m ? first : first + k;
        const bool odd = k % 2 == 1;
        if (AddEdge(odd ? v : u, odd ? u : v, 0, poly)) FConstrained.Edges.push_back(FEdgeCount);
        FConstrained.Segments.push_back(
            {ring[static_cast<size_t>(k - 1)], ring[static_cast<size_t>(k % m)]});
      }
    }
  }
  FConstrained.Run = !FConstrained.Edges.empty();
  FConstrained.ClearInput();
  return true;
}

bool TTriangle::CloseConstrainedSides() {
  if (!FConstrained.Run || !GridReady()) return false;
  EnsureScanIndex();
  bool made = false;
  // The search has been tried with the store as it is now.
  const auto triedNow = [&](int32_t e) {
    const auto it = FConstrained.TriedAt.find(e);
    return it != FConstrained.TriedAt.end() && it->second == FEdgeCount;
  };
  // The right side of each constraint edge: a constraint edge faces one
  // way, and nothing crosses it to reach its other side.
  for (size_t i = 0; i < FConstrained.Edges.size(); ++i) {
    const int32_t e = FConstrained.Edges[i];
    const TTriEdge& edge = FEdges[static_cast<size_t>(e)];
    if (edge.FromPoint <= 0 || edge.ToPoint <= 0 || edge.RightApex != 0 || triedNow(e)) continue;
    const int32_t a = edge.ToPoint;
    const int32_t b = edge.FromPoint;
    if (!EndsUsable(a, b)) continue;
    const int32_t known = edge.LeftApex > 0 ? edge.LeftApex : 0;
    int32_t apex = 0;
    if (SearchApex(a, b, known, FCellMargin, apex) != TSearch::kAccepted) {
      FConstrained.TriedAt[e] = FEdgeCount;
      continue;
    }
    static_cast<void>(AddEdgeAndRegister(a, apex, b));
    static_cast<void>(AddEdgeAndRegister(apex, b, a));
    FEdges[static_cast<size_t>(e)].RightApex = apex;
    FConstrained.RightSides.push_back(e);
    made = true;
  }
  // Sides whose candidates were all refused: the front has grown since, and
  // a hole left there would stay.
  for (int32_t e = 1; e <= FEdgeCount; ++e) {
    const TTriEdge& edge = FEdges[static_cast<size_t>(e)];
    if (edge.LeftApex != kApexAllRefused || edge.FromPoint <= 0 || edge.ToPoint <= 0 ||
        triedNow(e)) {
      continue;
    }
    const int32_t a = edge.FromPoint;
    const int32_t b = edge.ToPoint;
    if (!EndsUsable(a, b)) continue;
    int32_t apex = 0;
    if (SearchApex(a, b, edge.RightApex, FCellMargin, apex) != TSearch::kAccepted) {
      FConstrained.TriedAt[e] = FEdgeCount;
      continue;
    }
    static_cast<void>(AddEdgeAndRegister(a, apex, b));
    static_cast<void>(AddEdgeAndRegister(apex, b, a));
    FEdges[static_cast<size_t>(e)].LeftApex = apex;
    made = true;
  }
  return made;
}

}  // namespace varnel
