#include "engine/delaunay_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/lcg_random.hpp"
#include "base/robust_predicates.hpp"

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
    const TPointXY &a = P[static_cast<size_t>(M.Origin(h))], &b = P[static_cast<size_t>(M.Origin(h + 1))],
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
    SCOPED_TRACE(c.Name);
    TDelaunayMesh mesh;
    ASSERT_TRUE(mesh.Build(c.Points.data(), static_cast<int32_t>(c.Points.size())));
    ExpectDelaunay(c.Points, mesh);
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
    SCOPED_TRACE(name);
    TDelaunayMesh mesh;
    EXPECT_FALSE(mesh.Build(points.data(), static_cast<int32_t>(points.size())));
    EXPECT_TRUE(mesh.Empty());
  }
}

// Along a tight spiral every point sees a long stretch of the hull, and the
// sweep's work grows with the square of the count: the budget ends it.
TEST(DelaunayMesh, GivesUpOnASweepWithoutEndInSight) {
  std::vector<TPointXY> spiral;
  for (int i = 0; i < 20000; ++i) {
    const double a = i * 1e-3;
    spiral.push_back({a * std::cos(a), a * std::sin(a)});
  }
  TDelaunayMesh mesh;
  EXPECT_FALSE(mesh.Build(spiral.data(), static_cast<int32_t>(spiral.size())));
  EXPECT_TRUE(mesh.Empty());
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

// Slabs: every triangle called strict has no point of the whole cloud on or
// inside its circle; Find gives, from any point, the half-edges of its own
// slab, whose strict triangles agree with every other slab's; and the cuts
// leave most triangles strict.
TEST(DelaunayMesh, SlabTrianglesAreStrictOnlyForTheWholeCloud) {
  struct TCase {
    std::string Name;
    std::vector<TPointXY> Points;
    int32_t Slabs;
  };
  std::vector<TCase> cases = {
      {"uniform 1500, 2 slabs", UniformCloud(1500, 21), 2},
      {"uniform 1500, 5 slabs", UniformCloud(1500, 22), 5},
      {"uniform 2000, 8 slabs", UniformCloud(2000, 23), 8},
  };
  std::vector<TPointXY> tall = UniformCloud(1500, 24);
  for (TPointXY& p : tall) p = {p.X * 0.1, p.Y * 10};
  cases.push_back({"tall strip, cut across y", tall, 4});
  std::vector<TPointXY> clusters = UniformCloud(1500, 25);
  for (size_t k = 0; k < clusters.size(); ++k) {
    clusters[k] = {clusters[k].X * 0.1 + static_cast<double>(k % 4), clusters[k].Y * 0.1};
  }
  cases.push_back({"four clusters, 6 slabs", clusters, 6});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<TPointXY>& P = c.Points;
    const int32_t n = static_cast<int32_t>(P.size());
    TDelaunayMesh mesh;
    ASSERT_TRUE(mesh.Build(P.data(), n, 0, c.Slabs));
    int32_t triangles = 0, strict = 0;
    for (int32_t h = 0; h < mesh.HalfEdgeCount(); h += 3) {
      if (mesh.Origin(h) < 0 || !mesh.Strict(h)) continue;
      ++strict;
      const TPointXY& a = P[static_cast<size_t>(mesh.Origin(h))];
      const TPointXY& b = P[static_cast<size_t>(mesh.Origin(h + 1))];
      const TPointXY& q = P[static_cast<size_t>(mesh.Origin(h + 2))];
      ASSERT_GT(Orient2dSign(a.X, a.Y, b.X, b.Y, q.X, q.Y), 0);
      for (int32_t d = 0; d < n; ++d) {
        if (d == mesh.Origin(h) || d == mesh.Origin(h + 1) || d == mesh.Origin(h + 2)) continue;
        const TPointXY& p = P[static_cast<size_t>(d)];
        ASSERT_LT(InCircleSign(a.X, a.Y, b.X, b.Y, q.X, q.Y, p.X, p.Y), 0)
            << "point " << d << " on or inside strict triangle " << h / 3;
      }
    }
    for (int32_t h = 0; h < mesh.HalfEdgeCount(); ++h) {
      if (mesh.Origin(h) < 0) continue;
      if (h % 3 == 0) ++triangles;
      const int32_t from = mesh.Origin(h);
      const int32_t found = mesh.Find(from, mesh.Origin(TDelaunayMesh::Next(h)));
      if (found < 0) continue;
      ASSERT_EQ(mesh.Origin(found), from);
      ASSERT_EQ(mesh.Origin(TDelaunayMesh::Next(found)), mesh.Origin(TDelaunayMesh::Next(h)));
      if (mesh.Strict(h) && mesh.Strict(found)) {
        ASSERT_EQ(mesh.Origin(TDelaunayMesh::Prev(found)), mesh.Origin(TDelaunayMesh::Prev(h)));
      }
    }
    for (int32_t v = 0; v < n; ++v) {
      bool reached = false;
      for (int32_t w = 0; w < n && !reached; ++w) reached = w != v && mesh.Find(v, w) >= 0;
      ASSERT_TRUE(reached) << "no half-edge found from point " << v;
    }
    // The bands make the slabs' triangles more than the cloud's 2n - 2 - h;
    // nearly every strict triangle of the cloud's own mesh is found, strict,
    // from its first vertex.
    EXPECT_GT(triangles, 2 * n - 2 - 64);
    TDelaunayMesh whole;
    ASSERT_TRUE(whole.Build(P.data(), n));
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
    EXPECT_GT(covered, wholeStrict * 9 / 10);
  }
}

// Most points in a small cluster put the cluster in every slab's band: the
// slabs are given up for one mesh rather than make it several times over.
TEST(DelaunayMesh, SlabsNeverTakeMuchMoreRoomThanOneMesh) {
  std::vector<TPointXY> points = UniformCloud(2000, 31);
  for (size_t k = 0; k < points.size(); ++k) {
    if (k % 20 != 0) points[k] = {0.5 + points[k].X * 1e-3, 0.5 + points[k].Y * 1e-3};
  }
  const int32_t n = static_cast<int32_t>(points.size());
  for (const int32_t slabs : {1, 2, 8}) {
    SCOPED_TRACE(slabs);
    TDelaunayMesh mesh;
    ASSERT_TRUE(mesh.Build(points.data(), n, -1, slabs));
    EXPECT_LE(mesh.HalfEdgeCount(), 6 * n * 5 / 4 + 192 * slabs);
    ExpectDelaunay(points, mesh);
  }
}

}  // namespace
}  // namespace varnel::tri_detail
