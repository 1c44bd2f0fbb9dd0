#include "check/triangulation_checker.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"

// Every verdict comes from the exact predicates. A uniform grid only limits
// which pairs are tested; its floating-point cell lookups are made
// conservative (each object is listed in a superset of the cells it touches),
// so a grid rounding can cost time but never hide a fault.

namespace varnel::check {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct TXY {
  double X = 0;
  double Y = 0;
};

bool SamePlace(const TXY& a, const TXY& b) { return a.X == b.X && a.Y == b.Y; }
bool LexLess(const TXY& a, const TXY& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); }

int Orient(const TXY& a, const TXY& b, const TXY& c) {
  return Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}

struct TBox {
  double X1 = kInf, Y1 = kInf, X2 = -kInf, Y2 = -kInf;
  void Add(const TXY& p) {
    X1 = std::min(X1, p.X);
    Y1 = std::min(Y1, p.Y);
    X2 = std::max(X2, p.X);
    Y2 = std::max(Y2, p.Y);
  }
  [[nodiscard]] bool Meets(const TBox& o) const {
    return X1 <= o.X2 && o.X1 <= X2 && Y1 <= o.Y2 && o.Y1 <= Y2;
  }
};

// Uniform grid over the usable points. Lookups clamp, so anything outside
// lands in a border cell; border strips reach to infinity.
class TGrid {
 public:
  TGrid(const TBox& box, int64_t items) {
    const int64_t target = std::clamp<int64_t>(items, 1, int64_t{1} << 22);
    const double w = box.X2 - box.X1, h = box.Y2 - box.Y1;
    FMinX = box.X1;
    FMinY = box.Y1;
    if (!(w > 0) || !std::isfinite(w)) {
      FCols = 1;
    } else if (!(h > 0) || !std::isfinite(h)) {
      FCols = static_cast<int32_t>(target);
    } else {
      const double cols = std::sqrt(static_cast<double>(target) * w / h);
      FCols = std::clamp(SaturatingCast<int32_t>(cols), 1, static_cast<int32_t>(target));
    }
    FRows = std::max<int32_t>(1, static_cast<int32_t>(target / FCols));
    if (!(h > 0) || !std::isfinite(h)) FRows = 1;
    FCellW = FCols > 1 ? w / FCols : 1.0;
    FCellH = FRows > 1 ? h / FRows : 1.0;
    if (!(FCellW > 0) || !std::isfinite(FCellW)) {
      FCols = 1;
      FCellW = 1.0;
    }
    if (!(FCellH > 0) || !std::isfinite(FCellH)) {
      FRows = 1;
      FCellH = 1.0;
    }
    // Widening of a strip, beyond any rounding of Col() at its sides.
    FSlackX = 1e-12 * (std::fabs(FMinX) + std::fabs(box.X2) + FCellW);
  }

  [[nodiscard]] int32_t Cols() const { return FCols; }
  [[nodiscard]] int32_t Rows() const { return FRows; }
  [[nodiscard]] int64_t Cells() const { return static_cast<int64_t>(FCols) * FRows; }

  [[nodiscard]] int32_t Col(double x) const { return Index((x - FMinX) / FCellW, FCols); }
  [[nodiscard]] int32_t Row(double y) const { return Index((y - FMinY) / FCellH, FRows); }
  [[nodiscard]] int64_t Cell(int32_t c, int32_t r) const {
    return static_cast<int64_t>(r) * FCols + c;
  }

  // A superset of the x values whose Col() is c.
  [[nodiscard]] double StripLo(int32_t c) const {
    return c == 0 ? -kInf : FMinX + c * FCellW - FSlackX;
  }
  [[nodiscard]] double StripHi(int32_t c) const {
    return c == FCols - 1 ? kInf : FMinX + (c + 1) * FCellW + FSlackX;
  }

 private:
  static int32_t Index(double t, int32_t n) {
    if (!(t >= 0)) return 0;  // also NaN
    if (t >= n) return n - 1;
    return static_cast<int32_t>(t);
  }

  double FMinX = 0, FMinY = 0, FCellW = 1, FCellH = 1, FSlackX = 0;
  int32_t FCols = 1, FRows = 1;
};

// The y range of segment a-b over x in [x0, x1], widened for rounding;
// false when the segment misses the strip.
bool SegmentYRange(const TXY& a, const TXY& b, double x0, double x1, double& ylo, double& yhi) {
  const double xa = std::max(x0, std::min(a.X, b.X));
  const double xb = std::min(x1, std::max(a.X, b.X));
  if (xa > xb) return false;
  const double segLo = std::min(a.Y, b.Y), segHi = std::max(a.Y, b.Y);
  ylo = segLo;
  yhi = segHi;
  if (a.X == b.X) return true;
  const auto yAt = [&](double x) {
    const double t = std::clamp((x - a.X) / (b.X - a.X), 0.0, 1.0);
    return a.Y + t * (b.Y - a.Y);
  };
  const double y1 = yAt(xa), y2 = yAt(xb);
  const double margin = 1e-12 * (std::fabs(a.Y) + std::fabs(b.Y)) + 1e-300;
  const double lo = std::min(y1, y2) - margin, hi = std::max(y1, y2) + margin;
  if (std::isfinite(lo) && std::isfinite(hi)) {
    ylo = std::max(segLo, lo);
    yhi = std::min(segHi, hi);
  }
  return true;
}

template <typename Visit>
void VisitSegmentCells(const TGrid& grid, const TXY& a, const TXY& b, Visit&& visit) {
  const int32_t c1 = grid.Col(std::min(a.X, b.X)), c2 = grid.Col(std::max(a.X, b.X));
  for (int32_t c = c1; c <= c2; ++c) {
    double ylo = 0, yhi = 0;
    if (!SegmentYRange(a, b, grid.StripLo(c), grid.StripHi(c), ylo, yhi)) continue;
    for (int32_t r = grid.Row(ylo), r2 = grid.Row(yhi); r <= r2; ++r) visit(grid.Cell(c, r));
  }
}

template <typename Visit>
void VisitTriangleCells(const TGrid& grid, const TXY (&t)[3], Visit&& visit) {
  const double x1 = std::min({t[0].X, t[1].X, t[2].X}), x2 = std::max({t[0].X, t[1].X, t[2].X});
  for (int32_t c = grid.Col(x1), c2 = grid.Col(x2); c <= c2; ++c) {
    double lo = kInf, hi = -kInf;
    for (int i = 0; i < 3; ++i) {
      double ylo = 0, yhi = 0;
      if (SegmentYRange(t[i], t[(i + 1) % 3], grid.StripLo(c), grid.StripHi(c), ylo, yhi)) {
        lo = std::min(lo, ylo);
        hi = std::max(hi, yhi);
      }
    }
    if (lo > hi) continue;
    for (int32_t r = grid.Row(lo), r2 = grid.Row(hi); r <= r2; ++r) visit(grid.Cell(c, r));
  }
}

// Items whose box spans at most this many cells are listed in every cell of
// their box; a pair of such items then needs testing in one cell only, the
// one holding the low corner of the two boxes' intersection.
constexpr int64_t kBoxListedCells = 16;

bool BoxListed(const TGrid& grid, const TBox& b) {
  const int64_t cols = grid.Col(b.X2) - grid.Col(b.X1) + 1,
                rows = grid.Row(b.Y2) - grid.Row(b.Y1) + 1;
  return cols * rows <= kBoxListedCells;
}

template <typename Visit>
void VisitBoxCells(const TGrid& grid, const TBox& b, Visit&& visit) {
  for (int32_t r = grid.Row(b.Y1), r2 = grid.Row(b.Y2); r <= r2; ++r) {
    for (int32_t c = grid.Col(b.X1), c2 = grid.Col(b.X2); c <= c2; ++c) visit(grid.Cell(c, r));
  }
}

// The one cell where a pair of box-listed items is tested.
int64_t PairCell(const TGrid& grid, const TBox& a, const TBox& b) {
  return grid.Cell(grid.Col(std::max(a.X1, b.X1)), grid.Row(std::max(a.Y1, b.Y1)));
}

// Cell -> item numbers, filled in two passes (count, then place).
struct TBuckets {
  std::vector<int64_t> Start;  // Cells() + 1 entries
  std::vector<int32_t> Items;

  template <typename ForEachItemCells>
  void Build(int64_t cells, int32_t itemCount, ForEachItemCells&& forEach) {
    Start.assign(static_cast<size_t>(cells) + 1, 0);
    for (int32_t i = 0; i < itemCount; ++i)
      forEach(i, [&](int64_t cell) { ++Start[static_cast<size_t>(cell) + 1]; });
    for (size_t k = 1; k < Start.size(); ++k) Start[k] += Start[k - 1];
    Items.assign(static_cast<size_t>(Start.back()), 0);
    std::vector<int64_t> fill(Start.begin(), Start.end() - 1);
    for (int32_t i = 0; i < itemCount; ++i) {
      forEach(i, [&](int64_t cell) {
        Items[static_cast<size_t>(fill[static_cast<size_t>(cell)]++)] = i;
      });
    }
  }
  [[nodiscard]] std::span<const int32_t> Of(int64_t cell) const {
    const auto b = static_cast<size_t>(Start[static_cast<size_t>(cell)]);
    const auto e = static_cast<size_t>(Start[static_cast<size_t>(cell) + 1]);
    return {Items.data() + b, e - b};
  }
};

int64_t CountUniquePairs(std::vector<std::pair<int32_t, int32_t>>& pairs) {
  std::sort(pairs.begin(), pairs.end());
  return std::unique(pairs.begin(), pairs.end()) - pairs.begin();
}

// Distinct usable positions, how many lie on the hull (collinear ones
// included), and whether all of them are collinear.
struct THullCount {
  int64_t Distinct = 0;
  int64_t OnHull = 0;
  bool Collinear = true;
  std::vector<TXY> Loop;  // the boundary points counter-clockwise (not all collinear)
};

THullCount CountHull(std::vector<TXY> p) {
  THullCount out;
  std::sort(p.begin(), p.end(), LexLess);
  p.erase(std::unique(p.begin(), p.end(), SamePlace), p.end());
  out.Distinct = static_cast<int64_t>(p.size());
  if (p.size() < 3) {
    out.OnHull = out.Distinct;
    return out;
  }
  for (size_t i = 2; i < p.size() && out.Collinear; ++i)
    out.Collinear = Orient(p[0], p[1], p[i]) == 0;
  if (out.Collinear) {
    out.OnHull = out.Distinct;
    return out;
  }
  // Monotone chains that pop only on a strict right turn keep the collinear
  // boundary points; the points are distinct and not all collinear.
  std::vector<TXY> chain;
  const auto build = [&](auto first, auto last) {
    chain.clear();
    for (auto it = first; it != last; ++it) {
      while (chain.size() >= 2 && Orient(chain[chain.size() - 2], chain.back(), *it) < 0)
        chain.pop_back();
      chain.push_back(*it);
    }
    out.Loop.insert(out.Loop.end(), chain.begin(),
                    chain.end() - 1);  // the last one starts the other chain
    return static_cast<int64_t>(chain.size()) - 1;
  };
  out.OnHull = build(p.begin(), p.end()) + build(p.rbegin(), p.rend());
  return out;
}

// Segments p and q meet other than at an end they share: proper crossing (1)
// or another contact (2); 0 when they do not meet or only share an end.
int SegmentMeeting(const TXY& p1, const TXY& p2, const TXY& q1, const TXY& q2) {
  const int o1 = Orient(p1, p2, q1), o2 = Orient(p1, p2, q2);
  if (o1 != 0 && o1 == o2) return 0;
  const int o3 = Orient(q1, q2, p1), o4 = Orient(q1, q2, p2);
  if (o3 != 0 && o3 == o4) return 0;
  if (o1 * o2 < 0 && o3 * o4 < 0) return 1;
  const auto order = [](TXY& a, TXY& b) {
    if (LexLess(b, a)) std::swap(a, b);
  };
  TXY a1 = p1, a2 = p2, b1 = q1, b2 = q2;
  order(a1, a2);
  order(b1, b2);
  const auto strictlyInside = [](const TXY& x, const TXY& lo, const TXY& hi) {
    return LexLess(lo, x) && LexLess(x, hi);
  };
  if (o1 == 0 && o2 == 0) {
    // Collinear: they share more than a point when the overlap has length.
    const TXY lo = LexLess(a1, b1) ? b1 : a1;
    const TXY hi = LexLess(a2, b2) ? a2 : b2;
    return LexLess(lo, hi) ? 2 : 0;
  }
  // Not collinear and not a proper crossing: they meet only where an end of
  // one lies on the other.
  if ((o1 == 0 && strictlyInside(q1, a1, a2)) || (o2 == 0 && strictlyInside(q2, a1, a2)) ||
      (o3 == 0 && strictlyInside(p1, b1, b2)) || (o4 == 0 && strictlyInside(p2, b1, b2))) {
    return 2;
  }
  return 0;
}

// Interiors of two counter-clockwise triangles overlap unless an edge line of
// one leaves the other wholly on its closed outer side.
bool InteriorsOverlap(const TXY (&s)[3], const TXY (&t)[3]) {
  const auto separates = [](const TXY(&u)[3], const TXY(&v)[3]) {
    for (int i = 0; i < 3; ++i) {
      const TXY& a = u[i];
      const TXY& b = u[(i + 1) % 3];
      if (Orient(a, b, v[0]) <= 0 && Orient(a, b, v[1]) <= 0 && Orient(a, b, v[2]) <= 0)
        return true;
    }
    return false;
  };
  return !separates(s, t) && !separates(t, s);
}

// Two counter-clockwise triangles with a common side overlap exactly when
// they run along it in the same direction (both lie on its left): +1 then,
// -1 when opposite, 0 when they share no side. Identical faces give +1.
int SharedSide(const TTriFace& s, const TTriFace& t) {
  const int32_t a[3] = {s.A, s.B, s.C}, b[3] = {t.A, t.B, t.C};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (a[i] != b[j]) continue;
      const int32_t next = a[(i + 1) % 3];
      if (next == b[(j + 1) % 3]) return 1;
      if (next == b[(j + 2) % 3]) return -1;
    }
  }
  return 0;
}

// A disc, centre (X, Y) and radius R, holding the circumcircle of a
// counter-clockwise triangle; false when no safe bound could be computed.
bool CircumDiscBound(const TXY (&t)[3], double& X, double& Y, double& R) {
  constexpr double eps = 0x1p-53;
  const double dbx = t[1].X - t[0].X, dby = t[1].Y - t[0].Y;
  const double dcx = t[2].X - t[0].X, dcy = t[2].Y - t[0].Y;
  const double span = std::max({std::fabs(dbx), std::fabs(dby), std::fabs(dcx), std::fabs(dcy)});
  if (!(span > 0) || !std::isfinite(span)) return false;
  // Work in units of a power of two near the span, so that s^3 below stays
  // inside the normal range whatever the magnitude.
  const int unit = std::ilogb(span);
  const double bx = std::ldexp(dbx, -unit), by = std::ldexp(dby, -unit);
  const double cx = std::ldexp(dcx, -unit), cy = std::ldexp(dcy, -unit);
  const double s =
      std::max({std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});  // in [1, 2)
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double d = 2.0 * (bx * cy - by * cx);
  const double nx = cy * b2 - by * c2, ny = bx * c2 - cx * b2;
  // Forward error bounds (generous constants) of the numerators and of d.
  const double errN = 64.0 * eps * s * s * s;
  const double errD = 32.0 * eps * s * s;
  if (!(std::fabs(d) > 4.0 * errD)) return false;  // nearly flat: no useful bound
  const double denom = std::fabs(d) - errD;
  const double sx = nx / d, sy = ny / d;  // the centre from t[0], in units
  // Underflow of the scaled small differences costs at most 2^-1074 units.
  const auto err = [&](double u) {
    return std::ldexp((errN + std::fabs(u) * errD) / denom + 4.0 * eps * std::fabs(u) + 0x1p-1000,
                      unit);
  };
  const double errX = err(sx), errY = err(sy);
  const double ux = std::ldexp(sx, unit), uy = std::ldexp(sy, unit);
  X = t[0].X + ux;
  Y = t[0].Y + uy;
  const double place =
      4.0 * eps * (std::fabs(t[0].X) + std::fabs(t[0].Y) + std::fabs(ux) + std::fabs(uy));
  R = (std::hypot(ux, uy) * (1.0 + 8.0 * eps) + 2.0 * (errX + errY + place)) * (1.0 + 1e-9);
  return std::isfinite(X) && std::isfinite(Y) && std::isfinite(R);
}

template <typename Visit>
void VisitDiscCells(const TGrid& grid, double X, double Y, double R, Visit&& visit) {
  for (int32_t c = grid.Col(X - R), c2 = grid.Col(X + R); c <= c2; ++c) {
    const double x0 = grid.StripLo(c), x1 = grid.StripHi(c);
    const double dx = X < x0 ? x0 - X : (X > x1 ? X - x1 : 0.0);
    if (dx > R) continue;
    double half = R;
    if (R < 1e150) half = std::sqrt(R * R - dx * dx) * (1.0 + 1e-9) + 1e-9 * R;
    for (int32_t r = grid.Row(Y - half), r2 = grid.Row(Y + half); r <= r2; ++r)
      visit(grid.Cell(c, r));
  }
}

// Whether the faces (all counter-clockwise) and live edges are a
// triangulation of the points without any pair test: every side shared by
// two faces running along it in opposite directions, the sides of one face
// exactly the hull's boundary between consecutive boundary points,
// counter-clockwise, every point's place a corner, and the live edges
// exactly the sides, once each. The sides then cancel in pairs but for the
// hull loop, so every point inside the hull not on a side lies in exactly
// one face: no two faces overlap, no point lies inside a face or inside a
// side (a corner there would put its faces over another's), and no two
// sides cross.
template <typename XYOf>
bool SoundTriangulation(const std::vector<TTriFace>& Faces,
                        const std::vector<std::pair<int32_t, int32_t>>& Edges,
                        const THullCount& Hull, const XYOf& xy) {
  if (Hull.Collinear) return false;
  struct TSide {
    int32_t Low, High;
    bool Forward;  // runs Low -> High
  };
  std::vector<TSide> sides;
  sides.reserve(3 * Faces.size());
  std::vector<TXY> corners;
  corners.reserve(3 * Faces.size());
  for (const TTriFace& f : Faces) {
    const int32_t v[3] = {f.A, f.B, f.C};
    for (int k = 0; k < 3; ++k) {
      const int32_t a = v[k], b = v[(k + 1) % 3];
      sides.push_back({std::min(a, b), std::max(a, b), a < b});
      corners.push_back(xy(a));
    }
  }
  std::sort(corners.begin(), corners.end(), LexLess);
  if (std::unique(corners.begin(), corners.end(), SamePlace) - corners.begin() != Hull.Distinct)
    return false;
  std::sort(sides.begin(), sides.end(), [](const TSide& p, const TSide& q) {
    return p.Low != q.Low ? p.Low < q.Low : p.High < q.High;
  });
  using TSegment = std::pair<TXY, TXY>;
  const auto segmentLess = [](const TSegment& p, const TSegment& q) {
    return LexLess(p.first, q.first) ||
           (SamePlace(p.first, q.first) && LexLess(p.second, q.second));
  };
  std::vector<TSegment> outer;
  std::vector<std::pair<int32_t, int32_t>> undirected;
  for (size_t k = 0; k < sides.size();) {
    size_t end = k + 1;
    while (end < sides.size() && sides[end].Low == sides[k].Low && sides[end].High == sides[k].High)
      ++end;
    if (end - k > 2 || (end - k == 2 && sides[k].Forward == sides[k + 1].Forward)) return false;
    if (end - k == 1) {
      const TXY lo = xy(sides[k].Low), hi = xy(sides[k].High);
      outer.emplace_back(sides[k].Forward ? lo : hi, sides[k].Forward ? hi : lo);
    }
    undirected.emplace_back(sides[k].Low, sides[k].High);
    k = end;
  }
  std::vector<TSegment> loop;
  for (size_t k = 0; k < Hull.Loop.size(); ++k)
    loop.emplace_back(Hull.Loop[k], Hull.Loop[(k + 1) % Hull.Loop.size()]);
  if (outer.size() != loop.size()) return false;
  std::sort(outer.begin(), outer.end(), segmentLess);
  std::sort(loop.begin(), loop.end(), segmentLess);
  for (size_t k = 0; k < loop.size(); ++k) {
    if (!SamePlace(outer[k].first, loop[k].first) || !SamePlace(outer[k].second, loop[k].second))
      return false;
  }
  std::vector<std::pair<int32_t, int32_t>> live;
  live.reserve(Edges.size());
  for (const auto& [a, b] : Edges) live.emplace_back(std::min(a, b), std::max(a, b));
  std::sort(live.begin(), live.end());
  return live == undirected;
}

// Whether the faces, taken as a triangulation of the points (the caller has
// found as many as one must have, none overlapping), have every side shared
// by exactly two of them except one side for each hull point, and every
// shared side locally Delaunay: neither opposite point strictly inside the
// other face's circle. A triangulation all of whose sides are locally
// Delaunay has every circumcircle empty, so the per-face test can be
// skipped; anything else leaves it to that test.
template <typename XYOf>
bool LocallyDelaunay(const std::vector<TTriFace>& Faces, int64_t HullPoints, const XYOf& xy) {
  struct TSide {
    int32_t Low, High, Face, Opposite;
  };
  std::vector<TSide> sides;
  sides.reserve(3 * Faces.size());
  for (size_t i = 0; i < Faces.size(); ++i) {
    const int32_t v[3] = {Faces[i].A, Faces[i].B, Faces[i].C};
    for (int k = 0; k < 3; ++k) {
      const int32_t a = v[k], b = v[(k + 1) % 3];
      sides.push_back({std::min(a, b), std::max(a, b), static_cast<int32_t>(i), v[(k + 2) % 3]});
    }
  }
  std::sort(sides.begin(), sides.end(), [](const TSide& p, const TSide& q) {
    return p.Low != q.Low ? p.Low < q.Low : p.High < q.High;
  });
  int64_t single = 0;
  for (size_t k = 0; k < sides.size();) {
    size_t end = k + 1;
    while (end < sides.size() && sides[end].Low == sides[k].Low && sides[end].High == sides[k].High)
      ++end;
    if (end - k > 2) return false;
    if (end - k == 1) {
      ++single;
    } else {
      const TTriFace& f = Faces[static_cast<size_t>(sides[k].Face)];
      const TXY a = xy(f.A), b = xy(f.B), c = xy(f.C), d = xy(sides[k + 1].Opposite);
      if (InCircleSign(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y) > 0) return false;
    }
    k = end;
  }
  return single == HullPoints;
}

}  // namespace

bool TCheckReport::Ok() const {
  return Triangles == ExpectedTriangles && Crossings == 0 &&
         (IsolatedPoints == 0 || AllCollinear != 0) && Overlaps == 0 && EnclosedPoints == 0 &&
         InvertedTriangles == 0 && EmptyCircleViolations == 0 && EdgeContacts == 0 &&
         BadRecords == 0;
}

std::vector<std::pair<std::string, int64_t>> TCheckReport::Counts() const {
  return {{"check_usable_points", UsablePoints},
          {"check_hull_points", HullPoints},
          {"check_triangles", Triangles},
          {"check_expected_triangles", ExpectedTriangles},
          {"check_crossings", Crossings},
          {"check_isolated_points", IsolatedPoints},
          {"check_overlaps", Overlaps},
          {"check_enclosed_points", EnclosedPoints},
          {"check_inverted_triangles", InvertedTriangles},
          {"check_empty_circle_violations", EmptyCircleViolations},
          {"check_edge_contacts", EdgeContacts},
          {"check_bad_records", BadRecords},
          {"check_all_collinear", AllCollinear}};
}

TCheckReport CheckTriangulation(std::span<const TTriPoint> Points, std::span<const TTriEdge> Edges,
                                std::span<const TTriFace> Faces) {
  TCheckReport report;
  const auto pointCount = static_cast<int64_t>(Points.size());
  const auto xy = [&](int32_t n) {
    const TTriPoint& p = Points[static_cast<size_t>(n - 1)];
    return TXY{p.X, p.Y};
  };
  // A point number a record may name: in range, usable, finite.
  std::vector<uint8_t> good(static_cast<size_t>(pointCount) + 1, 0);
  std::vector<int32_t> usable;
  std::vector<TXY> usableXY;
  TBox box;
  for (int64_t k = 1; k <= pointCount; ++k) {
    const TTriPoint& p = Points[static_cast<size_t>(k - 1)];
    if (p.Num <= 0) continue;
    ++report.UsablePoints;
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
      ++report.BadRecords;
      continue;
    }
    good[static_cast<size_t>(k)] = 1;
    usable.push_back(static_cast<int32_t>(k));
    usableXY.push_back({p.X, p.Y});
    box.Add({p.X, p.Y});
  }
  const auto isGood = [&](int32_t n) {
    return n >= 1 && n <= pointCount && good[static_cast<size_t>(n)] != 0;
  };

  // Live edges; the points they end.
  std::vector<uint8_t> ended(static_cast<size_t>(pointCount) + 1, 0);
  std::vector<std::pair<int32_t, int32_t>> edges;
  for (const TTriEdge& e : Edges) {
    if (e.FromPoint <= 0 || e.ToPoint <= 0) continue;
    if (!isGood(e.FromPoint) || !isGood(e.ToPoint) || SamePlace(xy(e.FromPoint), xy(e.ToPoint))) {
      ++report.BadRecords;
      continue;
    }
    ended[static_cast<size_t>(e.FromPoint)] = 1;
    ended[static_cast<size_t>(e.ToPoint)] = 1;
    edges.emplace_back(e.FromPoint, e.ToPoint);
  }
  for (const int32_t n : usable) report.IsolatedPoints += ended[static_cast<size_t>(n)] == 0;

  // Triangles: counter-clockwise ones take part in the area checks.
  report.Triangles = static_cast<int64_t>(Faces.size());
  std::vector<TTriFace> faces;
  for (const TTriFace& f : Faces) {
    if (!isGood(f.A) || !isGood(f.B) || !isGood(f.C) || f.A == f.B || f.B == f.C || f.A == f.C) {
      ++report.BadRecords;
      continue;
    }
    if (Orient(xy(f.A), xy(f.B), xy(f.C)) <= 0) {
      ++report.InvertedTriangles;
      continue;
    }
    faces.push_back(f);
  }

  const THullCount hull = CountHull(usableXY);
  report.HullPoints = hull.OnHull;
  report.ExpectedTriangles = hull.Collinear ? 0 : 2 * hull.Distinct - 2 - hull.OnHull;
  report.AllCollinear = hull.Collinear ? 1 : 0;

  if (usable.empty()) return report;
  const TGrid grid(box, static_cast<int64_t>(usable.size()));
  const int64_t cells = grid.Cells();

  // Two edges with a common end meet elsewhere only when they run along the
  // same ray from it.
  const auto EdgesMeeting = [&](const std::pair<int32_t, int32_t>& e,
                                const std::pair<int32_t, int32_t>& f) {
    int32_t common = 0, u = 0, v = 0;
    if (e.first == f.first || e.first == f.second) {
      common = e.first;
      u = e.second;
      v = e.first == f.first ? f.second : f.first;
    } else if (e.second == f.first || e.second == f.second) {
      common = e.second;
      u = e.first;
      v = e.second == f.first ? f.second : f.first;
    }
    if (common == 0 || u == v) {
      return SegmentMeeting(xy(e.first), xy(e.second), xy(f.first), xy(f.second));
    }
    const TXY c = xy(common), a = xy(u), b = xy(v);
    if (Orient(c, a, b) != 0) return 0;
    // Collinear through c: same ray when a and b lie on the same side of c.
    const bool aAfter = LexLess(c, a), bAfter = LexLess(c, b);
    return aAfter == bAfter ? 2 : 0;
  };

  // A triangulation shown sound as a whole needs no pair test.
  const bool sound = report.BadRecords == 0 && report.InvertedTriangles == 0 &&
                     report.Triangles == report.ExpectedTriangles &&
                     SoundTriangulation(faces, edges, hull, xy);

  // Edge pairs that share a cell.
  if (!sound) {
    std::vector<TBox> boxes(edges.size());
    std::vector<uint8_t> boxListed(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
      boxes[i].Add(xy(edges[i].first));
      boxes[i].Add(xy(edges[i].second));
      boxListed[i] = BoxListed(grid, boxes[i]) ? 1 : 0;
    }
    TBuckets buckets;
    buckets.Build(cells, static_cast<int32_t>(edges.size()), [&](int32_t i, auto&& add) {
      const auto k = static_cast<size_t>(i);
      if (boxListed[k] != 0) {
        VisitBoxCells(grid, boxes[k], add);
      } else {
        VisitSegmentCells(grid, xy(edges[k].first), xy(edges[k].second), add);
      }
    });
    std::vector<std::pair<int32_t, int32_t>> crossings, contacts;
    for (int64_t cell = 0; cell < cells; ++cell) {
      const std::span<const int32_t> in = buckets.Of(cell);
      for (size_t i = 0; i < in.size(); ++i) {
        for (size_t j = i + 1; j < in.size(); ++j) {
          const auto e = static_cast<size_t>(in[i]), f = static_cast<size_t>(in[j]);
          if (!boxes[e].Meets(boxes[f])) continue;
          if (boxListed[e] != 0 && boxListed[f] != 0 && PairCell(grid, boxes[e], boxes[f]) != cell)
            continue;
          const int m = EdgesMeeting(edges[e], edges[f]);
          if (m == 0) continue;
          (m == 1 ? crossings : contacts)
              .emplace_back(std::min(in[i], in[j]), std::max(in[i], in[j]));
        }
      }
    }
    report.Crossings = CountUniquePairs(crossings);
    report.EdgeContacts = CountUniquePairs(contacts);
  }

  // Triangle pairs that share a cell, and points strictly inside triangles.
  struct TCorners {
    TXY V[3];
  };
  std::vector<TCorners> corners(faces.size());
  for (size_t i = 0; i < faces.size(); ++i)
    corners[i] = {{xy(faces[i].A), xy(faces[i].B), xy(faces[i].C)}};
  const auto cornersOf = [&](size_t i) -> const TXY(&)[3] { return corners[i].V; };
  if (!sound) {
    std::vector<TBox> boxes(faces.size());
    std::vector<uint8_t> boxListed(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
      for (const TXY& c : corners[i].V) boxes[i].Add(c);
      boxListed[i] = BoxListed(grid, boxes[i]) ? 1 : 0;
    }
    TBuckets buckets;
    buckets.Build(cells, static_cast<int32_t>(faces.size()), [&](int32_t i, auto&& add) {
      const auto k = static_cast<size_t>(i);
      if (boxListed[k] != 0) {
        VisitBoxCells(grid, boxes[k], add);
      } else {
        VisitTriangleCells(grid, cornersOf(k), add);
      }
    });
    std::vector<std::pair<int32_t, int32_t>> overlaps;
    for (int64_t cell = 0; cell < cells; ++cell) {
      const std::span<const int32_t> in = buckets.Of(cell);
      for (size_t i = 0; i < in.size(); ++i) {
        for (size_t j = i + 1; j < in.size(); ++j) {
          const auto s = static_cast<size_t>(in[i]), t = static_cast<size_t>(in[j]);
          if (!boxes[s].Meets(boxes[t])) continue;
          if (boxListed[s] != 0 && boxListed[t] != 0 && PairCell(grid, boxes[s], boxes[t]) != cell)
            continue;
          const int shared = SharedSide(faces[s], faces[t]);
          if (shared != 0 ? shared > 0 : InteriorsOverlap(cornersOf(s), cornersOf(t))) {
            overlaps.emplace_back(std::min(in[i], in[j]), std::max(in[i], in[j]));
          }
        }
      }
    }
    report.Overlaps = CountUniquePairs(overlaps);

    for (size_t u = 0; u < usable.size(); ++u) {
      const TXY& p = usableXY[u];
      for (const int32_t f : buckets.Of(grid.Cell(grid.Col(p.X), grid.Row(p.Y)))) {
        const TBox& b = boxes[static_cast<size_t>(f)];
        if (p.X <= b.X1 || p.X >= b.X2 || p.Y <= b.Y1 || p.Y >= b.Y2) continue;
        const auto& c = cornersOf(static_cast<size_t>(f));
        if (Orient(c[0], c[1], p) > 0 && Orient(c[1], c[2], p) > 0 && Orient(c[2], c[0], p) > 0) {
          ++report.EnclosedPoints;
          break;
        }
      }
    }
  }

  // Empty circles: the usable points in the cells a bound of each
  // circumcircle meets, or all of them when no bound is safe.
  {
    TBuckets buckets;
    buckets.Build(cells, static_cast<int32_t>(usable.size()), [&](int32_t i, auto&& add) {
      const TXY& p = usableXY[static_cast<size_t>(i)];
      add(grid.Cell(grid.Col(p.X), grid.Row(p.Y)));
    });
    const bool certified = report.Triangles == report.ExpectedTriangles && report.Overlaps == 0 &&
                           report.InvertedTriangles == 0 && report.BadRecords == 0 &&
                           LocallyDelaunay(faces, report.HullPoints, xy);
    for (size_t i = 0; i < faces.size() && !certified; ++i) {
      const auto& c = cornersOf(i);
      const TTriFace& f = faces[i];
      bool holds = false;
      const auto test = [&](int32_t u) {
        const int32_t n = usable[static_cast<size_t>(u)];
        if (holds || n == f.A || n == f.B || n == f.C) return;
        const TXY& p = usableXY[static_cast<size_t>(u)];
        holds = InCircleSign(c[0].X, c[0].Y, c[1].X, c[1].Y, c[2].X, c[2].Y, p.X, p.Y) > 0;
      };
      double X = 0, Y = 0, R = 0;
      if (CircumDiscBound(c, X, Y, R)) {
        VisitDiscCells(grid, X, Y, R, [&](int64_t cell) {
          for (const int32_t u : buckets.Of(cell)) {
            const TXY& p = usableXY[static_cast<size_t>(u)];
            if (std::fabs(p.X - X) <= R && std::fabs(p.Y - Y) <= R) test(u);
          }
        });
      } else {
        for (size_t u = 0; u < usable.size() && !holds; ++u) test(static_cast<int32_t>(u));
      }
      report.EmptyCircleViolations += holds;
    }
  }
  return report;
}

TCheckReport CheckTriangulation(const TTriangle& Triangle) {
  const TTriPointList& points = Triangle.GetPoints();
  std::span<const TTriPoint> pointSpan;
  if (points.Count > 0 && points.Items.size() > static_cast<size_t>(points.Count)) {
    pointSpan =
        std::span<const TTriPoint>(points.Items.data() + 1, static_cast<size_t>(points.Count));
  }
  TTriEdgeList snapshot;
  Triangle.GetEdges(snapshot);
  std::span<const TTriEdge> edgeSpan;
  if (snapshot.Items != nullptr && snapshot.Count > 0) {
    edgeSpan = std::span<const TTriEdge>(snapshot.Items + 1, static_cast<size_t>(snapshot.Count));
  }
  std::vector<TTriFace> faces;
  Triangle.GetTriangles(faces);
  return CheckTriangulation(pointSpan, edgeSpan, faces);
}

}  // namespace varnel::check
