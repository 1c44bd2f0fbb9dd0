// Edge records unchanged: the fast paths of the front (crossing tests known to
// pass, lazy error bounds, one-probe edge map, the narrow search, the mesh's
// apexes) must leave every run exactly as the plain front makes it. Each hash
// below was taken from the plain front and covers, in order: the result,
// every edge record (ends, apexes, Done, Used, Poly, TwinApex), every point's
// Num, the exclusion counts, the seed, the cursor, the progress positions and
// stop queries. The message pump is called once per non-empty cell scanned
// (once for an apex read from the mesh) and at each progress checkpoint, so
// its call count is the work of the search: the mesh apexes must save work
// over the narrow search, and that over the full one, on even clouds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

using test::TPoint3;

struct THash {
  uint64_t Value = 1469598103934665603ULL;
  void Add(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      Value ^= static_cast<uint64_t>(v >> (8 * i)) & 0xff;
      Value *= 1099511628211ULL;
    }
  }
};

// Answers true to the Stop-th GetStop.
class TStopAt final : public IProgress {
 public:
  explicit TStopAt(int stop) : FStop(stop) {}
  bool GetStop() override { return ++FQueries >= FStop; }

 private:
  int FStop;
  int FQueries = 0;
};

struct TRunOptions {
  int32_t Margin = 1;
  int StopAt = 0;  // first run stopped at this query, then a full run
  bool Twice = false;
  bool Narrow = true;
  bool Mesh = true;
  int32_t Slabs = 0;
  int32_t InsertionFrom = -1;
};

struct TRunRecord {
  uint64_t Hash = 0;
  int64_t Pumps = 0;
  std::vector<TTriEdge> Edges;  // Edges[e - 1] is record e
};

TRunRecord RunAndHash(const std::vector<TPoint3>& points, const TRunOptions& options = {}) {
  TTriangle t;
  test::LoadPoints(t, points);
  int64_t pumps = 0;
  t.SetMessagePump([&] { ++pumps; });
  t.SetNarrowSearch(options.Narrow);
  t.SetMeshApexes(options.Mesh);
  t.SetMeshSlabs(options.Slabs);
  t.SetMeshInsertionFrom(options.InsertionFrom);
  static_cast<void>(t.SetParams(20, options.Margin, false, true, true));
  int32_t crossings = 0;
  if (options.StopAt > 0) {
    TStopAt stopper(options.StopAt);
    static_cast<void>(t.Triangulate(crossings, &stopper));
  }
  test::TRecordingProgress progress;
  bool ok = t.Triangulate(crossings, &progress);
  if (options.Twice) ok = t.Triangulate(crossings, &progress) && ok;
  THash h;
  h.Add(ok);
  h.Add(t.EdgeCount());
  std::vector<TTriEdge> edges;
  edges.reserve(static_cast<size_t>(t.EdgeCount()));
  for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
    const TTriEdge& r = t.Edge(e);
    edges.push_back(r);
    for (int64_t v :
         {int64_t{r.FromPoint}, int64_t{r.ToPoint}, int64_t{r.LeftApex}, int64_t{r.RightApex},
          int64_t{r.Done}, int64_t{r.TwinApex}, int64_t{r.Poly}, int64_t{r.Used}}) {
      h.Add(v);
    }
  }
  const TTriPointList& p = t.GetPoints();
  for (int32_t i = 1; i <= p.Count; ++i) h.Add(p.Items[static_cast<size_t>(i)].Num);
  h.Add(t.DuplicateCount());
  h.Add(t.OnEdgeCount());
  h.Add(t.SeedEdge());
  h.Add(t.SeedRightApex());
  h.Add(t.CurrentEdge());
  for (int32_t v : progress.Positions) h.Add(v);
  h.Add(progress.StopQueries);
  return TRunRecord{h.Value, pumps, std::move(edges)};
}

std::string Format(const TTriEdge& r) {
  return std::to_string(r.FromPoint) + "->" + std::to_string(r.ToPoint) + " left " +
         std::to_string(r.LeftApex) + " right " + std::to_string(r.RightApex) + " done " +
         std::to_string(r.Done) + " twin " + std::to_string(r.TwinApex);
}

// The first edge record where Run differs from Reference, for a failure
// message; "" when every record is the same (the difference lies in the
// points' Num, the counts, the seed, the cursor or the progress).
std::string FirstDifference(const TRunRecord& Run, const TRunRecord& Reference) {
  const size_t n = std::min(Run.Edges.size(), Reference.Edges.size());
  for (size_t i = 0; i < n; ++i) {
    const TTriEdge& a = Run.Edges[i];
    const TTriEdge& b = Reference.Edges[i];
    if (a.FromPoint != b.FromPoint || a.ToPoint != b.ToPoint || a.LeftApex != b.LeftApex ||
        a.RightApex != b.RightApex || a.Done != b.Done || a.Used != b.Used || a.Poly != b.Poly ||
        a.TwinApex != b.TwinApex) {
      return "first differing record " + std::to_string(i + 1) + ": " + Format(a) +
             ", full search " + Format(b);
    }
  }
  if (Run.Edges.size() != Reference.Edges.size()) {
    return std::to_string(Run.Edges.size()) + " records, full search " +
           std::to_string(Reference.Edges.size());
  }
  return "";
}

std::vector<TPoint3> DemoCloud() {
  std::vector<TPoint3> points;
  GenerateDemoCloud([&](double x, double y, double z) { points.push_back({x, y, z}); });
  return points;
}

std::vector<TPoint3> Lattice(int n, double angle) {
  std::vector<TPoint3> points;
  const double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = i, y = j;
      points.push_back(angle == 0 ? TPoint3{x, y, 0} : TPoint3{x * c - y * s, x * s + y * c, 0});
    }
  }
  return points;
}

std::vector<TPoint3> ConcentricRings() {
  std::vector<TPoint3> points;
  const double pi = std::acos(-1.0);
  for (int ring = 1; ring <= 3; ++ring) {
    for (int k = 0; k < 300; ++k) {
      const double a = 2 * pi * k / 300;
      points.push_back({ring * 10 * std::cos(a), ring * 10 * std::sin(a), 0});
    }
  }
  points.push_back({0.1, -0.2, 0});
  return points;
}

// Every integer point of the circle x^2 + y^2 = 325^2, and one inside.
std::vector<TPoint3> ExactlyCocircular() {
  std::vector<TPoint3> points;
  const int r2 = 325 * 325;
  for (int x = -325; x <= 325; ++x) {
    const int y2 = r2 - x * x;
    const int y = static_cast<int>(std::lround(std::sqrt(static_cast<double>(y2))));
    if (y * y != y2) continue;
    points.push_back({static_cast<double>(x), static_cast<double>(y), 0});
    if (y != 0) points.push_back({static_cast<double>(x), static_cast<double>(-y), 0});
  }
  points.push_back({1, 2, 0});
  return points;
}

// A dense patch and three points far out: slivers whose circle completion
// cannot be certified, checked against the whole cloud instead.
std::vector<TPoint3> FarOutliers(uint32_t seed) {
  std::vector<TPoint3> points = test::UniformCloud(3000, seed, 100, 100);
  points.push_back({1e6, 5e5, 0});
  points.push_back({-7e5, 50, 0});
  points.push_back({50, -9e5, 0});
  return points;
}

std::vector<TPoint3> SnappedDuplicates() {
  std::vector<TPoint3> points;
  for (const TPoint3& p : test::UniformCloud(2000, 51, 50, 50)) {
    points.push_back({std::floor(p.X / 5) * 5, std::floor(p.Y / 5) * 5, 0});
  }
  return points;
}

// A box a trillion times longer than high: every triangle a sliver whose
// circle is 1e4 to 1e8 times the box's length.
std::vector<TPoint3> ThinBox() { return test::UniformCloud(2000, 81, 1e6, 1e-6); }

// A lattice 64 x 4, its rows 2^-40 apart: as thin, and every cell of it has
// four points on one circle.
std::vector<TPoint3> ThinLattice() {
  std::vector<TPoint3> points;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 64; ++i) points.push_back({static_cast<double>(i), std::ldexp(j, -40), 0});
  }
  return points;
}

struct TRecordCase {
  const char* Name;
  std::vector<TPoint3> (*Points)();
  TRunOptions Options;
  uint64_t Hash;
};

const TRecordCase kCases[] = {
    {"demo", DemoCloud, {}, 0xccd136a3fc972190ULL},
    {"demo_margin0", DemoCloud, {.Margin = 0}, 0xcb79581b61d6ec2cULL},
    {"demo_twice", DemoCloud, {.Twice = true}, 0x2cac8e13d0dbd799ULL},
    {"demo_stopped_then_resumed", DemoCloud, {.StopAt = 3}, 0x819fc7568d0fd18eULL},
    {"uniform_1e4", [] { return test::UniformCloud(10000, 1); }, {}, 0x5769329e62bb8cf7ULL},
    {"uniform_1e5", [] { return test::UniformCloud(100000, 4); }, {}, 0xe72d554771666d3aULL},
    {"lattice", [] { return Lattice(30, 0); }, {}, 0x064a2a5fef8722d6ULL},
    {"rotated_lattice", [] { return Lattice(30, 0.3); }, {}, 0xeaa5bf6636dd525bULL},
    {"concentric_rings", ConcentricRings, {}, 0x2038526e0bf56653ULL},
    {"exactly_cocircular", ExactlyCocircular, {}, 0x54b5ec2fa83fe48aULL},
    {"far_outliers", [] { return FarOutliers(21); }, {}, 0x51605c64d0f879f7ULL},
    {"snapped_duplicates", SnappedDuplicates, {}, 0x389af219f36fc151ULL},
    {"notch243", [] { return test::ReadFixture("notch243.xyz"); }, {}, 0x972270472116c374ULL},
    {"nested429", [] { return test::ReadFixture("nested429.xyz"); }, {}, 0xa2a43d53e2013bcaULL},
    {"overlap200", [] { return test::ReadFixture("overlap200.xyz"); }, {}, 0x0d8ed6906eb1bba0ULL},
    {"thin_box", ThinBox, {}, 0x311ddb614527f983ULL},
    {"thin_lattice", ThinLattice, {}, 0xc1399f67ca5ea6b1ULL},
};

class EdgeRecords : public ::testing::TestWithParam<TRecordCase> {};

// The full search makes the pinned records; the narrow search and the mesh's
// apexes (in as many slabs as the run chooses, the mesh swept or made by
// insertion) must make the same ones.
TEST_P(EdgeRecords, SameOnEverySearchPath) {
  const TRecordCase& c = GetParam();
  const std::vector<TPoint3> points = c.Points();
  ASSERT_FALSE(points.empty());
  TRunOptions fullOptions = c.Options;
  fullOptions.Narrow = false;
  fullOptions.Mesh = false;
  const TRunRecord full = RunAndHash(points, fullOptions);
  EXPECT_EQ(full.Hash, c.Hash) << "full search: " << std::hex << full.Hash << std::dec << ", "
                               << full.Edges.size() << " records";
  struct TPath {
    const char* Name;
    bool Narrow;
    bool Mesh;
    int32_t InsertionFrom;
  };
  for (const TPath path :
       {TPath{"narrow search", true, false, -1}, TPath{"mesh apexes", true, true, -1},
        TPath{"apexes of a mesh made by insertion", true, true, 0}}) {
    TRunOptions options = c.Options;
    options.Narrow = path.Narrow;
    options.Mesh = path.Mesh;
    options.InsertionFrom = path.InsertionFrom;
    const TRunRecord run = RunAndHash(points, options);
    EXPECT_EQ(run.Hash, full.Hash) << path.Name << ": " << std::hex << run.Hash << std::dec << ", "
                                   << FirstDifference(run, full);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, EdgeRecords, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.Name); });

// The work each search path does, by the message pump's count: on even
// clouds the mesh answers most steps, and the narrow search reads fewer
// cells than the full one.
TEST(SearchWork, MeshBelowNarrowBelowFull) {
  const std::pair<const char*, std::vector<TPoint3>> clouds[] = {
      {"demo", DemoCloud()}, {"uniform 1e4", test::UniformCloud(10000, 1)}};
  for (const auto& [name, points] : clouds) {
    const TRunRecord mesh = RunAndHash(points);
    const TRunRecord narrow = RunAndHash(points, {.Mesh = false});
    const TRunRecord full = RunAndHash(points, {.Narrow = false, .Mesh = false});
    EXPECT_LT(mesh.Pumps, narrow.Pumps) << name;
    EXPECT_LT(narrow.Pumps, full.Pumps) << name;
  }
}

// On a box far longer than high the mesh answers the steps as on an even
// spread, instead of every step being searched.
TEST(SearchWork, MeshAnswersOnAThinBox) {
  const std::vector<TPoint3> points = ThinBox();
  const TRunRecord mesh = RunAndHash(points);
  const TRunRecord full = RunAndHash(points, {.Narrow = false, .Mesh = false});
  EXPECT_EQ(mesh.Hash, full.Hash);
  EXPECT_LT(10 * mesh.Pumps, full.Pumps);
}

// Clouds beyond the table, shaped to send the narrow search past its first
// pass and back to the full one: clusters in empty space, strips one cell
// high, far outliers, points snapped onto few lines, wider margins.
TEST(NarrowSearch, SameRecordsAsTheFullSearch) {
  struct TCloud {
    std::string Name;
    std::vector<TPoint3> Points;
    int32_t Margin;
  };
  std::vector<TCloud> clouds;
  for (uint32_t seed = 60; seed < 66; ++seed) {
    clouds.push_back({"uniform seed " + std::to_string(seed), test::UniformCloud(3000, seed), 1});
  }
  clouds.push_back({"uniform margin 2", test::UniformCloud(3000, 70), 2});
  clouds.push_back({"uniform margin 3", test::UniformCloud(3000, 71), 3});
  std::vector<TPoint3> clusters;
  for (const TPoint3& p : test::UniformCloud(3000, 72, 2, 2)) {
    const int k = static_cast<int>(clusters.size() % 5);
    clusters.push_back({p.X + 97.0 * k, p.Y + 61.0 * ((k * 3) % 5), 0});
  }
  clouds.push_back({"clusters", clusters, 1});
  clouds.push_back({"horizontal strip", test::UniformCloud(3000, 73, 1e4, 1), 1});
  clouds.push_back({"vertical strip", test::UniformCloud(3000, 74, 0.01, 300), 1});
  clouds.push_back({"far outliers", FarOutliers(75), 1});
  std::vector<TPoint3> lines;
  for (const TPoint3& p : test::UniformCloud(3000, 76))
    lines.push_back({std::floor(p.X / 50) * 50, p.Y, 0});
  clouds.push_back({"vertical lines", lines, 1});
  std::vector<TPoint3> spiral;
  for (int i = 0; i < 3000; ++i) {
    const double a = i * 1e-2;
    spiral.push_back({a * std::cos(a), a * std::sin(a), 0});
  }
  clouds.push_back({"spiral", spiral, 1});
  clouds.push_back({"thin box", ThinBox(), 1});
  clouds.push_back({"thin lattice", ThinLattice(), 1});
  std::vector<TPoint3> scaled = test::ReadFixture("nested429.xyz");
  for (TPoint3& p : scaled) p = {p.X * 1e-7 + 3e3, p.Y * 1e-7 - 2e3, 0};
  clouds.push_back({"nested429 shrunk and shifted", scaled, 1});

  for (const TCloud& cloud : clouds) {
    ASSERT_FALSE(cloud.Points.empty()) << cloud.Name;
    const TRunRecord mesh = RunAndHash(cloud.Points, {.Margin = cloud.Margin});
    const TRunRecord narrow = RunAndHash(cloud.Points, {.Margin = cloud.Margin, .Mesh = false});
    const TRunRecord full =
        RunAndHash(cloud.Points, {.Margin = cloud.Margin, .Narrow = false, .Mesh = false});
    EXPECT_EQ(narrow.Hash, full.Hash) << cloud.Name;
    EXPECT_EQ(mesh.Hash, full.Hash) << cloud.Name;
    const TRunRecord inserted =
        RunAndHash(cloud.Points, {.Margin = cloud.Margin, .InsertionFrom = 0});
    EXPECT_EQ(inserted.Hash, full.Hash) << cloud.Name << ", mesh made by insertion";
    // A mesh made in slabs answers other steps than one made whole, and the
    // records stay the same; on an even spread it still answers most.
    for (const int32_t slabs : {2, 3, 7}) {
      const TRunRecord slabbed = RunAndHash(cloud.Points, {.Margin = cloud.Margin, .Slabs = slabs});
      EXPECT_EQ(slabbed.Hash, full.Hash) << cloud.Name << ", " << slabs << " slabs";
      if (cloud.Name.starts_with("uniform")) {
        EXPECT_LT(slabbed.Pumps, (mesh.Pumps + narrow.Pumps) / 2)
            << cloud.Name << ", " << slabs << " slabs";
      }
    }
  }
}

}  // namespace
}  // namespace varnel
