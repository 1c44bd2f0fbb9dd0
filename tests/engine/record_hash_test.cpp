// Edge records unchanged: the fast paths of the front (crossing tests known to
// pass, lazy error bounds, one-probe edge map) must leave every run exactly as
// the plain front makes it. Each hash below was taken from the plain front
// and covers, in order: the result, every edge record (ends, apexes, Done,
// Used, Poly, TwinApex), every point's Num, the exclusion counts, the seed,
// the cursor, the progress positions and stop queries. The message pump is
// called once per non-empty cell scanned (once for an apex read from the
// mesh) and at each progress checkpoint, so its call count, compared beside
// the hash, is the work of the search: it differs between the mesh apexes
// (the default), the narrow apex search and the full one, while the records
// must not.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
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
};

struct TRunRecord {
  uint64_t Hash = 0;
  int64_t Pumps = 0;
};

TRunRecord RunAndHash(const std::vector<TPoint3>& points, const TRunOptions& options = {}) {
  TTriangle t;
  test::LoadPoints(t, points);
  int64_t pumps = 0;
  t.SetMessagePump([&] { ++pumps; });
  t.SetNarrowSearch(options.Narrow);
  t.SetMeshApexes(options.Mesh);
  t.SetMeshSlabs(options.Slabs);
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
  for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
    const TTriEdge& r = t.Edge(e);
    for (int64_t v : {int64_t{r.FromPoint}, int64_t{r.ToPoint}, int64_t{r.LeftApex}, int64_t{r.RightApex},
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
  return TRunRecord{h.Value, pumps};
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

struct TRecordCase {
  const char* Name;
  std::vector<TPoint3> (*Points)();
  TRunOptions Options;
  uint64_t Hash;
  int64_t Pumps;        // apexes from the mesh (default slabs), the narrow search where it has none
  int64_t NarrowPumps;  // narrow search
  int64_t FullPumps;    // full search
};

const TRecordCase kCases[] = {
    {"demo", DemoCloud, {}, 0xccd136a3fc972190ULL, 2045, 4462, 16077},
    {"demo_margin0", DemoCloud, {.Margin = 0}, 0xcb79581b61d6ec2cULL, 4032, 4032, 4032},
    {"demo_twice", DemoCloud, {.Twice = true}, 0x2cac8e13d0dbd799ULL, 2074, 4491, 16106},
    {"demo_stopped_then_resumed", DemoCloud, {.StopAt = 3}, 0x819fc7568d0fd18eULL, 237, 502, 2123},
    {"uniform_1e4", [] { return test::UniformCloud(10000, 1); }, {}, 0x5769329e62bb8cf7ULL, 20302, 37933, 184138},
    {"uniform_1e5", [] { return test::UniformCloud(100000, 4); }, {}, 0xe72d554771666d3aULL, 204818, 376184, 1948881},
    {"lattice", [] { return Lattice(30, 0); }, {}, 0x064a2a5fef8722d6ULL, 16401, 17751, 14522},
    {"rotated_lattice", [] { return Lattice(30, 0.3); }, {}, 0xeaa5bf6636dd525bULL, 4306, 15979, 13206},
    {"concentric_rings", ConcentricRings, {}, 0x2038526e0bf56653ULL, 1828, 13675, 14688},
    {"exactly_cocircular", ExactlyCocircular, {}, 0x54b5ec2fa83fe48aULL, 129, 461, 481},
    {"far_outliers", [] { return FarOutliers(21); }, {}, 0x51605c64d0f879f7ULL, 6094, 6143, 6106},
    {"snapped_duplicates", SnappedDuplicates, {}, 0x389af219f36fc151ULL, 2430, 2991, 2101},
    {"notch243", [] { return test::ReadFixture("notch243.xyz"); }, {}, 0x972270472116c374ULL, 3494, 3802, 3228},
    {"nested429", [] { return test::ReadFixture("nested429.xyz"); }, {}, 0xa2a43d53e2013bcaULL, 869, 1102, 1754},
    {"overlap200", [] { return test::ReadFixture("overlap200.xyz"); }, {}, 0x0d8ed6906eb1bba0ULL, 405, 555, 1029},
};

class EdgeRecords : public ::testing::TestWithParam<TRecordCase> {};

TEST_P(EdgeRecords, Unchanged) {
  const TRecordCase& c = GetParam();
  const std::vector<TPoint3> points = c.Points();
  ASSERT_FALSE(points.empty());
  const TRunRecord record = RunAndHash(points, c.Options);
  EXPECT_EQ(record.Hash, c.Hash) << std::hex << record.Hash;
  EXPECT_EQ(record.Pumps, c.Pumps);
}

TEST_P(EdgeRecords, SameWithTheNarrowSearch) {
  const TRecordCase& c = GetParam();
  TRunOptions options = c.Options;
  options.Mesh = false;
  const TRunRecord record = RunAndHash(c.Points(), options);
  EXPECT_EQ(record.Hash, c.Hash) << std::hex << record.Hash;
  EXPECT_EQ(record.Pumps, c.NarrowPumps);
}

TEST_P(EdgeRecords, SameWithTheFullSearch) {
  const TRecordCase& c = GetParam();
  TRunOptions options = c.Options;
  options.Narrow = false;
  options.Mesh = false;
  const TRunRecord record = RunAndHash(c.Points(), options);
  EXPECT_EQ(record.Hash, c.Hash) << std::hex << record.Hash;
  EXPECT_EQ(record.Pumps, c.FullPumps);
}

INSTANTIATE_TEST_SUITE_P(Runs, EdgeRecords, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.Name); });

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
  for (const TPoint3& p : test::UniformCloud(3000, 76)) lines.push_back({std::floor(p.X / 50) * 50, p.Y, 0});
  clouds.push_back({"vertical lines", lines, 1});
  std::vector<TPoint3> spiral;
  for (int i = 0; i < 3000; ++i) {
    const double a = i * 1e-2;
    spiral.push_back({a * std::cos(a), a * std::sin(a), 0});
  }
  clouds.push_back({"spiral", spiral, 1});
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
    // A mesh made in slabs answers other steps than one made whole, and the
    // records stay the same; on an even spread it still answers most.
    for (const int32_t slabs : {2, 3, 7}) {
      const TRunRecord slabbed = RunAndHash(cloud.Points, {.Margin = cloud.Margin, .Slabs = slabs});
      EXPECT_EQ(slabbed.Hash, full.Hash) << cloud.Name << ", " << slabs << " slabs";
      if (cloud.Name.starts_with("uniform")) {
        EXPECT_LT(slabbed.Pumps, (mesh.Pumps + narrow.Pumps) / 2) << cloud.Name << ", " << slabs << " slabs";
      }
    }
  }
}

}  // namespace
}  // namespace varnel
