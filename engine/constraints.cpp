// Constraint input of a run: the polygons a client adds, the pre-pass that
// loads them as points and edges, and the pass that closes the sides the
// front cannot reach from elsewhere.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/robust_predicates.hpp"

#include "engine/segment_cells.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace {

// The exact signs of Orient2dSign and InCircleSign, from their float
// estimates where the error bounds decide: the refinement reads every point
// of a circle, nearly all far from its rim.
inline int QuickOrientSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const int sign =
      predicates_detail::OrientEstimateSign((bx - ax) * (cy - ay), (by - ay) * (cx - ax));
  return sign != 0 ? sign : Orient2dSign(ax, ay, bx, by, cx, cy);
}

inline int QuickInCircleSign(double ax, double ay, double bx, double by, double cx, double cy,
                             double dx, double dy) {
  // Below this bound a product may have lost digits to underflow.
  constexpr double kTrustedBound = 1e-200;
  double det = 0, bound = 0;
  predicates_detail::InCircleEstimate(ax - dx, ay - dy, bx - dx, by - dy, cx - dx, cy - dy, det,
                                      bound);
  if (bound > kTrustedBound) {
    if (det > bound) return 1;
    if (-det > bound) return -1;
  }
  return InCircleSign(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace

bool TTriangle::AddConstraintPolygon(std::span<const TPointXY> Points,
                                     std::span<const int32_t> RingSizes, double Height) {
  if (RingSizes.empty() || !std::isfinite(Height)) return false;
  for (const TPointXY& p : Points) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
  }
  // Id 0: the set gives each polygon a number none of the others has.
  if (!FConstrained.Polygons.AddPolygon(Points, RingSizes, 0, 0)) return false;
  FConstrained.Heights.push_back(Height);
  return true;
}

void TTriangle::ClearConstraintRun() {
  FConstrained.ClearInput();
  FConstrained.ClearLoaded();
}

bool TTriangle::PrepareConstraints(const TDoubleDoubleCont*& Crossings) {
  Crossings = nullptr;
  TCrossPolyPolygonM& set = FConstrained.Polygons;
  if (set.GetPolygons().Count() < 1) return true;
  FConstrained.Crossings.Reset();
  // The driver stops on a crossing list only when crossings are reported
  // rather than resolved.
  if (!FResolveCrossings) Crossings = &FConstrained.Crossings;
  // A set the crossing engine cannot search (coordinates too large) has no
  // crossing list and is loaded as it is.
  int32_t found = 0;
  const bool searched = set.FindCrossings(0, found, nullptr);
  if (searched) {
    const TDoubleDoubleCont& points = set.GetCrossingPoints();
    for (int32_t k = 1; k <= points.Count(); ++k) {
      TPointXY p;
      points.Get(k, p);
      FConstrained.Crossings.Add(p);
    }
  }
  // Crossings are reported only when there are some; a set without any is
  // loaded in either mode.
  if (!FResolveCrossings && FConstrained.Crossings.Count() > 0) return true;
  bool noded = searched;
  if (FConstrained.Crossings.Count() > 0) noded = set.InsertCrossings() && noded;
  set.ClearCrossings();

  std::vector<TPointXY> ring;
  const cArrPolyMetric& polygons = set.GetPolygons();
  for (int32_t i = 1; i <= polygons.Count(); ++i) {
    const int32_t poly = ++FConstrained.PolyCount;
    const double z = static_cast<size_t>(i) <= FConstrained.Heights.size()
                         ? ItemAt(FConstrained.Heights, i - 1)
                         : 0.0;
    const TPolyMetric& polygon = *polygons.Get(i);
    int32_t start = 1;
    for (int32_t r = 1; r <= polygon.RingCount(); ++r) {
      const int32_t size = polygon.RingSize(r);
      // A vertex repeated in a row is one vertex; a ring that ends on its
      // first vertex is closed by an edge back to it rather than by a second
      // point at the same place.
      ring.clear();
      for (int32_t k = start; k < start + size; ++k) {
        TPointXY p;
        polygon.GetVertex(k, p);
        if (ring.empty() || p.X != ring.back().X || p.Y != ring.back().Y) ring.push_back(p);
      }
      start += size;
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
        FConstrained.Segments.push_back({ItemAt(ring, k - 1), ItemAt(ring, k % m)});
      }
    }
  }
  FConstrained.Run = !FConstrained.Edges.empty();
  FConstrained.Noded = noded;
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
    const TTriEdge& edge = EdgeAt(e);
    if (edge.FromPoint <= 0 || edge.ToPoint <= 0 || edge.RightApex != 0 || triedNow(e)) continue;
    const int32_t a = edge.ToPoint;
    const int32_t b = edge.FromPoint;
    if (!EndsUsable(a, b)) continue;
    const int32_t known = edge.LeftApex > 0 ? edge.LeftApex : 0;
    int32_t apex = 0;
    tri_detail::THalfEdge half = tri_detail::kNoHalf;
    if (!ConstrainedMeshApex(a, b, FCellMargin, 0, apex, half) &&
        SearchApex(a, b, known, FCellMargin, apex) != TSearch::kAccepted) {
      FConstrained.TriedAt[e] = FEdgeCount;
      continue;
    }
    static_cast<void>(AddEdgeAndRegister(a, apex, b));
    static_cast<void>(AddEdgeAndRegister(apex, b, a));
    EdgeAt(e).RightApex = apex;
    FConstrained.RightSides.push_back(e);
    made = true;
  }
  // Sides whose candidates were all refused: the front has grown since, and
  // a hole left there would stay.
  for (int32_t e = 1; e <= FEdgeCount; ++e) {
    const TTriEdge& edge = EdgeAt(e);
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
    EdgeAt(e).LeftApex = apex;
    made = true;
  }
  return made;
}

void TTriangle::IndexConstraintCells() {
  FConstrained.ClearCells();
  if (!GridReady()) return;
  const auto cells = static_cast<size_t>(FCellCount);
  std::vector<int32_t>& first = FConstrained.CellFirst;
  std::vector<int32_t>& listed = FConstrained.CellEdges;
  // Counted into first[n], summed so that first[n - 1] starts cell n and
  // first[n] ends it, then placed.
  first.assign(cells + 1, 0);
  std::vector<int32_t> next;
  for (int pass = 0; pass < 2; ++pass) {
    for (const int32_t e : FConstrained.Edges) {
      const TTriEdge& edge = EdgeAt(e);
      if (!IsPoint(edge.FromPoint) || !IsPoint(edge.ToPoint)) continue;
      const TTriPoint& p = PointAt(edge.FromPoint);
      const TTriPoint& q = PointAt(edge.ToPoint);
      bool band = false;
      static_cast<void>(VisitSegmentCells(p.X, p.Y, q.X, q.Y, band, [&](int32_t N) {
        if (pass == 0) {
          ++ItemAt(first, N);
        } else {
          ItemAt(listed, static_cast<size_t>(ItemAt(next, N - 1)++)) = e;
        }
        return true;
      }));
    }
    if (pass == 0) {
      for (size_t n = 1; n <= cells; ++n) first[n] += first[n - 1];
      listed.assign(static_cast<size_t>(first[cells]), 0);
      next = first;
    }
  }
}

bool TTriangle::SegmentClearOfConstraints(int32_t A, int32_t B) const {
  if (!IsPoint(A) || !IsPoint(B)) return false;
  const std::vector<int32_t>& first = FConstrained.CellFirst;
  if (first.size() != static_cast<size_t>(FCellCount) + 1) return false;
  const TTriPoint& p = PointAt(A);
  const TTriPoint& q = PointAt(B);
  bool band = false;
  return VisitSegmentCells(p.X, p.Y, q.X, q.Y, band, [&](int32_t N) {
    const int32_t begin = ItemAt(first, N - 1);
    const int32_t end = ItemAt(first, N);
    return begin == end || SegmentClearOf(A, B, FConstrained.CellEdges.data() + begin, end - begin);
  });
}

// A constrained step that had to pass over its best candidate took another
// one, whose circle is larger than the one the search completed: points in
// that circle's part on the left were never gathered. Any of them that sees
// the edge under a larger angle with both its sides free is a better apex;
// the one that sees it under the largest (of equal ones the first found) is
// taken. No point is better than that one with its sides free, so its own
// circle has none to offer: one pass over the points settles it.
void TTriangle::RefineConstrainedApex(int32_t A, int32_t B, int32_t& Apex) {
  const TTriPoint& pa = PointAt(A);
  const TTriPoint& pb = PointAt(B);
  const TTriPoint& pc = PointAt(Apex);
  const double bx = pb.X - pa.X, by = pb.Y - pa.Y, qx = pc.X - pa.X, qy = pc.Y - pa.Y;
  const double d = 2.0 * (bx * qy - by * qx);
  const double b2 = bx * bx + by * by, q2 = qx * qx + qy * qy;
  const double ux = (qy * b2 - by * q2) / d, uy = (bx * q2 - qx * b2) / d;
  const double reach = std::sqrt(ux * ux + uy * uy) * (1 + 1e-9) +
                       1e-9 * (std::fabs(pa.X) + std::fabs(pa.Y) + std::fabs(ux) + std::fabs(uy));
  int32_t c1 = 1, r1 = 1, c2 = FGridCols, r2 = FGridRows;
  const bool bounded = std::isfinite(reach) && d != 0;
  const double ox = pa.X + ux, oy = pa.Y + uy;
  if (bounded) {
    // The left part of the circle is the triangle and the two parts beyond
    // its new sides. A point beyond a side that is a stored edge already
    // reaches the other end of A->B only across that edge: only the
    // triangle's box and the parts beyond the other sides are read.
    double loX = std::min({pa.X, pb.X, pc.X}), hiX = std::max({pa.X, pb.X, pc.X});
    double loY = std::min({pa.Y, pb.Y, pc.Y}), hiY = std::max({pa.Y, pb.Y, pc.Y});
    const auto addBeyond = [&](const TTriPoint& p, const TTriPoint& q) {
      // The arc beyond chord p->q (counter-clockwise triangle: on its left)
      // reaches the circle's extreme in a direction where that extreme lies
      // beyond the chord; near the line counts as beyond.
      const double cx = q.X - p.X, cy = q.Y - p.Y;
      const double tolerance = 1e-6 * (std::fabs(cx) + std::fabs(cy)) * reach;
      const auto beyond = [&](double x, double y) {
        return cx * (y - p.Y) - cy * (x - p.X) > -tolerance;
      };
      if (beyond(ox - reach, oy)) loX = std::min(loX, ox - reach);
      if (beyond(ox + reach, oy)) hiX = std::max(hiX, ox + reach);
      if (beyond(ox, oy - reach)) loY = std::min(loY, oy - reach);
      if (beyond(ox, oy + reach)) hiY = std::max(hiY, oy + reach);
    };
    if (!StoredEdgeBetween(A, Apex)) addBeyond(pa, pc);
    if (!StoredEdgeBetween(Apex, B)) addBeyond(pc, pb);
    static_cast<void>(CellOfXY(c1, r1, loX, loY));
    static_cast<void>(CellOfXY(c2, r2, hiX, hiY));
    c1 = std::max(1, c1 - 1);
    r1 = std::max(1, r1 - 1);
    c2 = std::min(FGridCols, c2 + 1);
    r2 = std::min(FGridRows, r2 + 1);
  }
  std::vector<int32_t>& heads = FConstrained.RefineHeads;
  heads.clear();
  EnsureScanIndex();
  // A cell of its own that lies wholly outside the disc holds no point of
  // the circle: passed over. The margin covers a point listed one cell over
  // (within rounding of a side) and the rounding of the distance, on a grid
  // whose scale keeps those within ulps of the box.
  const bool discTest = bounded && FGridCertifiable;
  const double discReach = reach * (1 + 1e-6) + 1e-10 * FBoxMagnitude;
  const auto outsideDisc = [&](int32_t C, int32_t R) {
    const double x0 = (C - 1) * FCellWidth + FMinX, x1 = C * FCellWidth + FMinX;
    const double y0 = (R - 1) * FCellHeight + FMinY, y1 = R * FCellHeight + FMinY;
    const double gx = std::max({x0 - ox, 0.0, ox - x1});
    const double gy = std::max({y0 - oy, 0.0, oy - y1});
    return gx * gx + gy * gy > discReach * discReach;
  };
  const TPointXY* xy = FScan.XY.data();
  int32_t better = 0;
  TPointXY pd{};
  for (int32_t r = r1; r <= r2; ++r) {
    for (int32_t c = c1; c <= c2; ++c) {
      const int32_t h = HeadOfCell(CellNumber(c, r));
      // The search's own heads: every point of theirs that sees A->B under
      // a larger angle than Apex was refused by PickApex already.
      if (FScanned.Contains(h)) continue;
      if (discTest && outsideDisc(c, r)) {
        // A merged block is read at its first cell, as the order of its
        // points among equal ones decides.
        const TPointCell& head = CellAt(h);
        if (head.BlockCol1 == head.BlockCol2 && head.BlockRow1 == head.BlockRow2) continue;
      }
      if (std::find(heads.begin(), heads.end(), h) != heads.end()) continue;
      heads.push_back(h);
      // The head's usable points in list order, as the search reads them.
      const size_t end = FScan.EndPlace(h);
      for (size_t k = FScan.FirstPlace(h); k < end; ++k) {
        const TPointXY q = xy[k];
        if (QuickOrientSign(pa.X, pa.Y, pb.X, pb.Y, q.X, q.Y) <= 0) continue;
        if (QuickInCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, q.X, q.Y) <= 0) continue;
        if (better != 0 && QuickInCircleSign(pa.X, pa.Y, pb.X, pb.Y, pd.X, pd.Y, q.X, q.Y) <= 0)
          continue;
        const int32_t p = FScan.Id[k];
        if (p == A || p == B || p == Apex) continue;
        if (TriangleSidesFree(A, B, p)) {
          better = p;
          pd = q;
        }
      }
    }
  }
  if (better != 0) Apex = better;
}

}  // namespace varnel
