#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/lcg_random.hpp"
#include "base/robust_predicates.hpp"
#include "engine/constrained_mesh.hpp"
#include "engine/delaunay_mesh.hpp"

namespace varnel::tri_detail {
namespace {

using TSegments = std::vector<std::pair<int32_t, int32_t>>;

double Unit(TLcgRandom& Random) { return Random.Random(1u << 30) * 0x1p-30; }

const TPointXY& At(const std::vector<TPointXY>& P, int32_t I) { return P[static_cast<size_t>(I)]; }

// P -> Q and M -> L cross at a point inside both.
bool ProperlyCross(const TPointXY& P, const TPointXY& Q, const TPointXY& M, const TPointXY& L) {
  const int sm = Orient2dSign(P.X, P.Y, Q.X, Q.Y, M.X, M.Y);
  const int sl = Orient2dSign(P.X, P.Y, Q.X, Q.Y, L.X, L.Y);
  const int sp = Orient2dSign(M.X, M.Y, L.X, L.Y, P.X, P.Y);
  const int sq = Orient2dSign(M.X, M.Y, L.X, L.Y, Q.X, Q.Y);
  return sm * sl < 0 && sp * sq < 0;
}

// Point V lies on segment A -> B, strictly between its ends.
bool Inside(const std::vector<TPointXY>& P, int32_t A, int32_t B, int32_t V) {
  const TPointXY &a = At(P, A), &b = At(P, B), &v = At(P, V);
  if (V == A || V == B || Orient2dSign(a.X, a.Y, b.X, b.Y, v.X, v.Y) != 0) return false;
  return std::min(a.X, b.X) <= v.X && v.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= v.Y &&
         v.Y <= std::max(a.Y, b.Y);
}

// Up to Wanted segments between points of P no longer than Reach, none
// through a point, none crossing another.
TSegments PickSegments(const std::vector<TPointXY>& P, int32_t Wanted, double Reach,
                       uint32_t Seed) {
  TLcgRandom random(Seed);
  const auto n = static_cast<uint32_t>(P.size());
  TSegments kept;
  for (int32_t tries = 0; tries < 50 * Wanted && static_cast<int32_t>(kept.size()) < Wanted;
       ++tries) {
    const auto a = static_cast<int32_t>(random.Random(n));
    const auto b = static_cast<int32_t>(random.Random(n));
    const TPointXY &pa = At(P, a), &pb = At(P, b);
    if (a == b || std::hypot(pa.X - pb.X, pa.Y - pb.Y) > Reach) continue;
    bool clear = true;
    for (int32_t v = 0; v < static_cast<int32_t>(n) && clear; ++v) clear = !Inside(P, a, b, v);
    for (const auto& [c, d] : kept) {
      clear = clear && !ProperlyCross(pa, pb, At(P, c), At(P, d));
      clear = clear && !((c == a && d == b) || (c == b && d == a));
    }
    if (clear) kept.emplace_back(a, b);
  }
  return kept;
}

// Whether the sight from Eye to point Q crosses a segment.
bool Hidden(const std::vector<TPointXY>& P, const TSegments& S, const TPointXY& Eye, int32_t Q) {
  for (const auto& [a, b] : S) {
    if (a != Q && b != Q && ProperlyCross(Eye, At(P, Q), At(P, a), At(P, b))) return true;
  }
  return false;
}

// Checked against the points and segments alone: a triangulation of as many
// triangles as the Delaunay mesh, every segment an edge of it and marked,
// every other edge locally Delaunay, no point the centroid of a triangle
// sees inside its circle, and, where the triangle is called strict on the
// left of a side, none on the left of that side on or inside it.
void ExpectConstrainedDelaunay(const std::vector<TPointXY>& P, const TSegments& S,
                               const TDelaunayMesh& D, const TConstrainedMesh& M) {
  ASSERT_FALSE(M.Empty());
  ASSERT_EQ(M.HalfEdgeCount(), D.HalfEdgeCount());
  for (const auto& [a, b] : S) {
    THalfEdge h = M.Find(a, b);
    if (h < 0) h = M.Find(b, a);
    ASSERT_GE(h, 0) << "segment " << a << " " << b << " is no edge";
    EXPECT_TRUE(M.IsSegment(h));
  }
  const auto n = static_cast<int32_t>(P.size());
  int32_t strict = 0;
  for (THalfEdge h = 0; h < M.HalfEdgeCount(); ++h) {
    if (M.Origin(h) < 0) continue;
    const THalfEdge next = TDelaunayMesh::Next(h);
    const TPointXY &a = At(P, M.Origin(h)), &b = At(P, M.Origin(next)), &c = At(P, M.ApexOf(h));
    ASSERT_GT(Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y), 0);
    const THalfEdge t = M.Twin(h);
    if (t >= 0) {
      ASSERT_EQ(M.Twin(t), h);
      ASSERT_EQ(M.Origin(t), M.Origin(next));
      EXPECT_EQ(M.IsSegment(t), M.IsSegment(h));
      const TPointXY& d = At(P, M.ApexOf(t));
      if (!M.IsSegment(h)) {
        EXPECT_LE(InCircleSign(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y), 0);
      }
    }
    const bool isStrict = M.Strict(h);
    strict += isStrict ? 1 : 0;
    const TPointXY eye{(a.X + b.X + c.X) / 3, (a.Y + b.Y + c.Y) / 3};
    for (int32_t q = 0; q < n; ++q) {
      if (q == M.Origin(h) || q == M.Origin(next) || q == M.ApexOf(h)) continue;
      const TPointXY& p = At(P, q);
      const int sign = InCircleSign(a.X, a.Y, b.X, b.Y, c.X, c.Y, p.X, p.Y);
      if (sign < 0 || Hidden(P, S, eye, q)) continue;
      if (sign == 0 && (!isStrict || Orient2dSign(a.X, a.Y, b.X, b.Y, p.X, p.Y) <= 0)) continue;
      ADD_FAILURE() << "point " << q << (sign > 0 ? " inside" : " on") << " the circle of "
                    << M.Origin(h) << " " << M.Origin(next) << " " << M.ApexOf(h);
      return;
    }
  }
  EXPECT_GT(strict, 0);
}

TEST(ConstrainedMesh, RandomSegmentsAreRecovered) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    for (const double reach : {0.15, 0.6}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " reach " + std::to_string(reach));
      TLcgRandom random(seed);
      std::vector<TPointXY> points;
      for (int32_t i = 0; i < 300; ++i) points.push_back({Unit(random), Unit(random)});
      const TSegments segments = PickSegments(points, 40, reach, seed);
      ASSERT_GT(segments.size(), 10u);
      TDelaunayMesh delaunay;
      ASSERT_TRUE(delaunay.Build(points.data(), static_cast<int32_t>(points.size())));
      TConstrainedMesh mesh;
      ASSERT_TRUE(
          mesh.Build(points.data(), static_cast<int32_t>(points.size()), delaunay, segments));
      ExpectConstrainedDelaunay(points, segments, delaunay, mesh);
    }
  }
}

// A lattice puts four points on nearly every circle: no triangle beside
// such a circle may be called strict, and knight's-move segments cross
// lattice edges whose flips meet cocircular quadrilaterals.
TEST(ConstrainedMesh, LatticeWithSegments) {
  std::vector<TPointXY> points;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) points.push_back({1.0 * x, 1.0 * y});
  }
  const auto at = [](int x, int y) { return 12 * y + x; };
  const TSegments segments = {{at(1, 1), at(2, 3)},
                              {at(4, 1), at(9, 2)},
                              {at(3, 5), at(4, 8)},
                              {at(6, 6), at(10, 9)},
                              {at(0, 11), at(1, 9)}};
  TDelaunayMesh delaunay;
  ASSERT_TRUE(delaunay.Build(points.data(), static_cast<int32_t>(points.size())));
  TConstrainedMesh mesh;
  ASSERT_TRUE(mesh.Build(points.data(), static_cast<int32_t>(points.size()), delaunay, segments));
  ExpectConstrainedDelaunay(points, segments, delaunay, mesh);
}

// A segment that is no edge of any triangulation, or names no point: no
// mesh, rather than one that misses a segment.
TEST(ConstrainedMesh, RefusesSegmentsNoTriangulationHolds) {
  const std::vector<TPointXY> points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {0.5, 3}, {3, 0.5}};
  const struct {
    const char* Name;
    TSegments Segments;
  } cases[] = {
      {"through a point", {{0, 2}}},
      {"crossing another", {{5, 6}, {0, 4}}},
      {"crossing after a good one", {{1, 2}, {5, 6}, {0, 4}}},
      {"no such point", {{0, 7}}},
      {"both ends one point", {{3, 3}}},
  };
  TDelaunayMesh delaunay;
  ASSERT_TRUE(delaunay.Build(points.data(), static_cast<int32_t>(points.size())));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TConstrainedMesh mesh;
    EXPECT_FALSE(
        mesh.Build(points.data(), static_cast<int32_t>(points.size()), delaunay, c.Segments));
    EXPECT_TRUE(mesh.Empty());
  }
  TConstrainedMesh mesh;
  const TSegments good = {{5, 6}, {0, 1}};
  ASSERT_TRUE(mesh.Build(points.data(), static_cast<int32_t>(points.size()), delaunay, good));
  ExpectConstrainedDelaunay(points, good, delaunay, mesh);
}

}  // namespace
}  // namespace varnel::tri_detail
