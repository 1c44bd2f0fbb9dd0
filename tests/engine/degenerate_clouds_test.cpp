// Clouds of few lines, fans, a blurred line and a very thin box, whose runs
// once cost the square of their count: each must still be triangulated
// soundly, as the exact checker judges it. And the records of a run must not
// depend on how many threads made its mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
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
      {"1e6 x 1e-6 box", clouds::ThinBox(100000, 10)},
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

// Integer points on two axis-parallel lines crossing at (0, 0): X from XLo
// to XHi on y = 0, Y from YLo to YHi on x = 0. Four of them are often
// exactly on one circle, and the lines' halves fall into different merged
// blocks, so that the points of a tie lie in different cells.
std::vector<clouds::TXY> Cross(int32_t XLo, int32_t XHi, int32_t YLo, int32_t YHi) {
  std::vector<clouds::TXY> points;
  for (int32_t i = XLo; i <= XHi; ++i) points.push_back({static_cast<double>(i), 0});
  for (int32_t j = YLo; j <= YHi; ++j) {
    if (j != 0) points.push_back({0, static_cast<double>(j)});
  }
  return points;
}

// The search's shortcuts on clouds full of exact ties (points on the circle
// of the best candidate, in one cell or several, the first one's sides free
// or crossing an edge) must make the records the full search makes.
TEST(TiedApexes, SameRecordsOnEverySearchPath) {
  struct TCase {
    std::string Name;
    std::vector<clouds::TXY> Points;
  };
  std::vector<clouds::TXY> lattice;
  for (int32_t i = 0; i < 40; ++i) {
    for (int32_t j = 0; j < 25; ++j) lattice.push_back({i * 3.0, j * 2.0});
  }
  // Two pairs of parallel lines (a hash sign), whose ties often lie outside
  // the cells around the edge; and two diagonals crossing (an X).
  std::vector<clouds::TXY> hash;
  for (int32_t i = 0; i < 500; ++i) {
    hash.push_back({static_cast<double>(i), 0});
    hash.push_back({static_cast<double>(i), 100});
    if (i == 0 || i == 100) continue;
    hash.push_back({0, static_cast<double>(i)});
    hash.push_back({140, static_cast<double>(i)});
  }
  std::vector<clouds::TXY> cross;
  for (int32_t i = -250; i <= 250; ++i) {
    cross.push_back({static_cast<double>(i), static_cast<double>(i)});
    if (i != 0) cross.push_back({static_cast<double>(i), static_cast<double>(-i)});
  }
  const std::vector<TCase> cases = {
      {"plus sign", clouds::PlusSign(1001)},
      {"hash sign", hash},
      {"diagonal cross", cross},
      {"lopsided cross", Cross(-150, 400, -300, 90)},
      {"cross through a corner", Cross(0, 500, -500, 0)},
      {"stretched lattice", lattice},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    struct TPath {
      bool Narrow;
      bool Mesh;
      int32_t Slabs;
      int32_t PruneAbove;  // points; -1 as by default
    };
    std::vector<std::vector<TTriEdge>> runs;
    for (const TPath path :
         {TPath{false, false, 0, -1}, TPath{true, false, 0, -1}, TPath{true, true, 0, -1},
          TPath{true, true, 0, 0}, TPath{true, true, 3, 0}}) {
      TTriangle t;
      Load(t, c.Points);
      t.SetNarrowSearch(path.Narrow);
      t.SetMeshApexes(path.Mesh);
      t.SetMeshSlabs(path.Slabs);
      t.SetEdgeMapPruningAbove(path.PruneAbove);
      int32_t crossings = 0;
      ASSERT_TRUE(t.Triangulate(crossings, nullptr));
      std::vector<TTriEdge>& edges = runs.emplace_back();
      for (int32_t e = 1; e <= t.EdgeCount(); ++e) edges.push_back(t.Edge(e));
      const check::TCheckReport report = check::CheckTriangulation(t);
      EXPECT_TRUE(report.Ok());
    }
    for (size_t r = 1; r < runs.size(); ++r) {
      ASSERT_EQ(runs[r].size(), runs[0].size()) << "path " << r;
      for (size_t e = 0; e < runs[0].size(); ++e) {
        const TTriEdge& a = runs[r][e];
        const TTriEdge& b = runs[0][e];
        ASSERT_TRUE(a.FromPoint == b.FromPoint && a.ToPoint == b.ToPoint &&
                    a.LeftApex == b.LeftApex && a.RightApex == b.RightApex && a.Done == b.Done &&
                    a.Used == b.Used && a.TwinApex == b.TwinApex)
            << "path " << r << ", record " << e + 1 << ": " << a.FromPoint << "->" << a.ToPoint
            << " apex " << a.LeftApex << ", full search " << b.FromPoint << "->" << b.ToPoint
            << " apex " << b.LeftApex;
      }
    }
  }
}

// The records of runs on clouds of exact ties, taken while every tied
// step's sides were tested against the edges listed in their cells and
// every tie beyond the cells around its edge was left to the full search:
// the crossings read from the edges between the tied points must refuse
// the same sides and remember the same crossed edge, and the ring order
// must rank those ties as the full search does.
TEST(TiedApexes, RecordsAsTheCellTestsAndTheFullSearchMakeThem) {
  struct TCase {
    std::string Name;
    std::vector<clouds::TXY> Points;
    uint64_t Hash;
  };
  std::vector<clouds::TXY> shifted;
  for (const clouds::TXY& p : clouds::PlusSign(2001)) shifted.push_back({p.X + 0.5, p.Y * 0.75});
  std::vector<clouds::TXY> hashSign;
  for (int32_t i = 0; i < 1000; ++i) {
    hashSign.push_back({static_cast<double>(i), 0});
    hashSign.push_back({static_cast<double>(i), 250});
    if (i == 0 || i == 250) continue;
    hashSign.push_back({0, static_cast<double>(i)});
    hashSign.push_back({350, static_cast<double>(i)});
  }
  // A lopsided cross and 20 whole-number points scattered around it.
  std::vector<clouds::TXY> scattered = Cross(-400, 1200, -1200, 300);
  std::mt19937_64 random(21);
  for (int32_t k = 0; k < 20; ++k) {
    scattered.push_back({std::floor(-400 + 1600 * clouds::Unit(random)),
                         std::floor(-1200 + 1500 * clouds::Unit(random))});
  }
  const std::vector<TCase> cases = {
      {"plus sign", clouds::PlusSign(4001), 0xa294ac207b6cb49aULL},
      {"lopsided cross", Cross(-150, 400, -300, 90), 0x444d6482da0b46c9ULL},
      {"cross through a corner", Cross(0, 1500, -1200, 0), 0x4f9e816e10dd2513ULL},
      {"shifted and squeezed plus sign", shifted, 0x5fe9c367df494399ULL},
      {"hash sign", hashSign, 0xd628fd96da0431b7ULL},
      {"lopsided cross among scattered points", scattered, 0xfeb0b0484a71ba11ULL},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTriangle t;
    Load(t, c.Points);
    int32_t crossings = 0;
    const bool ok = t.Triangulate(crossings, nullptr);
    // FNV-1a over the bytes of each value, low byte first.
    uint64_t hash = 1469598103934665603ULL;
    const auto add = [&hash](int64_t v) {
      for (int i = 0; i < 8; ++i) {
        hash ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
        hash *= 1099511628211ULL;
      }
    };
    add(ok);
    add(t.EdgeCount());
    for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
      const TTriEdge& r = t.Edge(e);
      for (const int64_t v :
           {int64_t{r.FromPoint}, int64_t{r.ToPoint}, int64_t{r.LeftApex}, int64_t{r.RightApex},
            int64_t{r.Done}, int64_t{r.TwinApex}, int64_t{r.Used}}) {
        add(v);
      }
    }
    EXPECT_EQ(hash, c.Hash) << std::hex << "records hash to " << hash;
    EXPECT_TRUE(check::CheckTriangulation(t).Ok());
  }
}

// A run whose steps come from the mesh lists its edges in their cells only
// when a reader asks: the lists then read as those of a run that searched
// every step (and read them all along), and as those of every edge listed
// again at once, in order, on a fan, on a plus sign and on an even spread.
TEST(WaitingEdges, AreListedInTheirCellsWhenRead) {
  for (const auto& points :
       {clouds::Fan(2001, false), clouds::PlusSign(2001), clouds::Uniform(5000, 11)}) {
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
    std::vector<std::vector<int32_t>> read;
    for (int32_t n = 1; n <= mesh.EdgeCellCount(); ++n) {
      const TEdgeCell cell = mesh.EdgeCell(n);
      read.emplace_back(cell.Items.begin(), cell.Items.begin() + cell.Count);
    }
    ASSERT_TRUE(mesh.BuildEdgeCells(mesh.GridCols(), mesh.GridRows()));
    for (int32_t n = 1; n <= mesh.EdgeCellCount(); ++n) {
      const TEdgeCell cell = mesh.EdgeCell(n);
      const std::vector<int32_t> listed(cell.Items.begin(), cell.Items.begin() + cell.Count);
      ASSERT_EQ(listed, read[static_cast<size_t>(n - 1)]) << "cell " << n;
    }
  }
}

}  // namespace
}  // namespace varnel
