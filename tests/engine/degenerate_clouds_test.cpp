// Clouds of few lines, fans, a blurred line and a very thin box, whose runs
// once cost the square of their count: each must still be triangulated
// soundly, as the exact checker judges it. And the records of a run must not
// depend on how many threads made its mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/triangulate/cloud_kinds.hpp"
#include "check/triangulation_checker.hpp"
#include "engine/triangle.hpp"

namespace varnel {
namespace {

void Load(TTriangle& T, const std::vector<clouds::TXY>& Points) {
  for (const clouds::TXY& p : Points) ASSERT_TRUE(T.AddPoint(p.X, p.Y, 0));
}

TEST(DegenerateClouds, AreTriangulatedSoundly) {
  struct TCase {
    std::string Name;
    std::vector<clouds::TXY> Points;
  };
  const std::vector<TCase> cases = {
      {"plus sign", clouds::PlusSign(1001)},
      {"fan on y = x / 2", clouds::Fan(1001, false)},
      {"fan on y = 0", clouds::Fan(1001, true)},
      {"line with 1 ulp of jitter", clouds::JitteredLine(1000, 5)},
      {"1e6 x 1e-6 box", clouds::ThinBox(2000, 6)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTriangle t;
    Load(t, c.Points);
    ASSERT_TRUE(t.SetParams(20, 1, false, true, true));
    int32_t crossings = 0;
    ASSERT_TRUE(t.Triangulate(crossings, nullptr));
    const check::TCheckReport report = check::CheckTriangulation(t);
    std::string counts;
    for (const auto& [key, value] : report.Counts())
      counts += key + ": " + std::to_string(value) + "\n";
    EXPECT_TRUE(report.Ok()) << counts;
    EXPECT_GT(report.Triangles, 0);
    EXPECT_EQ(report.Triangles, report.ExpectedTriangles);
  }
}

// Clouds large enough for the mesh to be made in slabs on several threads.
TEST(Threads, OneThreadMakesTheSameRecords) {
  struct TCase {
    std::string Name;
    std::vector<clouds::TXY> Points;
  };
  const std::vector<TCase> cases = {
      {"lattice", clouds::Lattice(257)},
      {"circle and inside", clouds::CircleAndInside(100000, 8)},
      {"uniform", clouds::Uniform(100000, 9)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTriangle one, all;
    Load(one, c.Points);
    Load(all, c.Points);
    one.SetThreads(1);
    int32_t crossings = 0;
    ASSERT_TRUE(one.Triangulate(crossings, nullptr));
    ASSERT_TRUE(all.Triangulate(crossings, nullptr));
    ASSERT_EQ(one.EdgeCount(), all.EdgeCount());
    for (int32_t e = 1; e <= one.EdgeCount(); ++e) {
      const TTriEdge& a = one.Edge(e);
      const TTriEdge& b = all.Edge(e);
      ASSERT_TRUE(a.FromPoint == b.FromPoint && a.ToPoint == b.ToPoint &&
                  a.LeftApex == b.LeftApex && a.RightApex == b.RightApex && a.Done == b.Done &&
                  a.Used == b.Used)
          << "edge " << e;
    }
    EXPECT_EQ(one.SeedEdge(), all.SeedEdge());
    EXPECT_EQ(one.SeedRightApex(), all.SeedRightApex());
    EXPECT_EQ(one.DuplicateCount(), all.DuplicateCount());
  }
}

// A run whose steps come from the mesh lists its edges in their cells only
// when a reader asks: the lists then read as those of a run that searched
// every step (and read them all along), on a fan and on an even spread.
TEST(WaitingEdges, AreListedInTheirCellsWhenRead) {
  for (const auto& points : {clouds::Fan(2001, false), clouds::Uniform(5000, 11)}) {
    TTriangle mesh, searched;
    Load(mesh, points);
    Load(searched, points);
    searched.SetMeshApexes(false);
    int32_t crossings = 0;
    ASSERT_TRUE(mesh.Triangulate(crossings, nullptr));
    ASSERT_TRUE(searched.Triangulate(crossings, nullptr));
    ASSERT_EQ(mesh.EdgeCellCount(), searched.EdgeCellCount());
    ASSERT_GT(mesh.EdgeCount(), 0);
    for (int32_t n = 1; n <= mesh.EdgeCellCount(); ++n) {
      const TEdgeCell& a = mesh.EdgeCell(n);
      const TEdgeCell& b = searched.EdgeCell(n);
      ASSERT_EQ(a.Count, b.Count) << "cell " << n;
      ASSERT_TRUE(std::equal(a.Items.begin(), a.Items.begin() + a.Count, b.Items.begin()))
          << "cell " << n;
    }
  }
}

}  // namespace
}  // namespace varnel
