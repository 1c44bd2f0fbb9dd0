#include "engine/delaunay_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/lcg_random.hpp"
#include "base/robust_predicates.hpp"
#include "bench/triangulate/cloud_kinds.hpp"

namespace varnel::tri_detail {
namespace {

double Unit(TLcgRandom& Random) { return Random.Random(1u << 30) * 0x1p-30; }

std::vector<TPointXY> UniformCloud(int32_t Count, uint32_t Seed) {
  TLcgRandom random(Seed);
  std::vector<TPointXY> points;
  for (int32_t i = 0; i < Count; ++i) points.push_back({Unit(random), Unit(random)});
  return points;
}

// Checked without the mesh's own certificate: every triangle counter-
// clockwise, no point strictly inside any circle (none on it for a strict
// triangle), every vertex used, and each undirected edge with at most two
// triangles, which with the count 2n - 2 - h makes a triangulation.
void ExpectDelaunay(const std::vector<TPointXY>& P, const TDelaunayMesh& M) {
  ASSERT_FALSE(M.Empty());
  const int32_t n = static_cast<int32_t>(P.size());
  std::set<int32_t> used;
  std::set<std::pair<int32_t, int32_t>> directed;
  int32_t hull = 0;
  int32_t halves = 0;
  for (int32_t h = 0; h < M.HalfEdgeCount(); ++h) {
    if (M.Origin(h) < 0) {
      EXPECT_FALSE(M.Strict(h));
      continue;
    }
    ++halves;
    used.insert(M.Origin(h));
    EXPECT_TRUE(directed.insert({M.Origin(h), M.Origin(TDelaunayMesh::Next(h))}).second);
    if (M.Twin(h) < 0) ++hull;
  }
  EXPECT_EQ(static_cast<int32_t>(used.size()), n);
  EXPECT_EQ(halves / 3, 2 * n - 2 - hull);
  for (int32_t h = 0; h < M.HalfEdgeCount(); h += 3) {
    if (M.Origin(h) < 0) continue;
    const TPointXY &a = P[static_cast<size_t>(M.Origin(h))],
                   &b = P[static_cast<size_t>(M.Origin(h + 1))],
                   &c = P[static_cast<size_t>(M.Origin(h + 2))];
    ASSERT_GT(Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y), 0);
    for (int32_t d = 0; d < n; ++d) {
      if (d == M.Origin(h) || d == M.Origin(h + 1) || d == M.Origin(h + 2)) continue;
      const TPointXY& q = P[static_cast<size_t>(d)];
      const int sign = InCircleSign(a.X, a.Y, b.X, b.Y, c.X, c.Y, q.X, q.Y);
      ASSERT_LE(sign, 0) << "point " << d << " inside triangle " << h / 3;
      if (M.Strict(h)) {
        ASSERT_LT(sign, 0) << "point " << d << " on strict triangle " << h / 3;
      }
    }
  }
}

TEST(DelaunayMesh, SmallCloudsAreDelaunay) {
  struct TCase {
    std::string Name;
    std::vector<TPointXY> Points;
  };
  std::vector<TCase> cases = {
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}},
      {"square, co-circular", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"uniform 300", UniformCloud(300, 7)},
      {"collinear hull side", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 2}, {1.5, -0.5}}},
  };
  std::vector<TPointXY> lattice;
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 9; ++j) lattice.push_back({static_cast<double>(i), static_cast<double>(j)});
  }
  cases.push_back({"lattice 12 x 9", lattice});
  std::vector<TPointXY> ring;
  for (int k = 0; k < 40; ++k) {
    ring.push_back({std::cos(k * 0.15707963267948966), std::sin(k * 0.15707963267948966)});
  }
  ring.push_back({0.01, 0.02});
  cases.push_back({"ring and centre", ring});
  std::vector<TPointXY> thin;
  TLcgRandom random(3);
  for (int k = 0; k < 200; ++k) thin.push_back({Unit(random) * 1e6, Unit(random) * 1e-6});
  cases.push_back({"strip 1e6 by 1e-6", thin});
  for (const TCase& c : cases) {
    for (const int32_t insertFrom : {1 << 30, 0}) {
      SCOPED_TRACE(c.Name + (insertFrom == 0 ? ", by insertion" : ""));
      TDelaunayMesh mesh;
      mesh.SetInsertionFrom(insertFrom);
      ASSERT_TRUE(mesh.Build(c.Points.data(), static_cast<int32_t>(c.Points.size())));
      ExpectDelaunay(c.Points, mesh);
    }
  }
}

TEST(DelaunayMesh, LatticeTrianglesAreNotStrictWhereFourShareACircle) {
  std::vector<TPointXY> lattice;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) lattice.push_back({static_cast<double>(i), static_cast<double>(j)});
  }
  TDelaunayMesh mesh;
  ASSERT_TRUE(mesh.Build(lattice.data(), static_cast<int32_t>(lattice.size())));
  // Every unit square has its four corners on one circle.
  for (int32_t h = 0; h < mesh.HalfEdgeCount(); h += 3) EXPECT_FALSE(mesh.Strict(h));
}

TEST(DelaunayMesh, RefusesWhatItCannotTriangulate) {
  const double nan = std::nan("");
  const std::vector<std::pair<std::string, std::vector<TPointXY>>> cases = {
      {"two points", {{0, 0}, {1, 1}}},
      {"one line", {{0, 0}, {1, 1}, {2, 2}, {5, 5}}},
      {"one place", {{1, 1}, {1, 1}, {1, 1}}},
      {"repeated point", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {"not a number", {{0, 0}, {1, 0}, {0, 1}, {nan, 2}}},
      {"infinite", {{0, 0}, {1, 0}, {0, 1}, {INFINITY, 2}}},
  };
  for (const auto& [name, points] : cases) {
    for (const int32_t insertFrom : {1 << 30, 0}) {
      SCOPED_TRACE(name + (insertFrom == 0 ? ", by insertion" : ""));
      TDelaunayMesh mesh;
      mesh.SetInsertionFrom(insertFrom);
      EXPECT_FALSE(mesh.Build(points.data(), static_cast<int32_t>(points.size())));
      EXPECT_TRUE(mesh.Empty());
    }
  }
}

TEST(DelaunayMesh, FindsHalfEdgesByTheirEnds) {
  const std::vector<TPointXY> points = UniformCloud(50, 11);
  TDelaunayMesh mesh;
  ASSERT_TRUE(mesh.Build(points.data(), 50));
  for (int32_t h = 0; h < mesh.HalfEdgeCount(); ++h) {
    if (mesh.Origin(h) < 0) continue;
    EXPECT_EQ(mesh.Find(mesh.Origin(h), mesh.Origin(TDelaunayMesh::Next(h))), h);
  }
  EXPECT_EQ(mesh.Find(0, 0), -1);
  EXPECT_EQ(mesh.Find(-1, 0), -1);
  EXPECT_EQ(mesh.Find(50, 0), -1);
}

// The points that may lie on or inside a circle: those in the buckets its
// box meets, with a margin; all points for a thin triangle, whose centre
// the floating point does not place well.
class TNearPoints {
 public:
  explicit TNearPoints(const std::vector<TPointXY>& Points) : FPoints(Points) {
    FMinX = FMaxX = Points[0].X;
    FMinY = FMaxY = Points[0].Y;
    for (const TPointXY& p : Points) {
      FMinX = std::min(FMinX, p.X), FMaxX = std::max(FMaxX, p.X);
      FMinY = std::min(FMinY, p.Y), FMaxY = std::max(FMaxY, p.Y);
    }
    FSide = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(Points.size())) / 2));
    FBuckets.resize(static_cast<size_t>(FSide * FSide));
    for (int32_t d = 0; d < static_cast<int32_t>(Points.size()); ++d) {
      FBuckets[static_cast<size_t>(Bucket(Col(Points[static_cast<size_t>(d)].X),
                                          Row(Points[static_cast<size_t>(d)].Y)))]
          .push_back(d);
    }
  }
  [[nodiscard]] std::vector<int32_t> Near(const TPointXY& A, const TPointXY& B,
                                          const TPointXY& C) const {
    const double bx = B.X - A.X, by = B.Y - A.Y, cx = C.X - A.X, cy = C.Y - A.Y;
    const double det = bx * cy - by * cx;
    std::vector<int32_t> near;
    if (!(std::fabs(det) > 1e-3 * (std::fabs(bx * cy) + std::fabs(by * cx)))) {
      for (int32_t d = 0; d < static_cast<int32_t>(FPoints.size()); ++d) near.push_back(d);
      return near;
    }
    const double bl = bx * bx + by * by, cl = cx * cx + cy * cy;
    const double ux = (cy * bl - by * cl) / (2 * det), uy = (bx * cl - cx * bl) / (2 * det);
    const double r = std::sqrt(ux * ux + uy * uy) * 1.01;
    for (int row = Row(A.Y + uy - r); row <= Row(A.Y + uy + r); ++row) {
      for (int col = Col(A.X + ux - r); col <= Col(A.X + ux + r); ++col) {
        const std::vector<int32_t>& bucket = FBuckets[static_cast<size_t>(Bucket(col, row))];
        near.insert(near.end(), bucket.begin(), bucket.end());
      }
    }
    return near;
  }

 private:
  [[nodiscard]] int Col(double X) const { return Step(X, FMinX, FMaxX); }
  [[nodiscard]] int Row(double Y) const { return Step(Y, FMinY, FMaxY); }
  [[nodiscard]] int Step(double V, double Min, double Max) const {
    const double t = Max > Min ? (V - Min) / (Max - Min) * FSide : 0.0;
    return std::clamp(static_cast<int>(std::floor(t)), 0, FSide - 1);
  }
  [[nodiscard]] int Bucket(int Col, int Row) const { return Row * FSide + Col; }

  const std::vector<TPointXY>& FPoints;
  double FMinX, FMaxX, FMinY, FMaxY;
  int FSide;
  std::vector<std::vector<int32_t>> FBuckets;
};

// Every triangle called strict (with Every, every triangle): counter-
// clockwise, and no point of P on or inside its circle (strictly inside for
// one not strict).
void ExpectStrictOnlyForTheWholeCloud(const std::vector<TPointXY>& P, const TDelaunayMesh& M,
                                      bool Every = false) {
  const TNearPoints nearPoints(P);
  for (int32_t h = 0; h < M.HalfEdgeCount(); h += 3) {
    if (M.Origin(h) < 0 || (!Every && !M.Strict(h))) continue;
    const TPointXY& a = P[static_cast<size_t>(M.Origin(h))];
    const TPointXY& b = P[static_cast<size_t>(M.Origin(h + 1))];
    const TPointXY& q = P[static_cast<size_t>(M.Origin(h + 2))];
    ASSERT_GT(Orient2dSign(a.X, a.Y, b.X, b.Y, q.X, q.Y), 0);
    for (const int32_t d : nearPoints.Near(a, b, q)) {
      if (d == M.Origin(h) || d == M.Origin(h + 1) || d == M.Origin(h + 2)) continue;
      const TPointXY& p = P[static_cast<size_t>(d)];
      const int sign = InCircleSign(a.X, a.Y, b.X, b.Y, q.X, q.Y, p.X, p.Y);
      ASSERT_LE(sign, 0) << "point " << d << " inside triangle " << h / 3;
      ASSERT_FALSE(sign == 0 && M.Strict(h)) << "point " << d << " on strict triangle " << h / 3;
    }
  }
}

// Clouds on which a sweep from the middle stalls (a spiral, where each point
// sees a long stretch of the hull) or that hold long runs of points on one
// line or circle: each gets its whole mesh, every point a vertex of it, by
// the sweep and by insertion; in slabs (some of which may hold one line
// only), sound strict triangles.
TEST(DelaunayMesh, MakesTheWholeMeshOfCloudsThatStallASweep) {
  const auto points = [](const std::vector<clouds::TXY>& Cloud) {
    std::vector<TPointXY> p;
    for (const clouds::TXY& q : Cloud) p.push_back({q.X, q.Y});
    return p;
  };
  std::vector<TPointXY> spiral;
  for (int i = 0; i < 5000; ++i) {
    const double a = i * 1e-3;
    spiral.push_back({a * std::cos(a), a * std::sin(a)});
  }
  const std::vector<std::pair<std::string, std::vector<TPointXY>>> cases = {
      {"spiral", spiral},
      {"plus sign", points(clouds::PlusSign(2001))},
      {"fan", points(clouds::Fan(2001, false))},
      {"jittered line", points(clouds::JitteredLine(401, 5))},
      {"thin box", points(clouds::ThinBox(4001, 6))},
      {"lattice", points(clouds::Lattice(70))},
      {"circle and inside", points(clouds::CircleAndInside(20000, 2))},
  };
  for (const auto& [name, cloud] : cases) {
    const int32_t n = static_cast<int32_t>(cloud.size());
    for (const auto& [slabs, insertFrom] : {std::pair{1, 1 << 30}, {1, 0}, {4, 1 << 30}, {4, 0}}) {
      SCOPED_TRACE(name + ", " + std::to_string(slabs) + " slabs" +
                   (insertFrom == 0 ? ", by insertion" : ""));
      TDelaunayMesh mesh;
      mesh.SetInsertionFrom(insertFrom);
      ASSERT_TRUE(mesh.Build(cloud.data(), n, -1, slabs, slabs > 1));
      std::vector<bool> used(static_cast<size_t>(n), false);
      int32_t hull = 0, halves = 0;
      for (int32_t h = 0; h < mesh.HalfEdgeCount(); ++h) {
        if (mesh.Origin(h) < 0) continue;
        used[static_cast<size_t>(mesh.Origin(h))] = true;
        ++halves;
        hull += mesh.Twin(h) < 0 ? 1 : 0;
      }
      if (slabs == 1) {
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "points in no triangle";
        EXPECT_EQ(halves / 3, 2 * n - 2 - hull);
      }
      ExpectStrictOnlyForTheWholeCloud(cloud, mesh, slabs == 1);
    }
  }
}

// Slabs: every triangle called strict has no point of the whole cloud on or
// inside its circle; Find gives, from any point, the half-edges of its own
// slab, whose strict triangles agree with every other slab's; and the cuts
// leave nearly every strict triangle of the cloud strict in some slab. The
// clouds are large enough that the bands stay under a quarter of the points.
TEST(DelaunayMesh, SlabTrianglesAreStrictOnlyForTheWholeCloud) {
  struct TCase {
    std::string Name;
    std::vector<TPointXY> Points;
    int32_t Slabs;
  };
  std::vector<TCase> cases = {
      {"uniform 5000, 2 slabs", UniformCloud(5000, 21), 2},
      {"uniform 5000, 3 slabs", UniformCloud(5000, 22), 3},
      {"uniform 60000, 8 slabs", UniformCloud(60000, 23), 8},
  };
  std::vector<TPointXY> tall = UniformCloud(20000, 24);
  for (TPointXY& p : tall) p = {p.X * 3, p.Y * 10};
  cases.push_back({"tall cloud, cut across y", tall, 4});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TPointXY>& P = c.Points;
    const int32_t n = static_cast<int32_t>(P.size());
    TDelaunayMesh mesh;
    ASSERT_TRUE(mesh.Build(P.data(), n, 0, c.Slabs));
    TDelaunayMesh whole;
    ASSERT_TRUE(whole.Build(P.data(), n));
    EXPECT_GT(mesh.HalfEdgeCount(), whole.HalfEdgeCount()) << "made as one mesh";
    ExpectStrictOnlyForTheWholeCloud(P, mesh);
    std::vector<bool> reached(static_cast<size_t>(n), false);
    for (int32_t h = 0; h < mesh.HalfEdgeCount(); ++h) {
      if (mesh.Origin(h) < 0) continue;
      const int32_t from = mesh.Origin(h);
      const int32_t found = mesh.Find(from, mesh.Origin(TDelaunayMesh::Next(h)));
      if (found < 0) continue;
      reached[static_cast<size_t>(from)] = true;
      ASSERT_EQ(mesh.Origin(found), from);
      ASSERT_EQ(mesh.Origin(TDelaunayMesh::Next(found)), mesh.Origin(TDelaunayMesh::Next(h)));
      if (mesh.Strict(h) && mesh.Strict(found)) {
        ASSERT_EQ(mesh.Origin(TDelaunayMesh::Prev(found)), mesh.Origin(TDelaunayMesh::Prev(h)));
      }
    }
    EXPECT_EQ(std::count(reached.begin(), reached.end(), false), 0)
        << "points without a half-edge found";
    int32_t wholeStrict = 0, covered = 0;
    for (int32_t h = 0; h < whole.HalfEdgeCount(); h += 3) {
      if (whole.Origin(h) < 0 || !whole.Strict(h)) continue;
      ++wholeStrict;
      const int32_t found = mesh.Find(whole.Origin(h), whole.Origin(h + 1));
      if (found >= 0 && mesh.Strict(found)) {
        ++covered;
        ASSERT_EQ(mesh.Origin(TDelaunayMesh::Prev(found)), whole.Origin(h + 2));
      }
    }
    EXPECT_GT(covered, wholeStrict * 95 / 100);
  }
}

// Most points in a small cluster put the cluster in every slab's band: the
// slabs are given up for one mesh rather than make it several times over. A
// strip a few spacings across keeps one mesh too, unless slabs are asked for
// always.
TEST(DelaunayMesh, SlabsNeverTakeMuchMoreRoomThanOneMesh) {
  std::vector<TPointXY> cluster = UniformCloud(800, 31);
  for (size_t k = 0; k < cluster.size(); ++k) {
    if (k % 20 != 0) cluster[k] = {0.5 + cluster[k].X * 1e-3, 0.5 + cluster[k].Y * 1e-3};
  }
  std::vector<TPointXY> strip = UniformCloud(800, 32);
  for (TPointXY& p : strip) p = {p.X * 1e4, p.Y};
  for (const auto& [name, points] : {std::pair{"cluster", cluster}, std::pair{"strip", strip}}) {
    const int32_t n = static_cast<int32_t>(points.size());
    TDelaunayMesh whole;
    ASSERT_TRUE(whole.Build(points.data(), n));
    for (const int32_t slabs : {2, 8}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(slabs) + " slabs");
      TDelaunayMesh mesh;
      ASSERT_TRUE(mesh.Build(points.data(), n, -1, slabs));
      EXPECT_EQ(mesh.HalfEdgeCount(), whole.HalfEdgeCount());
      ExpectDelaunay(points, mesh);
      // Asked for always, the slabs are made, and stay sound; too many are
      // cut to 64.
      TDelaunayMesh many;
      ASSERT_TRUE(many.Build(points.data(), n, -1, 1 << 30, true));
      EXPECT_LE(many.HalfEdgeCount(), 64 * 6 * n);
      TDelaunayMesh always;
      ASSERT_TRUE(always.Build(points.data(), n, -1, slabs, true));
      EXPECT_GT(always.HalfEdgeCount(), whole.HalfEdgeCount());
      ExpectStrictOnlyForTheWholeCloud(points, always);
    }
  }
}

// The hull's order: the one mesh's hull half-edges, From -> To, give
// HullNext(From) == To, whole or in slabs, every point off the hull has
// none, and each such step leaves every point on its closed left with none
// between its ends. Lattices put many points along each side, also where
// slabs cut across them.
TEST(DelaunayMesh, HullNextWalksTheBoundaryOfAllThePoints) {
  std::vector<TPointXY> lattice;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 25; ++j)
      lattice.push_back({static_cast<double>(i), static_cast<double>(j)});
  }
  std::vector<TPointXY> rotated;
  for (const TPointXY& p : lattice)
    rotated.push_back({p.X * 0.6 - p.Y * 0.8, p.X * 0.8 + p.Y * 0.6});
  std::vector<TPointXY> disc;
  for (const TPointXY& p : UniformCloud(3000, 41)) {
    if ((p.X - 0.5) * (p.X - 0.5) + (p.Y - 0.5) * (p.Y - 0.5) < 0.25) disc.push_back(p);
  }
  for (const auto& [name, points] :
       {std::pair{"lattice", lattice}, std::pair{"rotated lattice", rotated},
        std::pair{"disc", disc}}) {
    const int32_t n = static_cast<int32_t>(points.size());
    TDelaunayMesh whole;
    ASSERT_TRUE(whole.Build(points.data(), n));
    std::vector<int32_t> expected(static_cast<size_t>(n), -1);
    for (int32_t h = 0; h < whole.HalfEdgeCount(); ++h) {
      if (whole.Origin(h) >= 0 && whole.Twin(h) < 0) {
        expected[static_cast<size_t>(whole.Origin(h))] = whole.Origin(TDelaunayMesh::Next(h));
      }
    }
    for (const int32_t slabs : {1, 3, 7}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(slabs) + " slabs");
      TDelaunayMesh mesh;
      ASSERT_TRUE(mesh.Build(points.data(), n, -1, slabs, true));
      for (int32_t v = 0; v < n; ++v) {
        const int32_t next = mesh.HullNext(v);
        ASSERT_EQ(next, expected[static_cast<size_t>(v)]) << "point " << v;
        if (next < 0) continue;
        const TPointXY& a = points[static_cast<size_t>(v)];
        const TPointXY& b = points[static_cast<size_t>(next)];
        const double length2 = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
        for (const TPointXY& q : points) {
          const int side = Orient2dSign(a.X, a.Y, b.X, b.Y, q.X, q.Y);
          ASSERT_GE(side, 0) << "a point right of " << v << " -> " << next;
          const double along = (q.X - a.X) * (b.X - a.X) + (q.Y - a.Y) * (b.Y - a.Y);
          ASSERT_FALSE(side == 0 && along > 0 && along < length2)
              << "a point between " << v << " and " << next;
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnel::tri_detail
