// The equal-height apex rule: an edge whose two ends lie at one height (two
// neighbours on a contour line) takes its apex from another height where it
// can, so that the model gets no flat triangle along the line.

#include <algorithm>

#include "base/robust_predicates.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace {

bool SameXY(double ax, double ay, double bx, double by) { return ax == bx && ay == by; }

}  // namespace

// The segment (X1, Y1) -> (X2, Y2) meets none of the listed edges, touching
// included, an edge on its line counting when one of its ends lies strictly
// inside it. An edge that shares an end with the segment (by coordinates)
// and the edge joining SkipA and SkipB are passed over. Exact signs.
bool TTriangle::SegmentClearOfEdges(double X1, double Y1, double X2, double Y2, int32_t SkipA,
                                    int32_t SkipB) const {
  const int32_t count = FNearEdges.Count();
  const int32_t* numbers = FNearEdges.Items();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t en = numbers[i];
    if (!IsEdge(en)) continue;
    const TTriEdge& e = EdgeAt(en);
    const int32_t m = e.FromPoint;
    const int32_t l = e.ToPoint;
    if (!IsPoint(m) || !IsPoint(l)) continue;
    if ((m == SkipA && l == SkipB) || (m == SkipB && l == SkipA)) continue;
    const TTriPoint& pm = PointAt(m);
    const TTriPoint& pl = PointAt(l);
    const int o1 = Orient2dSign(X1, Y1, X2, Y2, pm.X, pm.Y);
    const int o2 = Orient2dSign(X1, Y1, X2, Y2, pl.X, pl.Y);
    if (o1 == 0 && o2 == 0) {
      // On one line: only an end of the edge strictly inside the segment.
      const auto inside = [&](const TTriPoint& p) {
        if (SameXY(p.X, p.Y, X1, Y1) || SameXY(p.X, p.Y, X2, Y2)) return false;
        return std::min(X1, X2) <= p.X && p.X <= std::max(X1, X2) && std::min(Y1, Y2) <= p.Y &&
               p.Y <= std::max(Y1, Y2);
      };
      if (inside(pm) || inside(pl)) return false;
      continue;
    }
    if (SameXY(X1, Y1, pm.X, pm.Y) || SameXY(X1, Y1, pl.X, pl.Y) || SameXY(X2, Y2, pm.X, pm.Y) ||
        SameXY(X2, Y2, pl.X, pl.Y)) {
      continue;
    }
    if (o1 != 0 && o1 == o2) continue;
    const int o3 = Orient2dSign(pm.X, pm.Y, pl.X, pl.Y, X1, Y1);
    const int o4 = Orient2dSign(pm.X, pm.Y, pl.X, pl.Y, X2, Y2);
    if (o3 != 0 && o3 == o4) continue;
    return false;
  }
  return true;
}

// No usable point other than the corners lies in the closed triangle A, B,
// C (counter-clockwise), by exact orientation. Reads the point cells the
// triangle's box covers.
bool TTriangle::TriangleHoldsNoPoint(int32_t A, int32_t B, int32_t C) const {
  const TTriPoint& pa = PointAt(A);
  const TTriPoint& pb = PointAt(B);
  const TTriPoint& pc = PointAt(C);
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  static_cast<void>(CellOfXY(c1, r1, std::min({pa.X, pb.X, pc.X}), std::min({pa.Y, pb.Y, pc.Y})));
  static_cast<void>(CellOfXY(c2, r2, std::max({pa.X, pb.X, pc.X}), std::max({pa.Y, pb.Y, pc.Y})));
  // A point within rounding of a cell side may be listed one cell over.
  c1 = std::max(1, c1 - 1);
  r1 = std::max(1, r1 - 1);
  c2 = std::min(FGridCols, c2 + 1);
  r2 = std::min(FGridRows, r2 + 1);
  std::vector<int32_t> heads;
  for (int32_t r = r1; r <= r2; ++r) {
    for (int32_t c = c1; c <= c2; ++c) {
      const int32_t h = HeadOfCell(CellNumber(c, r));
      if (std::find(heads.begin(), heads.end(), h) != heads.end()) continue;
      heads.push_back(h);
      const TPointCell& cell = CellAt(h);
      for (int32_t k = 0; k < cell.Count; ++k) {
        const int32_t p = ItemAt(cell.Items, k);
        if (p == A || p == B || p == C || !IsPoint(p)) continue;
        const TTriPoint& q = PointAt(p);
        if (q.Num <= 0) continue;
        if (Orient2dSign(pa.X, pa.Y, pb.X, pb.Y, q.X, q.Y) >= 0 &&
            Orient2dSign(pb.X, pb.Y, pc.X, pc.Y, q.X, q.Y) >= 0 &&
            Orient2dSign(pc.X, pc.Y, pa.X, pa.Y, q.X, q.Y) >= 0) {
          return false;
        }
      }
    }
  }
  return true;
}

bool TTriangle::ChooseApex(int32_t A, int32_t B, bool Widened, int32_t& Apex) {
  if (FEqualHeightMode && PointAt(A).Z == PointAt(B).Z) {
    return PickApexByHeight(A, B, Widened, Apex);
  }
  if (!PickApex(A, B, Apex)) return false;
  // The best of a widened area may be no better than a point its circle
  // holds beyond that area, as may any apex other than the best.
  if (FConstrained.Run && (Widened || Apex != FSearch.Best)) RefineConstrainedApex(A, B, Apex);
  return true;
}

bool TTriangle::PickApexByHeight(int32_t A, int32_t B, bool Widened, int32_t& Apex) {
  EnsureCandidateList();
  FConstrained.OtherHeight.Reset();
  const double za = PointAt(A).Z;
  const int32_t count = FCandidates.Count();
  const TDoubleInt* items = FCandidates.Items();
  for (int32_t k = 0; k < count; ++k) {
    if (PointAt(items[k].Num).Z != za) FConstrained.OtherHeight.Add(items[k]);
  }
  const TTriPoint& pa = PointAt(A);
  const TTriPoint& pb = PointAt(B);
  const double mx = (pa.X + pb.X) * 0.5;
  const double my = (pa.Y + pb.Y) * 0.5;
  static_cast<void>(FConstrained.OtherHeight.Sort());
  for (int32_t k = 0; k < FConstrained.OtherHeight.Count(); ++k) {
    const int32_t c = FConstrained.OtherHeight.Items()[k].Num;
    Apex = c;
    const TTriPoint& pc = PointAt(c);
    static_cast<void>(CollectEdgesNear(pa.X, pa.Y, pc.X, pc.Y));
    if (!SegmentClearOfEdges(pa.X, pa.Y, pc.X, pc.Y, A, B)) continue;
    static_cast<void>(CollectEdgesNear(pb.X, pb.Y, pc.X, pc.Y));
    if (!SegmentClearOfEdges(pb.X, pb.Y, pc.X, pc.Y, A, B)) continue;
    static_cast<void>(CollectEdgesNear(mx, my, pc.X, pc.Y));
    if (!SegmentClearOfEdges(mx, my, pc.X, pc.Y, A, B)) continue;
    // The rule's own tests look at edges only: the triangle could still
    // swallow a point at the edge's height (its own polyline's vertex, a
    // free point), which the plain rule never takes it past.
    if (!TriangleSidesFree(A, B, c) || !TriangleHoldsNoPoint(A, B, c)) continue;
    return true;
  }
  // No candidate at another height passes: the plain rule decides. A
  // same-height apex of the rule's own choosing (the best same-height one)
  // would pass over a better point at another height that only the rule's
  // stricter tests refused, and leave a flat triangle whose circle holds
  // a point it sees, which no departure of the rule explains.
  Apex = FSearch.Best;
  if (!PickApex(A, B, Apex)) return false;
  if (FConstrained.Run && (Widened || Apex != FSearch.Best)) RefineConstrainedApex(A, B, Apex);
  return true;
}

}  // namespace varnel
