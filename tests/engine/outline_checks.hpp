#pragma once
// Independent checks of a traced outline: closure, simplicity (grid of edge
// boxes), convex-hull vertices present (monotone chain), no point outside.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/containers.hpp"
#include "base/lcg_random.hpp"
#include "base/robust_predicates.hpp"

namespace varnel::outline_test {

using Pt = TPointXY;

inline long double Orient(const Pt& a, const Pt& b, const Pt& c) {
  return static_cast<long double>(b.X - a.X) * (c.Y - a.Y) -
         static_cast<long double>(b.Y - a.Y) * (c.X - a.X);
}

// Exact sign of Orient for every finite input.
inline int OrientSign(const Pt& a, const Pt& b, const Pt& c) {
  return Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}

inline bool InBox(const Pt& a, const Pt& b, const Pt& p) {
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// Closed segments share a point (exact).
inline bool SegmentsMeet(const Pt& a, const Pt& b, const Pt& c, const Pt& d) {
  const int o1 = OrientSign(a, b, c), o2 = OrientSign(a, b, d);
  const int o3 = OrientSign(c, d, a), o4 = OrientSign(c, d, b);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) {
    return true;
  }
  return (o1 == 0 && InBox(a, b, c)) || (o2 == 0 && InBox(a, b, d)) ||
         (o3 == 0 && InBox(c, d, a)) || (o4 == 0 && InBox(c, d, b));
}

inline std::vector<Pt> ToVector(const TDoubleDoubleCont& pts) {
  return std::vector<Pt>(pts.Items(), pts.Items() + pts.Count());
}

inline std::vector<int32_t> ToVector(const TIntCont& list) {
  return std::vector<int32_t>(list.Items(), list.Items() + list.Count());
}

// Strict convex hull (collinear points dropped), counter-clockwise.
inline std::vector<Pt> ConvexHull(std::vector<Pt> p) {
  std::sort(p.begin(), p.end(),
            [](const Pt& a, const Pt& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
  p.erase(std::unique(p.begin(), p.end(),
                      [](const Pt& a, const Pt& b) { return a.X == b.X && a.Y == b.Y; }),
          p.end());
  if (p.size() < 3) return p;
  std::vector<Pt> h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && OrientSign(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && OrientSign(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  h.resize(k - 1);
  return h;
}

// Empty when the outline of the finite points `pts` passes every check;
// otherwise the first problem found. Tol: a point within Tol x |edge|^2 of an
// edge's line (and inside its box) counts as on it; with Tol 0 every test is
// exact.
inline std::string CheckOutline(const std::vector<Pt>& pts, const std::vector<int32_t>& out,
                                long double tol = 0) {
  std::ostringstream why;
  const int32_t n = static_cast<int32_t>(pts.size());
  if (out.size() < 4) return "outline too short";
  for (const int32_t e : out) {
    if (e < 1 || e > n) {
      why << "entry " << e << " outside 1.." << n;
      return why.str();
    }
  }
  int32_t least = 1;
  for (int32_t i = 2; i <= n; ++i) {
    if (pts[static_cast<size_t>(i - 1)].X < pts[static_cast<size_t>(least - 1)].X) least = i;
  }
  if (out.front() != least || out.back() != least) return "does not start and end at least x";

  // No point twice, the closing repeat aside.
  std::set<int32_t> seen;
  for (size_t k = 0; k + 1 < out.size(); ++k) {
    if (!seen.insert(out[k]).second) {
      why << "point " << out[k] << " repeated";
      return why.str();
    }
  }

  std::vector<Pt> v;
  for (const int32_t e : out) v.push_back(pts[static_cast<size_t>(e - 1)]);
  const size_t edges = v.size() - 1;

  // Simplicity: edges meet only where they follow each other, and there only
  // in their common vertex.
  double x0 = v[0].X, x1 = v[0].X, y0 = v[0].Y, y1 = v[0].Y;
  for (const Pt& p : v) {
    x0 = std::min(x0, p.X);
    x1 = std::max(x1, p.X);
    y0 = std::min(y0, p.Y);
    y1 = std::max(y1, p.Y);
  }
  const int g = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(edges))));
  const double cw = (x1 - x0) / g, ch = (y1 - y0) / g;
  auto cellOf = [&](double val, double lo, double size) {
    if (size <= 0) return 0;
    return std::clamp(static_cast<int>((val - lo) / size), 0, g - 1);
  };
  std::vector<std::vector<size_t>> cells(static_cast<size_t>(g) * static_cast<size_t>(g));
  for (size_t i = 0; i < edges; ++i) {
    const Pt& a = v[i];
    const Pt& b = v[i + 1];
    for (int r = cellOf(std::min(a.Y, b.Y), y0, ch); r <= cellOf(std::max(a.Y, b.Y), y0, ch); ++r) {
      for (int c = cellOf(std::min(a.X, b.X), x0, cw); c <= cellOf(std::max(a.X, b.X), x0, cw);
           ++c) {
        cells[static_cast<size_t>(r) * static_cast<size_t>(g) + static_cast<size_t>(c)].push_back(
            i);
      }
    }
  }
  for (const auto& cell : cells) {
    for (size_t s = 0; s < cell.size(); ++s) {
      for (size_t t = s + 1; t < cell.size(); ++t) {
        const size_t i = std::min(cell[s], cell[t]), j = std::max(cell[s], cell[t]);
        const bool adjacent = j == i + 1 || (i == 0 && j == edges - 1);
        const Pt &a = v[i], &b = v[i + 1], &c = v[j], &d = v[j + 1];
        if (!adjacent) {
          if (SegmentsMeet(a, b, c, d)) {
            why << "edges " << i + 1 << " and " << j + 1 << " meet";
            return why.str();
          }
        } else {
          // The shared vertex is b = c (or d = a for the closing pair); the
          // other ends must not fold back onto the neighbour.
          const Pt& shared = (j == i + 1) ? b : a;
          const Pt& p = (j == i + 1) ? a : b;
          const Pt& q = (j == i + 1) ? d : c;
          if (OrientSign(p, shared, q) == 0 &&
              ((p.X - shared.X) * (q.X - shared.X) + (p.Y - shared.Y) * (q.Y - shared.Y)) > 0) {
            why << "edges " << i + 1 << " and " << j + 1 << " fold back";
            return why.str();
          }
        }
      }
    }
  }

  // Every strict hull vertex is an outline vertex.
  std::set<std::pair<double, double>> onOutline;
  for (const Pt& p : v) onOutline.emplace(p.X, p.Y);
  for (const Pt& h : ConvexHull(pts)) {
    if (!onOutline.count({h.X, h.Y})) {
      why << "hull vertex (" << h.X << ", " << h.Y << ") missing";
      return why.str();
    }
  }

  // No point outside: crossing number, points on an edge count as inside.
  for (int32_t k = 0; k < n; ++k) {
    const Pt& p = pts[static_cast<size_t>(k)];
    bool inside = false;
    bool onEdge = false;
    for (size_t i = 0; i < edges && !onEdge; ++i) {
      const Pt& a = v[i];
      const Pt& b = v[i + 1];
      const int sign = OrientSign(a, b, p);
      bool on = sign == 0;
      if (tol > 0) {
        const long double len2 = static_cast<long double>(b.X - a.X) * (b.X - a.X) +
                                 static_cast<long double>(b.Y - a.Y) * (b.Y - a.Y);
        on = std::fabs(Orient(a, b, p)) <= tol * len2;
      }
      if (on && InBox(a, b, p)) {
        onEdge = true;
        break;
      }
      if ((a.Y > p.Y) != (b.Y > p.Y)) {
        if (((b.Y > a.Y) ? sign : -sign) > 0) inside = !inside;
      }
    }
    if (!onEdge && !inside) {
      why << "point " << k + 1 << " (" << p.X << ", " << p.Y << ") outside";
      return why.str();
    }
  }
  return {};
}

// Uniform integer points in [0, Range)^2 from a fixed seed.
inline std::vector<Pt> UniformCloud(int32_t n, uint32_t seed, uint32_t range = 1u << 24) {
  TLcgRandom rng(seed);
  std::vector<Pt> p(static_cast<size_t>(n));
  for (Pt& q : p) {
    q.X = rng.Random(range);
    q.Y = rng.Random(range);
  }
  return p;
}

}  // namespace varnel::outline_test
