// Edge records unchanged: the fast paths of the front (crossing tests known to
// pass, lazy error bounds, one-probe edge map) must leave every run exactly as
// the plain front makes it. Each hash below was taken from the plain front
// and covers, in order: the result, every edge record (ends, apexes, Done,
// Used, Poly, TwinApex), every point's Num, the exclusion counts, the seed,
// the cursor, the progress positions and stop queries; the message pump's
// call count is compared beside it.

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
  int32_t GetMin() override { return 0; }
  void SetMin(int32_t) override {}
  int32_t GetMax() override { return 100; }
  void SetMax(int32_t) override {}
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t) override {}
  void Refresh() override {}
  void SetStop(bool) override {}
  bool GetStop() override { return ++FQueries >= FStop; }

 private:
  int FStop;
  int FQueries = 0;
};

struct TRunOptions {
  int32_t Margin = 1;
  int StopAt = 0;  // first run stopped at this query, then a full run
  bool Twice = false;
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
  int64_t Pumps;
};

const TRecordCase kCases[] = {
    {"demo", DemoCloud, {}, 0xccd136a3fc972190ULL, 16077},
    {"demo_margin0", DemoCloud, {.Margin = 0}, 0xcb79581b61d6ec2cULL, 4032},
    {"demo_twice", DemoCloud, {.Twice = true}, 0x2cac8e13d0dbd799ULL, 16106},
    {"demo_stopped_then_resumed", DemoCloud, {.StopAt = 3}, 0x819fc7568d0fd18eULL, 2123},
    {"uniform_1e4", [] { return test::UniformCloud(10000, 1); }, {}, 0x5769329e62bb8cf7ULL, 184138},
    {"uniform_1e5", [] { return test::UniformCloud(100000, 4); }, {}, 0xe72d554771666d3aULL, 1948881},
    {"lattice", [] { return Lattice(30, 0); }, {}, 0x064a2a5fef8722d6ULL, 14522},
    {"rotated_lattice", [] { return Lattice(30, 0.3); }, {}, 0xeaa5bf6636dd525bULL, 13206},
    {"concentric_rings", ConcentricRings, {}, 0x2038526e0bf56653ULL, 14688},
    {"exactly_cocircular", ExactlyCocircular, {}, 0x54b5ec2fa83fe48aULL, 481},
    {"snapped_duplicates", SnappedDuplicates, {}, 0x389af219f36fc151ULL, 2101},
    {"notch243", [] { return test::ReadFixture("notch243.xyz"); }, {}, 0x972270472116c374ULL, 3228},
    {"nested429", [] { return test::ReadFixture("nested429.xyz"); }, {}, 0xa2a43d53e2013bcaULL, 1754},
    {"overlap200", [] { return test::ReadFixture("overlap200.xyz"); }, {}, 0x0d8ed6906eb1bba0ULL, 1029},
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

INSTANTIATE_TEST_SUITE_P(Runs, EdgeRecords, ::testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.Name); });

}  // namespace
}  // namespace varnel
