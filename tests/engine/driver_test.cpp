// The driver over the demo cloud and small sets: seed search, progress and
// stop, repeated runs, degenerate input and the boundary pass.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "check/triangulation_checker.hpp"
#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

// Runs the triangulation end to end and checks its results from outside. A test fills a
// triangulator with points, runs it with the shared default parameters or its own, then reads the
// edges back by number, counting from 1. One helper sorts the edges by what became of their left
// side, and another passes the result to a separate checker. The tables for seed search and
// degenerate input each feed one test body. Several tests run the same object again, because
// edges, excluded points and the last status carry over from run to run.
struct TOutcomes {
  int Apex = 0;
  int Reverse = 0;
  int NoCandidate = 0;
  int Refused = 0;
  int Open = 0;
};

// A positive LeftApex is a point number, so a triangle was made on that side; the named codes and
// 0 stand for the other outcomes. The tests are independent ifs, so an edge with some other value
// would be counted nowhere. A caller can notice that by comparing the sum of the fields with
// EdgeCount().
TOutcomes CountOutcomes(const TTriangle& t) {
  TOutcomes o;
  for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
    const int32_t l = t.Edge(e).LeftApex;
    if (l > 0) ++o.Apex;
    if (l == kApexReverseMade) ++o.Reverse;
    if (l == kApexNoCandidate) ++o.NoCandidate;
    if (l == kApexAllRefused) ++o.Refused;
    if (l == 0) ++o.Open;
  }
  return o;
}

void ExpectValid(const TTriangle& t) {
  const check::TCheckReport report = check::CheckTriangulation(t);
  // The lambda is called in place, but gtest evaluates the streamed part just on failure, so the
  // counts are not formatted for a passing check. EXPECT rather than ASSERT lets the calling test
  // carry on.
  EXPECT_TRUE(report.Ok()) << [&] {
    std::string s;
    for (const auto& [name, value] : report.Counts())
      s += name + ": " + std::to_string(value) + "\n";
    return s;
  }();
}

TEST(Driver, DemoCloud) {
  TTriangle t;
  test::LoadDemoCloud(t);
  const TTriPointList& pts = t.GetPoints();
  // Items is used from slot 1, so 1 and 1000 are the first and last points. The ASSERT ends the
  // test before a short list could be indexed at 1000.
  ASSERT_EQ(pts.Count, 1000);
  EXPECT_EQ(pts.Items[1].X, 192);
  EXPECT_EQ(pts.Items[1].Y, 86);
  EXPECT_EQ(pts.Items[1].Z, 20);
  EXPECT_EQ(pts.Items[1000].X, 430);
  EXPECT_EQ(pts.Items[1000].Y, 194);
  EXPECT_EQ(pts.Items[1000].Z, 238);

  test::TRecordingProgress progress;
  ASSERT_TRUE(test::RunDefault(t, &progress));
  EXPECT_EQ(t.GridCols(), 10);
  EXPECT_EQ(t.GridRows(), 6);
  EXPECT_EQ(t.EdgeCapacity(), 3300);
  EXPECT_EQ(t.DuplicateCount(), 4);
  EXPECT_EQ(t.OnEdgeCount(), 0);
  // A point dropped as a duplicate has Num 0, while a kept one has its own index there. Of points
  // at one place the last added stays, which is why the dropped numbers are the lower ones.
  for (int i : {164, 591, 757, 847}) EXPECT_EQ(pts.Items[static_cast<size_t>(i)].Num, 0) << i;
  for (int i : {897, 861, 871, 856}) EXPECT_EQ(pts.Items[static_cast<size_t>(i)].Num, i) << i;

  // The totals can be checked by hand: 996 usable points with 28 on the hull give 3 * 996 - 3 - 28
  // = 2957 edges and 2 * 996 - 2 - 28 = 1962 triangles. The outcomes add up to the same count:
  // 1962 + 967 + 28 = 2957.
  EXPECT_EQ(t.EdgeCount(), 2957);
  const TOutcomes o = CountOutcomes(t);
  EXPECT_EQ(o.Apex, 1962);
  EXPECT_EQ(o.Reverse, 967);
  EXPECT_EQ(o.NoCandidate, 28);
  EXPECT_EQ(o.Refused, 0);
  EXPECT_EQ(o.Open, 0);

  ASSERT_GE(progress.Positions.size(), 4u);
  EXPECT_EQ(progress.Positions[0], 3);
  EXPECT_EQ(progress.Positions[1], 6);
  EXPECT_EQ(progress.Positions[2], 10);
  EXPECT_EQ(progress.Positions[3], 13);
  // Each checkpoint sets minimum, maximum and position once and asks about stopping once, so the
  // four tallies must agree. A run that was stopped would break this, since its last query is
  // followed by no position.
  EXPECT_EQ(progress.Mins.size(), progress.Positions.size());
  EXPECT_EQ(progress.Maxes.size(), progress.Positions.size());
  EXPECT_EQ(static_cast<size_t>(progress.StopQueries), progress.Positions.size());
  for (int32_t m : progress.Mins) EXPECT_EQ(m, 0);
  for (int32_t m : progress.Maxes) EXPECT_EQ(m, 100);
  ExpectValid(t);
}

TEST(Driver, SecondRunAddsNothing) {
  TTriangle t;
  test::LoadDemoCloud(t);
  ASSERT_TRUE(test::RunDefault(t));
  std::vector<TTriFace> before;
  t.GetTriangles(before);
  // No edges are cleared in between, so this run starts from a finished triangulation and must
  // leave it as it was.
  ASSERT_TRUE(test::RunDefault(t));
  EXPECT_EQ(t.EdgeCount(), 2957);
  std::vector<TTriFace> after;
  t.GetTriangles(after);
  EXPECT_EQ(after.size(), before.size());
  // Every point that ends an edge lies on it and is now excluded.
  int usable = 0;
  for (int32_t i = 1; i <= t.GetPoints().Count; ++i)
    usable += t.GetPoints().Items[static_cast<size_t>(i)].Num > 0;
  EXPECT_EQ(usable, 0);
  // 996 is the 1000 points less the four duplicates, which already had Num 0 and are not counted
  // again.
  EXPECT_EQ(t.OnEdgeCount(), 996);
}

TEST(Driver, StopAtTheFirstCheckpointKeepsTheEdges) {
  TTriangle t;
  test::LoadDemoCloud(t);
  test::TRecordingProgress progress;
  progress.Stop = true;
  EXPECT_FALSE(test::RunDefault(t, &progress));
  // The reporter is asked about stopping before the position is set, so a stop at the first
  // checkpoint leaves no position behind.
  EXPECT_TRUE(progress.Positions.empty());
  EXPECT_EQ(progress.StopQueries, 1);
  EXPECT_GE(t.EdgeCount(), 100);
  EXPECT_LT(t.EdgeCount(), 2957);
  // The first checkpoint comes at edge 100, and the cursor may have moved on by one at most.
  EXPECT_LE(t.CurrentEdge(), 101);
}

// Four points allow at most 3 * 4 - 6 = 6 edges, so the run ends before the first checkpoint. Stop
// is set, yet the run succeeds because nobody asks for it.
TEST(Driver, FewerThanHundredEdgesNeverAskTheReporter) {
  TTriangle t;
  test::LoadPoints(t, {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, 1, 0}});
  test::TRecordingProgress progress;
  progress.Stop = true;
  EXPECT_TRUE(test::RunDefault(t, &progress));
  EXPECT_EQ(progress.StopQueries, 0);
}

TEST(Driver, MessagePumpRunsAtCheckpointsAndCellSearches) {
  TTriangle plain;
  test::LoadDemoCloud(plain);
  ASSERT_TRUE(test::RunDefault(plain));
  TTriangle pumped;
  test::LoadDemoCloud(pumped);
  int calls = 0;
  // The pump must not influence the result, so the pumped run is compared with the plain one edge
  // by edge, creation order included. In the bound below, 29 is the number of full hundreds in
  // 2957 edges.
  pumped.SetMessagePump([&] { ++calls; });
  ASSERT_TRUE(test::RunDefault(pumped));
  // At least once per triangle made and once per checkpoint.
  EXPECT_GT(calls, 1962 + 29);
  ASSERT_EQ(pumped.EdgeCount(), plain.EdgeCount());
  for (int32_t e = 1; e <= plain.EdgeCount(); ++e) {
    EXPECT_EQ(pumped.Edge(e).FromPoint, plain.Edge(e).FromPoint);
    EXPECT_EQ(pumped.Edge(e).LeftApex, plain.Edge(e).LeftApex);
  }
}

// A and B are the expected ends in order, since the direction of the seed matters. Both are 0 when
// no seed is found.
struct TSeedCase {
  const char* Name;
  std::vector<test::TPoint3> Points;
  bool Found;
  int32_t A;
  int32_t B;
};

class SeedSearch : public ::testing::TestWithParam<TSeedCase> {};

TEST_P(SeedSearch, FirstUsablePointAndItsNearestNeighbour) {
  const TSeedCase& c = GetParam();
  TTriangle t;
  test::LoadPoints(t, c.Points);
  // Starting from -1 shows that a failed search writes zeros to both outputs instead of leaving
  // them alone.
  int32_t a = -1, b = -1;
  EXPECT_EQ(t.FindSeedEdge(a, b), c.Found);
  EXPECT_EQ(a, c.A);
  EXPECT_EQ(b, c.B);
}

// The seed is turned so that the deciding third point lies on its left. In RightTurn, 1->3 is (0,
// 5) and point 2 is at (10, 0): the cross product 0 * 0 - 5 * 10 = -50 means right, so the seed
// becomes 3->1. In LeftTurn it is +50 and 1->2 stays. On a line it is 0, and the seed is reversed
// too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeedSearch,
    ::testing::Values(
        // Nearest is 3 (25 against 100); point 2 lies right of 1->3.
        TSeedCase{"RightTurn", {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}}, true, 3, 1},
        TSeedCase{"LeftTurn", {{0, 0, 0}, {0, 5, 0}, {-10, 0, 0}}, true, 1, 2},
        TSeedCase{"EqualDistanceLowerNumberWins",
                  {{0, 0, 0}, {0, 9, 0}, {3, 0, 0}, {0, 3, 0}},
                  true,
                  1,
                  3},
        TSeedCase{
            "SamePlaceIsNeverNearest", {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, true, 1, 3},
        TSeedCase{"CollinearRunsBack", {{0, 0, 0}, {2, 1, 0}, {4, 2, 0}}, true, 2, 1},
        // Both squared distances round to 1: point 4's is exactly 1, point
        // 3's 1 + 2^-60; point 2, farther and seen first, leaves the window.
        TSeedCase{"RoundedTieDecidedExactly",
                  {{0, 0, 0}, {4, 0, 0}, {1, 0x1p-30, 0}, {1, 0, 0}, {0, 5, 0}},
                  true,
                  1,
                  4},
        TSeedCase{"TwoPoints", {{0, 0, 0}, {1, 1, 0}}, false, 0, 0},
        TSeedCase{"AllAtOnePlace", {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, false, 0, 0}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct TDegenerateCase {
  const char* Name;
  std::vector<test::TPoint3> Points;
  bool Result;
  int32_t Edges;  // -1: any
  TRunStatus Status;
};

class DegenerateInput : public ::testing::TestWithParam<TDegenerateCase> {};

TEST_P(DegenerateInput, ClearResultAndSoundEdges) {
  const TDegenerateCase& c = GetParam();
  TTriangle t;
  test::LoadPoints(t, c.Points);
  EXPECT_EQ(test::RunDefault(t), c.Result);
  EXPECT_EQ(t.LastRunStatus(), c.Status) << RunStatusText(t.LastRunStatus());
  if (c.Edges >= 0) {
    EXPECT_EQ(t.EdgeCount(), c.Edges);
  }
  // Cases with Edges at -1 come through here as well: their edge count is left open, but the
  // triangulation must still pass the checker. A lone seed edge has no triangles and is tested
  // separately below.
  if (c.Result && c.Edges != 1) ExpectValid(t);
  if (c.Edges == 1) {
    // All collinear: the seed is the answer, with no triangle.
    std::vector<TTriFace> faces;
    t.GetTriangles(faces);
    EXPECT_TRUE(faces.empty());
  }
}

// Each coordinate is a product from the origin, not a running sum, so rounding does not build up.
// Steps of 2 and 1 stay exact up to (98, 49), while multiples of 0.37 are rounded one by one.
std::vector<test::TPoint3> Line(int n, double dx, double dy) {
  std::vector<test::TPoint3> p;
  for (int i = 0; i < n; ++i) p.push_back({i * dx, i * dy, 0});
  return p;
}

// The extent is judged before the number of points: one point reports kExtentTooSmall, while two
// points that span a box report kTooFewPoints. Axis-parallel lines fail because one side of their
// box is zero, but a slanted line has a real box and yields its seed edge. ThinBox shows that a
// height of 1e-6 is still enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateInput,
    ::testing::Values(
        TDegenerateCase{"NoPoints", {}, false, 0, TRunStatus::kNoPoints},
        TDegenerateCase{"OnePoint", {{1, 2, 0}}, false, 0, TRunStatus::kExtentTooSmall},
        TDegenerateCase{"TwoPoints", {{1, 2, 0}, {3, 5, 0}}, false, 0, TRunStatus::kTooFewPoints},
        TDegenerateCase{"Triangle", {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}}, true, 3, TRunStatus::kDone},
        TDegenerateCase{
            "ThreeOnASlantedLine", {{0, 0, 0}, {2, 1, 0}, {4, 2, 0}}, true, 1, TRunStatus::kDone},
        TDegenerateCase{"SlantedLine", Line(50, 2, 1), true, 1, TRunStatus::kDone},
        // Rounding puts these just off one line: a fan of slivers.
        TDegenerateCase{"NearlyCollinear", Line(50, 1, 0.37), true, -1, TRunStatus::kDone},
        TDegenerateCase{"HorizontalLine", Line(50, 1, 0), false, 0, TRunStatus::kExtentTooSmall},
        TDegenerateCase{"VerticalLine", Line(50, 0, 1), false, 0, TRunStatus::kExtentTooSmall},
        TDegenerateCase{"AllAtOnePlace",
                        {{3, 3, 0}, {3, 3, 0}, {3, 3, 0}, {3, 3, 0}},
                        false,
                        0,
                        TRunStatus::kExtentTooSmall},
        TDegenerateCase{"NaNCoordinate",
                        {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {kNaN, 1, 0}},
                        false,
                        0,
                        TRunStatus::kNonFiniteCoordinates},
        // Points after a NaN must not start the box anew without those before.
        TDegenerateCase{"NaNCoordinateBeforeOthers",
                        {{-5, 0, 0}, {kNaN, 1, 0}, {0, 0, 0}, {4, 0, 0}, {1, 3, 0}},
                        false,
                        0,
                        TRunStatus::kNonFiniteCoordinates},
        TDegenerateCase{"InfiniteCoordinate",
                        {{0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {2, -kInf, 0}},
                        false,
                        0,
                        TRunStatus::kNonFiniteCoordinates},
        TDegenerateCase{"HugeMagnitude",
                        {{-1e15, -1e15, 0}, {1e15, -1e15, 0}, {0, 1e15, 0}, {1, 2, 0}},
                        true,
                        -1,
                        TRunStatus::kDone},
        TDegenerateCase{
            "ThinBox",
            {{0, 0, 0}, {1e6, 1e-6, 0}, {5e5, 0, 0}, {2.5e5, 1e-6, 0}, {7.5e5, 5e-7, 0}},
            true,
            -1,
            TRunStatus::kDone}),
    [](const auto& case_info) { return std::string(case_info.param.Name); });

// The reasons a run gives beyond its input: none yet, parameters it cannot
// use, a stop asked for by the progress reporter.
TEST(Driver, RunStatusSaysWhy) {
  TTriangle t;
  EXPECT_EQ(t.LastRunStatus(), TRunStatus::kNotRun);
  test::LoadDemoCloud(t);
  // Set directly, because RunDefault would put usable parameters back before running. The bad
  // value shows up in the status of the run.
  static_cast<void>(t.SetParams(0, 1, false, true, true));
  int32_t crossings = 0;
  EXPECT_FALSE(t.Triangulate(crossings, nullptr));
  EXPECT_EQ(t.LastRunStatus(), TRunStatus::kBadParameters);
  test::TRecordingProgress stop;
  stop.Stop = true;
  EXPECT_FALSE(test::RunDefault(t, &stop));
  EXPECT_EQ(t.LastRunStatus(), TRunStatus::kStopped);
  // The same object goes on from the edges the stopped run kept, and the new status replaces
  // kStopped.
  EXPECT_TRUE(test::RunDefault(t));
  EXPECT_EQ(t.LastRunStatus(), TRunStatus::kDone);
}

TEST(Driver, FailedGridBuildKeepsTheEarlierRun) {
  TTriangle t;
  test::LoadDemoCloud(t);
  ASSERT_TRUE(test::RunDefault(t));
  // The NaN point makes the next grid build fail. The run must give up at that stage without
  // touching the stored edges.
  static_cast<void>(t.AddPoint(kNaN, 3, 0));
  EXPECT_FALSE(test::RunDefault(t));
  EXPECT_EQ(t.EdgeCount(), 2957);
  // Points cleared, edges kept: no grid, no fault.
  t.ClearPoints();
  EXPECT_FALSE(test::RunDefault(t));
  EXPECT_EQ(t.EdgeCount(), 2957);
}

TEST(Driver, SmallMarginStillWorksEveryEdge) {
  TTriangle t;
  test::LoadDemoCloud(t);
  // RunDefault is not used here because it sets the margin, the second argument, to 1. The 28
  // edges left open match the 28 that DemoCloud closes as having no candidate.
  static_cast<void>(t.SetParams(20, 0, false, true, true));
  int32_t crossings = 0;
  ASSERT_TRUE(t.Triangulate(crossings, nullptr));
  const TOutcomes o = CountOutcomes(t);
  // Hull edges stay open with margin 0; every other edge was worked on.
  EXPECT_EQ(o.NoCandidate, 0);
  EXPECT_EQ(o.Open, 28);
  ExpectValid(t);
}

TEST(Driver, SeedRightSideGetsItsTriangle) {
  TTriangle t;
  test::LoadPoints(t, test::ReadFixture("rhombus4.xyz"));
  // ReadFixture returns an empty list for a file it cannot read, so this also catches a missing
  // fixture.
  ASSERT_EQ(t.GetPoints().Count, 4);
  ASSERT_TRUE(test::RunDefault(t));
  EXPECT_EQ(t.SeedEdge(), 1);
  // Other edges get their right apex from the triangle that creates them. The seed comes from no
  // triangle, so its right side has to be filled separately.
  EXPECT_GT(t.SeedRightApex(), 0);
  std::vector<TTriFace> faces;
  t.GetTriangles(faces);
  EXPECT_EQ(faces.size(), 2u);
  ExpectValid(t);
}

TEST(Driver, BoundaryPassDropsEdgesOutsideIt) {
  TTriangle t;
  test::LoadDemoCloud(t);
  const T3Double square[4] = {{0, 0, 0}, {250, 0, 0}, {250, 300, 0}, {0, 300, 0}};
  // A ring entry is the number of vertices in that ring, and the entries must add up to the vertex
  // count passed. With zero rings the sum is 0 against 4, so the call is refused, as is a negative
  // size.
  const int32_t ring[1] = {4};
  EXPECT_FALSE(t.SetBoundary(square, 4, ring, 0));  // sizes do not add up
  const int32_t badRing[1] = {-4};
  EXPECT_FALSE(t.SetBoundary(square, 4, badRing, 1));
  ASSERT_TRUE(t.SetBoundary(square, 4, ring, 1));
  ASSERT_TRUE(test::RunDefault(t));
  EXPECT_TRUE(t.EdgesClipped());
  // Dropped edges keep their slots, so the count and the numbering of the remaining edges do not
  // change.
  EXPECT_EQ(t.EdgeCount(), 2957);
  // Whole triangles are kept, those whose centroid lies inside, and just
  // the edges they use.
  std::vector<TTriFace> faces;
  t.GetTriangles(faces);
  std::set<std::pair<int32_t, int32_t>> sides;
  for (const TTriFace& f : faces) {
    const auto& p = t.GetPoints().Items;
    // The centroid's X is a third of this sum, so a sum below 750 means a centroid left of X =
    // 250.
    EXPECT_LT(p[static_cast<size_t>(f.A)].X + p[static_cast<size_t>(f.B)].X +
                  p[static_cast<size_t>(f.C)].X,
              750);
    for (const auto& [u, v] : {std::pair{f.A, f.B}, std::pair{f.B, f.C}, std::pair{f.C, f.A}}) {
      // Ordering the ends makes the pair undirected, so a side shared by two triangles enters the
      // set once.
      sides.insert({std::min(u, v), std::max(u, v)});
    }
  }
  int live = 0;
  for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
    const TTriEdge& edge = t.Edge(e);
    // FromPoint 0 marks an edge the boundary pass dropped.
    if (edge.FromPoint == 0) continue;
    ++live;
    EXPECT_EQ(sides.count(
                  {std::min(edge.FromPoint, edge.ToPoint), std::max(edge.FromPoint, edge.ToPoint)}),
              1u);
  }
  // Every live edge was found among the triangle sides, and the store holds a pair once, so equal
  // counts mean that no side lacks its edge.
  EXPECT_EQ(static_cast<size_t>(live), sides.size());
  EXPECT_GT(live, 1000);
  EXPECT_LT(live, 2957);

  TTriangle u;
  test::LoadDemoCloud(u);
  const T3Double triangle[3] = {{0, 0, 0}, {250, 0, 0}, {0, 300, 0}};
  const int32_t three[1] = {3};
  // A three-vertex ring is accepted as a boundary and the run succeeds, but neither the run nor a
  // direct call clips anything.
  ASSERT_TRUE(u.SetBoundary(triangle, 3, three, 1));
  ASSERT_TRUE(test::RunDefault(u));
  EXPECT_FALSE(u.EdgesClipped());  // fewer than 4 vertices: no pass
  EXPECT_FALSE(u.ClipEdgesToBoundary());
}

}  // namespace
}  // namespace varnel
