#include "check/constrained_checker.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/exact_sum.hpp"
#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"
#include "check/triangulation_checker.hpp"

// Verdicts come from exact signs and exact sums; the grid below only limits
// which pairs are looked at, and lists every item in every cell its box
// meets, so that a rounding of a cell lookup can cost time but hide nothing.

namespace varnel::check {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// An item whose box covers more cells than this is tested against every query.
constexpr int64_t kMaxListedCells = 4096;

bool Same(const TPointXY& a, const TPointXY& b) { return a.X == b.X && a.Y == b.Y; }
bool LexLess(const TPointXY& a, const TPointXY& b) {
  return a.X < b.X || (a.X == b.X && a.Y < b.Y);
}
int Orient(const TPointXY& a, const TPointXY& b, const TPointXY& c) {
  return Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}
// p lies strictly between the ends of the segment a-b it is collinear with.
bool StrictlyBetween(const TPointXY& p, const TPointXY& a, const TPointXY& b) {
  const TPointXY& lo = LexLess(a, b) ? a : b;
  const TPointXY& hi = LexLess(a, b) ? b : a;
  return LexLess(lo, p) && LexLess(p, hi);
}
bool OnClosedSegment(const TPointXY& p, const TPointXY& a, const TPointXY& b) {
  return Orient(a, b, p) == 0 && (Same(p, a) || Same(p, b) || StrictlyBetween(p, a, b));
}

uint64_t PairKey(int32_t a, int32_t b) {
  const auto lo = static_cast<uint32_t>(std::min(a, b));
  const auto hi = static_cast<uint32_t>(std::max(a, b));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}
uint64_t DirectedKey(int32_t a, int32_t b) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

struct TBox {
  double X1 = kInf, Y1 = kInf, X2 = -kInf, Y2 = -kInf;
  void Add(const TPointXY& p) {
    X1 = std::min(X1, p.X);
    Y1 = std::min(Y1, p.Y);
    X2 = std::max(X2, p.X);
    Y2 = std::max(Y2, p.Y);
  }
  [[nodiscard]] bool Meets(const TBox& o) const {
    return X1 <= o.X2 && o.X1 <= X2 && Y1 <= o.Y2 && o.Y1 <= Y2;
  }
};

TBox BoxOf(const TPointXY& a, const TPointXY& b) {
  TBox box;
  box.Add(a);
  box.Add(b);
  return box;
}

// Items by the cells their boxes meet, over a fixed box; lookups clamp, so
// anything outside lands in a border cell.
class TBoxGrid {
 public:
  TBoxGrid(const TBox& Box, int64_t Items) {
    const int64_t target = std::clamp<int64_t>(Items, 1, int64_t{1} << 20);
    const double w = Box.X2 - Box.X1, h = Box.Y2 - Box.Y1;
    FMinX = std::isfinite(Box.X1) ? Box.X1 : 0;
    FMinY = std::isfinite(Box.Y1) ? Box.Y1 : 0;
    double cols = 1, rows = 1;
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
      cols = std::sqrt(static_cast<double>(target) * w / h);
      rows = static_cast<double>(target) / std::max(cols, 1.0);
    } else if (w > 0 && std::isfinite(w)) {
      cols = static_cast<double>(target);
    } else if (h > 0 && std::isfinite(h)) {
      rows = static_cast<double>(target);
    }
    FCols = std::clamp(SaturatingCast<int32_t>(cols), 1, static_cast<int32_t>(target));
    FRows = std::clamp(SaturatingCast<int32_t>(rows), 1, static_cast<int32_t>(target));
    FCellW = FCols > 1 ? w / FCols : 1.0;
    FCellH = FRows > 1 ? h / FRows : 1.0;
    FCells.resize(static_cast<size_t>(FCols) * static_cast<size_t>(FRows));
  }

  void Insert(int32_t Id, const TBox& B) {
    FStamp.resize(std::max(FStamp.size(), static_cast<size_t>(Id) + 1), 0);
    const int32_t c1 = Col(B.X1), c2 = Col(B.X2), r1 = Row(B.Y1), r2 = Row(B.Y2);
    if (int64_t{c2 - c1 + 1} * (r2 - r1 + 1) > kMaxListedCells) {
      FWide.push_back(Id);
      return;
    }
    for (int32_t r = r1; r <= r2; ++r) {
      for (int32_t c = c1; c <= c2; ++c) FCells[Cell(c, r)].push_back(Id);
    }
  }

  // Calls Visit once for every item listed in a cell B meets.
  template <typename Visit>
  void Query(const TBox& B, Visit&& visit) {
    if (++FEpoch == 0) {
      std::fill(FStamp.begin(), FStamp.end(), 0u);
      FEpoch = 1;
    }
    const auto once = [&](int32_t id) {
      if (FStamp[static_cast<size_t>(id)] == FEpoch) return;
      FStamp[static_cast<size_t>(id)] = FEpoch;
      visit(id);
    };
    for (const int32_t id : FWide) once(id);
    const int32_t c1 = Col(B.X1), c2 = Col(B.X2), r1 = Row(B.Y1), r2 = Row(B.Y2);
    for (int32_t r = r1; r <= r2; ++r) {
      for (int32_t c = c1; c <= c2; ++c) {
        for (const int32_t id : FCells[Cell(c, r)]) once(id);
      }
    }
  }

 private:
  static int32_t Index(double t, int32_t n) {
    if (!(t >= 0)) return 0;  // NaN too
    if (t >= n) return n - 1;
    return static_cast<int32_t>(t);
  }
  // One cell of slack on each side covers the rounding of the division.
  [[nodiscard]] int32_t Col(double x) const { return Index((x - FMinX) / FCellW, FCols); }
  [[nodiscard]] int32_t Row(double y) const { return Index((y - FMinY) / FCellH, FRows); }
  [[nodiscard]] size_t Cell(int32_t c, int32_t r) const {
    return static_cast<size_t>(r) * static_cast<size_t>(FCols) + static_cast<size_t>(c);
  }

  double FMinX = 0, FMinY = 0, FCellW = 1, FCellH = 1;
  int32_t FCols = 1, FRows = 1;
  std::vector<std::vector<int32_t>> FCells;
  std::vector<int32_t> FWide;
  std::vector<uint32_t> FStamp;
  uint32_t FEpoch = 0;
};

// A box grown by a relative sliver, so that a cell lookup's rounding at its
// sides cannot leave out a cell that holds a point on the box's edge.
TBox Grown(TBox b) {
  const double gx = 1e-12 * (std::fabs(b.X1) + std::fabs(b.X2)) + 1e-300;
  const double gy = 1e-12 * (std::fabs(b.Y1) + std::fabs(b.Y2)) + 1e-300;
  b.X1 -= gx;
  b.X2 += gx;
  b.Y1 -= gy;
  b.Y2 += gy;
  return b;
}

// Convex hull (strict corners) of distinct points, counter-clockwise.
std::vector<TPointXY> Hull(std::vector<TPointXY> p) {
  std::sort(p.begin(), p.end(), LexLess);
  p.erase(std::unique(p.begin(), p.end(), Same), p.end());
  if (p.size() < 3) return p;
  std::vector<TPointXY> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  return h;
}

// Twice the signed area of a closed ring, added (or subtracted) exactly.
void AddRingArea2(TExactSum& Sum, const TPointXY* ring, int32_t n, int sign) {
  for (int32_t i = 0; i < n; ++i) {
    const TPointXY& u = ring[i];
    const TPointXY& v = ring[i + 1 == n ? 0 : i + 1];
    Sum.AddProduct(sign * u.X, v.Y);
    Sum.AddProduct(-sign * v.X, u.Y);
  }
}

// Twice the area of the region the rings enclose by the even-odd rule
// (rings that do not cross): each ring's area with the sign of its depth.
TExactSum EvenOddArea2(std::span<const TPointXY> points, std::span<const int32_t> rings,
                       bool& exact) {
  TExactSum total;
  std::vector<int64_t> starts(rings.size() + 1, 0);
  for (size_t r = 0; r < rings.size(); ++r) starts[r + 1] = starts[r] + rings[r];
  for (size_t r = 0; r < rings.size(); ++r) {
    const TPointXY* ring = points.data() + starts[r];
    const int32_t n = rings[r];
    if (n < 3) continue;
    TExactSum own;
    AddRingArea2(own, ring, n, 1);
    const int orientation = own.Sign();
    if (orientation == 0) continue;
    int depth = 0;
    for (size_t s = 0; s < rings.size(); ++s) {
      if (s == r || rings[s] < 3) continue;
      // A vertex of ring r off ring s tells whether r lies inside s.
      for (int32_t i = 0; i < n; ++i) {
        bool ok = true;
        const int32_t where =
            CentroidInRings(points.data() + starts[s], &rings[s], 1, ring[i], ring[i], ring[i], ok);
        exact = exact && ok;
        if (where == 0) continue;
        depth += where > 0 ? 1 : 0;
        break;
      }
    }
    AddRingArea2(total, ring, n, (depth % 2 == 0 ? 1 : -1) * orientation);
    exact = exact && own.Exact();
  }
  return total;
}

// A triangle the equal-height rule can make: a side whose ends share a
// height, and the third corner at another height.
bool RuleTriangle(double za, double zb, double zc) {
  return (za == zb && zc != za) || (zb == zc && za != zb) || (zc == za && zb != zc);
}

}  // namespace

bool TConstrainedReport::Ok() const {
  return MissingConstraintVertices == 0 && MissingConstraintEdges == 0 &&
         ConstraintCrossings == 0 && EdgeCrossings == 0 && EdgeContacts == 0 &&
         IsolatedPoints == 0 && EnclosedPoints == 0 && PointsOnEdges == 0 && Overlaps == 0 &&
         InvertedTriangles == 0 && MissingSides == 0 && DanglingEdges == 0 &&
         TrianglesOutside == 0 && AreaMismatch == 0 && CircleViolations == 0 && Inexact == 0 &&
         BadRecords == 0;
}

std::vector<std::pair<std::string, int64_t>> TConstrainedReport::Counts() const {
  return {{"check_usable_points", UsablePoints},
          {"check_triangles", Triangles},
          {"check_constraint_segments", ConstraintSegments},
          {"check_missing_constraint_vertices", MissingConstraintVertices},
          {"check_missing_constraint_edges", MissingConstraintEdges},
          {"check_constraint_crossings", ConstraintCrossings},
          {"check_crossings", EdgeCrossings},
          {"check_edge_contacts", EdgeContacts},
          {"check_isolated_points", IsolatedPoints},
          {"check_enclosed_points", EnclosedPoints},
          {"check_points_on_edges", PointsOnEdges},
          {"check_overlaps", Overlaps},
          {"check_inverted_triangles", InvertedTriangles},
          {"check_missing_sides", MissingSides},
          {"check_dangling_edges", DanglingEdges},
          {"check_triangles_outside", TrianglesOutside},
          {"check_area_mismatch", AreaMismatch},
          {"check_circle_violations", CircleViolations},
          {"check_equal_height_departures", EqualHeightDepartures},
          {"check_flat_triangles", FlatTriangles},
          {"check_inexact", Inexact},
          {"check_bad_records", BadRecords}};
}

TConstrainedReport CheckConstrained(const TConstrainedInput& In) {
  TConstrainedReport report;
  // The plain checks that hold for any triangulation: crossings and contacts
  // between edges, overlaps, enclosed points, orientation, bad records.
  const TCheckReport plain = CheckTriangulation(In.Points, In.Edges, In.Faces);
  report.EdgeCrossings = plain.Crossings;
  report.EdgeContacts = plain.EdgeContacts;
  report.Overlaps = plain.Overlaps;
  report.EnclosedPoints = plain.EnclosedPoints;
  report.InvertedTriangles = plain.InvertedTriangles;
  report.BadRecords = plain.BadRecords;
  report.Triangles = static_cast<int64_t>(In.Faces.size());
  report.ConstraintSegments = static_cast<int64_t>(In.Constraints.size());
  bool exact = true;
  // The region: the convex hull, or the boundary's rings.
  const bool bounded = !In.BoundaryRings.empty();
  int64_t ringTotal = 0;
  for (const int32_t n : In.BoundaryRings) ringTotal += n < 0 ? -1 : n;
  if (bounded && (ringTotal != static_cast<int64_t>(In.BoundaryPoints.size()) ||
                  std::any_of(In.BoundaryRings.begin(), In.BoundaryRings.end(),
                              [](int32_t n) { return n < 0; }))) {
    ++report.BadRecords;
    return report;
  }

  const auto pointCount = static_cast<int64_t>(In.Points.size());
  const auto good = [&](int32_t n) {
    if (n < 1 || n > pointCount) return false;
    const TTriPoint& p = In.Points[static_cast<size_t>(n - 1)];
    return p.Num > 0 && std::isfinite(p.X) && std::isfinite(p.Y);
  };
  const auto xy = [&](int32_t n) {
    const TTriPoint& p = In.Points[static_cast<size_t>(n - 1)];
    return TPointXY{p.X, p.Y};
  };
  const auto z = [&](int32_t n) { return In.Points[static_cast<size_t>(n - 1)].Z; };

  std::vector<int32_t> usable;
  std::vector<TPointXY> usableXY;
  TBox box;
  for (int32_t k = 1; k <= pointCount; ++k) {
    if (In.Points[static_cast<size_t>(k - 1)].Num <= 0) continue;
    ++report.UsablePoints;
    if (!good(k)) continue;
    usable.push_back(k);
    usableXY.push_back(xy(k));
    box.Add(xy(k));
  }
  for (const TConstraintSegment& s : In.Constraints) {
    if (!std::isfinite(s.A.X) || !std::isfinite(s.A.Y) || !std::isfinite(s.B.X) ||
        !std::isfinite(s.B.Y)) {
      ++report.BadRecords;
      continue;
    }
    box.Add(s.A);
    box.Add(s.B);
  }

  // Live edges by point pair, and the points they end.
  std::unordered_set<uint64_t> edgeKeys;
  std::vector<std::pair<int32_t, int32_t>> edges;
  std::vector<uint8_t> ended(static_cast<size_t>(pointCount) + 1, 0);
  for (const TTriEdge& e : In.Edges) {
    if (e.FromPoint <= 0 || e.ToPoint <= 0) continue;
    if (!good(e.FromPoint) || !good(e.ToPoint) || Same(xy(e.FromPoint), xy(e.ToPoint))) continue;
    edgeKeys.insert(PairKey(e.FromPoint, e.ToPoint));
    edges.emplace_back(e.FromPoint, e.ToPoint);
    ended[static_cast<size_t>(e.FromPoint)] = 1;
    ended[static_cast<size_t>(e.ToPoint)] = 1;
  }

  TBoxGrid points(box, static_cast<int64_t>(usable.size()));
  for (size_t i = 0; i < usable.size(); ++i) {
    TBox b;
    b.Add(usableXY[i]);
    points.Insert(static_cast<int32_t>(i), b);
  }

  // Each constraint segment: the usable points on it, in order along it,
  // must begin and end at its ends and be joined by live edges.
  std::unordered_set<uint64_t> pieces;
  std::vector<int32_t> on;
  for (const TConstraintSegment& s : In.Constraints) {
    if (Same(s.A, s.B) || !std::isfinite(s.A.X + s.A.Y + s.B.X + s.B.Y)) continue;
    on.clear();
    points.Query(Grown(BoxOf(s.A, s.B)), [&](int32_t i) {
      if (OnClosedSegment(usableXY[static_cast<size_t>(i)], s.A, s.B)) on.push_back(i);
    });
    std::sort(on.begin(), on.end(), [&](int32_t u, int32_t v) {
      return LexLess(usableXY[static_cast<size_t>(u)], usableXY[static_cast<size_t>(v)]);
    });
    const TPointXY& lo = LexLess(s.A, s.B) ? s.A : s.B;
    const TPointXY& hi = LexLess(s.A, s.B) ? s.B : s.A;
    report.MissingConstraintVertices +=
        (on.empty() || !Same(usableXY[static_cast<size_t>(on.front())], lo) ? 1 : 0) +
        (on.empty() || !Same(usableXY[static_cast<size_t>(on.back())], hi) ? 1 : 0);
    for (size_t k = 1; k < on.size(); ++k) {
      const int32_t a = usable[static_cast<size_t>(on[k - 1])];
      const int32_t b = usable[static_cast<size_t>(on[k])];
      const uint64_t key = PairKey(a, b);
      pieces.insert(key);
      if (edgeKeys.count(key) != 0) continue;
      // A piece outside the boundary went with the triangles there: the
      // point a third of the way along it (centroid of a, b, b) tells.
      if (!In.BoundaryRings.empty()) {
        bool ok = true;
        const TPointXY pa = xy(a), pb = xy(b);
        const int32_t where =
            CentroidInRings(In.BoundaryPoints.data(), In.BoundaryRings.data(),
                            static_cast<int32_t>(In.BoundaryRings.size()), pa, pb, pb, ok);
        exact = exact && ok;
        if (where < 0) continue;
      }
      ++report.MissingConstraintEdges;
    }
  }

  // Live edges against constraints: a proper crossing, a shared stretch
  // that is not the edge lying within the constraint, or the edge passing
  // through a constraint's end. An edge that ends on a constraint touches it.
  {
    TBoxGrid segments(box, static_cast<int64_t>(In.Constraints.size()));
    for (size_t i = 0; i < In.Constraints.size(); ++i) {
      const TConstraintSegment& s = In.Constraints[i];
      if (std::isfinite(s.A.X + s.A.Y + s.B.X + s.B.Y)) {
        segments.Insert(static_cast<int32_t>(i), BoxOf(s.A, s.B));
      }
    }
    for (const auto& [from, to] : edges) {
      const TPointXY p = xy(from), q = xy(to);
      const TBox eb = BoxOf(p, q);
      bool bad = false;
      segments.Query(Grown(eb), [&](int32_t i) {
        if (bad) return;
        const TConstraintSegment& s = In.Constraints[static_cast<size_t>(i)];
        if (!eb.Meets(BoxOf(s.A, s.B)) || Same(s.A, s.B)) return;
        const int o1 = Orient(p, q, s.A), o2 = Orient(p, q, s.B);
        const int o3 = Orient(s.A, s.B, p), o4 = Orient(s.A, s.B, q);
        if (o1 * o2 < 0 && o3 * o4 < 0) {
          bad = true;
        } else if (o1 == 0 && o2 == 0) {
          // On one line: fine when the edge lies within the constraint or
          // only shares an end point with it.
          const bool within = OnClosedSegment(p, s.A, s.B) && OnClosedSegment(q, s.A, s.B);
          const bool overlap = StrictlyBetween(s.A, p, q) || StrictlyBetween(s.B, p, q) ||
                               StrictlyBetween(p, s.A, s.B) || StrictlyBetween(q, s.A, s.B);
          bad = overlap && !within;
        } else {
          bad = (o1 == 0 && StrictlyBetween(s.A, p, q)) || (o2 == 0 && StrictlyBetween(s.B, p, q));
        }
      });
      report.ConstraintCrossings += bad ? 1 : 0;
      // Usable points strictly inside the edge.
      points.Query(Grown(eb), [&](int32_t i) {
        const TPointXY& u = usableXY[static_cast<size_t>(i)];
        if (Orient(p, q, u) == 0 && StrictlyBetween(u, p, q)) ++report.PointsOnEdges;
      });
    }
  }

  const auto inRegion = [&](const TPointXY& a, const TPointXY& b, const TPointXY& c) {
    bool ok = true;
    const int32_t where =
        CentroidInRings(In.BoundaryPoints.data(), In.BoundaryRings.data(),
                        static_cast<int32_t>(In.BoundaryRings.size()), a, b, c, ok);
    exact = exact && ok;
    return where;
  };

  // All usable points on one line make no triangle: a point without an
  // edge is then no fault (as in the plain check).
  for (size_t i = 0; i < usable.size() && plain.AllCollinear == 0; ++i) {
    if (ended[static_cast<size_t>(usable[i])] != 0) continue;
    if (bounded &&
        (!In.BoundaryIsConstrained || inRegion(usableXY[i], usableXY[i], usableXY[i]) < 0)) {
      continue;
    }
    ++report.IsolatedPoints;
  }

  TExactSum area;
  std::unordered_map<uint64_t, int32_t> sides;
  sides.reserve(In.Faces.size() * 3);
  std::vector<uint8_t> counterClockwise(In.Faces.size(), 0);
  for (size_t f = 0; f < In.Faces.size(); ++f) {
    const TTriFace& t = In.Faces[f];
    if (!good(t.A) || !good(t.B) || !good(t.C)) continue;
    const TPointXY a = xy(t.A), b = xy(t.B), c = xy(t.C);
    if (Orient(a, b, c) <= 0) continue;
    counterClockwise[f] = 1;
    AddTriangleArea2(area, a, b, c);
    if (z(t.A) == z(t.B) && z(t.B) == z(t.C)) ++report.FlatTriangles;
    if (bounded && inRegion(a, b, c) <= 0) ++report.TrianglesOutside;
    for (const auto& [u, v] : {std::pair{t.A, t.B}, std::pair{t.B, t.C}, std::pair{t.C, t.A}}) {
      sides.emplace(DirectedKey(u, v), static_cast<int32_t>(f));
    }
  }
  // Triangles and edges agree: each side is an edge, each edge a side.
  std::unordered_set<uint64_t> sideKeys;
  for (size_t f = 0; f < In.Faces.size(); ++f) {
    if (counterClockwise[f] == 0) continue;
    const TTriFace& t = In.Faces[f];
    for (const auto& [u, v] : {std::pair{t.A, t.B}, std::pair{t.B, t.C}, std::pair{t.C, t.A}}) {
      sideKeys.insert(PairKey(u, v));
      if (edgeKeys.count(PairKey(u, v)) == 0) ++report.MissingSides;
    }
  }
  if (!sideKeys.empty()) {
    for (const uint64_t key : edgeKeys) report.DanglingEdges += sideKeys.count(key) == 0 ? 1 : 0;
  }
  if (!bounded || In.BoundaryIsConstrained) {
    TExactSum region;
    if (bounded) {
      region = EvenOddArea2(In.BoundaryPoints, In.BoundaryRings, exact);
    } else {
      const std::vector<TPointXY> hull = Hull(usableXY);
      if (hull.size() >= 3) AddRingArea2(region, hull.data(), static_cast<int32_t>(hull.size()), 1);
    }
    exact = exact && area.Exact() && region.Exact();
    TExactSum difference = area;
    difference.Subtract(region);
    report.AreaMismatch = difference.Sign() != 0 ? 1 : 0;
  }

  // Local circle test across every side that two triangles share and that
  // is no piece of a constraint.
  for (size_t f = 0; f < In.Faces.size(); ++f) {
    if (counterClockwise[f] == 0) continue;
    const TTriFace& t = In.Faces[f];
    const int32_t corner[3] = {t.A, t.B, t.C};
    for (int i = 0; i < 3; ++i) {
      const int32_t u = corner[i], v = corner[(i + 1) % 3];
      const auto it = sides.find(DirectedKey(v, u));
      if (it == sides.end() || static_cast<size_t>(it->second) <= f) continue;
      if (pieces.count(PairKey(u, v)) != 0) continue;
      const TTriFace& o = In.Faces[static_cast<size_t>(it->second)];
      const int32_t d = o.A != u && o.A != v ? o.A : (o.B != u && o.B != v ? o.B : o.C);
      const TPointXY a = xy(t.A), b = xy(t.B), c = xy(t.C), p = xy(d);
      if (InCircleSign(a.X, a.Y, b.X, b.Y, c.X, c.Y, p.X, p.Y) <= 0) continue;
      if (In.EqualHeightMode &&
          (RuleTriangle(z(t.A), z(t.B), z(t.C)) || RuleTriangle(z(o.A), z(o.B), z(o.C)))) {
        ++report.EqualHeightDepartures;
      } else {
        ++report.CircleViolations;
      }
    }
  }
  report.Inexact = exact ? 0 : 1;
  return report;
}

}  // namespace varnel::check
