// Constrained runs of the triangulator, judged by the constrained checker:
// each fixture (a minimal input that trips one mechanism), the add
// operation's refusals, and seeded random constraint sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "check/constrained_checker.hpp"
#include "engine/triangle.hpp"
#include "tools/constraint_input.hpp"

namespace varnel {
namespace {

struct TRunOptions {
  int EqualHeight = -1;  // -1: as the file says
  bool BoundaryAsConstraints = true;
  bool ResolveCrossings = true;
};

struct TRun {
  bool Triangulated = false;
  int32_t Crossings = 0;
  check::TConstrainedReport Report;
  int64_t Flat = 0;
};

check::TConstrainedReport Check(const TTriangle& t, const cli::TConstraintSet& set,
                                const TRunOptions& o, bool equalHeight) {
  const TTriPointList& pts = t.GetPoints();
  TTriEdgeList edges;
  t.GetEdges(edges);
  std::vector<TTriFace> faces;
  t.GetTriangles(faces);
  std::vector<check::TConstraintSegment> segments;
  for (const auto& [a, b] : cli::ConstraintSegments(set, o.BoundaryAsConstraints)) {
    segments.push_back({a, b});
  }
  check::TConstrainedInput in;
  in.Points = std::span<const TTriPoint>(pts.Items.data() + 1, static_cast<size_t>(pts.Count));
  in.Edges = std::span<const TTriEdge>(edges.Items + 1, static_cast<size_t>(edges.Count));
  in.Faces = faces;
  in.Constraints = segments;
  in.BoundaryPoints = set.BoundaryPoints;
  in.BoundaryRings = set.BoundaryRings;
  in.BoundaryIsConstrained = o.BoundaryAsConstraints;
  in.EqualHeightMode = equalHeight;
  return check::CheckConstrained(in);
}

TRun RunSet(const cli::TConstraintSet& set, const TRunOptions& o = {}) {
  TTriangle t;
  std::string error;
  EXPECT_TRUE(cli::LoadConstraintSet(set, o.BoundaryAsConstraints, t, error)) << error;
  const bool equal = o.EqualHeight >= 0 ? o.EqualHeight == 1 : set.EqualHeight.value_or(false);
  EXPECT_TRUE(t.SetParams(set.PointsPerCell.value_or(20), 1, equal, true, o.ResolveCrossings));
  TRun run;
  run.Triangulated = t.Triangulate(run.Crossings, nullptr);
  run.Report = Check(t, set, o, equal);
  run.Flat = run.Report.FlatTriangles;
  return run;
}

cli::TConstraintSet Fixture(const std::string& name) {
  cli::TConstraintSet set;
  std::string error;
  const std::string path = std::string(VARNEL_CONSTRAINT_FIXTURES) + "/" + name + ".txt";
  EXPECT_TRUE(cli::ReadConstraintFile(path, set, error)) << error;
  return set;
}

std::string Describe(const check::TConstrainedReport& r) {
  std::string text;
  for (const auto& [name, value] : r.Counts()) {
    if (value != 0) text += name + "=" + std::to_string(value) + " ";
  }
  return text;
}

TEST(ConstrainedRun, EveryFixtureIsSound) {
  for (const char* name : {"one_side_segment", "one_side_square", "equal_height_encloses_own",
                           "equal_height_encloses_free", "refused_leaves_hole", "relink_end_cell",
                           "point_on_diagonal", "boundary_square_hole", "contour_valley"}) {
    for (const int mode : {-1, 0, 1}) {
      SCOPED_TRACE(std::string(name) + " equal height " + std::to_string(mode));
      const TRun run = RunSet(Fixture(name), {.EqualHeight = mode});
      EXPECT_TRUE(run.Triangulated);
      EXPECT_TRUE(run.Report.Ok()) << Describe(run.Report);
    }
  }
}

TEST(ConstrainedRun, AddConstraintPolygonRefusesBadInput) {
  const std::vector<TPointXY> square = {{0, 0}, {1, 0}, {1, 1}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TCase {
    std::vector<TPointXY> Points;
    std::vector<int32_t> Rings;
    double Height;
  };
  const TCase cases[] = {
      {square, {}, 1},       // no ring
      {square, {2}, 1},      // sizes short of the vertex count
      {square, {4, -1}, 1},  // a negative size
      {square, {3}, nan},    // height not finite
      {square, {3}, inf},
      {{{0, 0}, {nan, 1}}, {2}, 1},  // a coordinate not finite
      {{{0, 0}, {1, inf}}, {2}, 1},
  };
  TTriangle t;
  ASSERT_TRUE(t.AddConstraintPolygon(square, std::vector<int32_t>{3}, 5));
  for (const TCase& c : cases) {
    EXPECT_FALSE(t.AddConstraintPolygon(c.Points, c.Rings, c.Height));
    EXPECT_EQ(t.ConstraintPolygonCount(), 1);
  }
  t.ClearEdges();  // the constraint input goes with the edges
  EXPECT_EQ(t.ConstraintPolygonCount(), 0);
  ASSERT_TRUE(t.AddConstraintPolygon(square, std::vector<int32_t>{3}, 5));
  t.ClearPoints();  // and with the points
  EXPECT_EQ(t.ConstraintPolygonCount(), 0);
}

TEST(ConstrainedRun, PrePassLoadsAlternatingEdgesWithTheHeight) {
  TTriangle t;
  const std::vector<TPointXY> line = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  ASSERT_TRUE(t.AddConstraintPolygon(line, std::vector<int32_t>{4}, 7));
  const TDoubleDoubleCont* crossings = nullptr;
  ASSERT_TRUE(t.PrepareConstraints(crossings));
  ASSERT_NE(crossings, nullptr);
  EXPECT_EQ(crossings->Count(), 0);
  const TTriPointList& pts = t.GetPoints();
  ASSERT_EQ(pts.Count, 4);
  for (int32_t k = 1; k <= 4; ++k) {
    EXPECT_EQ(pts.Items[static_cast<size_t>(k)].Z, 7);
    EXPECT_EQ(pts.Items[static_cast<size_t>(k)].Poly, 1);
  }
  ASSERT_EQ(t.EdgeCount(), 3);
  const std::pair<int32_t, int32_t> want[] = {{2, 1}, {2, 3}, {4, 3}};
  for (int32_t e = 1; e <= 3; ++e) {
    EXPECT_EQ(t.Edge(e).FromPoint, want[e - 1].first);
    EXPECT_EQ(t.Edge(e).ToPoint, want[e - 1].second);
    EXPECT_EQ(t.Edge(e).Poly, 1);
  }
  EXPECT_EQ(t.ConstraintPolygonCount(), 0);  // consumed
  // A closed ring gets its closing edge back to its first point, not a
  // second point there; polygon numbers count on.
  const std::vector<TPointXY> ring = {{5, 5}, {6, 5}, {6, 6}, {5, 5}};
  ASSERT_TRUE(t.AddConstraintPolygon(ring, std::vector<int32_t>{4}, 2));
  ASSERT_TRUE(t.PrepareConstraints(crossings));
  EXPECT_EQ(t.GetPoints().Count, 7);
  EXPECT_EQ(t.EdgeCount(), 6);
  EXPECT_EQ(t.PolyCount(), 2);
  EXPECT_EQ(t.Edge(6).FromPoint, 5);  // the third edge runs back: 7 -> 5 odd
  EXPECT_EQ(t.Edge(6).ToPoint, 7);
  // An empty set: none, nothing added.
  ASSERT_TRUE(t.PrepareConstraints(crossings));
  EXPECT_EQ(crossings, nullptr);
  EXPECT_EQ(t.EdgeCount(), 6);
}

TEST(ConstrainedRun, BoundaryPassKeepsWholeTrianglesOnly) {
  // Clipping alone (the rings are no constraints): every kept triangle lies
  // inside, with all its sides, and no kept edge names a removed side.
  const TRun run = RunSet(Fixture("boundary_square_hole"), {.BoundaryAsConstraints = false});
  EXPECT_TRUE(run.Triangulated);
  EXPECT_TRUE(run.Report.Ok()) << Describe(run.Report);
  EXPECT_GT(run.Report.Triangles, 600);
}

TEST(ConstrainedRun, NothingCrossingLoadsWhenOnlyReporting) {
  const TRun run = RunSet(Fixture("contour_valley"), {.ResolveCrossings = false});
  EXPECT_TRUE(run.Triangulated);
  EXPECT_EQ(run.Crossings, 0);
  EXPECT_TRUE(run.Report.Ok()) << Describe(run.Report);
  EXPECT_EQ(run.Report.Triangles, 1267);
}

TEST(ConstrainedRun, RecordsDoNotDependOnTheShortcuts) {
  const auto records = [](bool shortcuts) {
    TTriangle t;
    std::string error;
    EXPECT_TRUE(cli::LoadConstraintSet(Fixture("boundary_square_hole"), true, t, error));
    t.SetMeshApexes(shortcuts);
    t.SetNarrowSearch(shortcuts);
    t.SetMeshSlabs(shortcuts ? 3 : 0);
    int32_t crossings = 0;
    EXPECT_TRUE(t.Triangulate(crossings, nullptr));
    std::vector<int32_t> out;
    for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
      const TTriEdge& r = t.Edge(e);
      out.insert(out.end(), {r.FromPoint, r.ToPoint, r.LeftApex, r.RightApex, r.Poly});
    }
    return out;
  };
  EXPECT_EQ(records(true), records(false));
}

// The equal-height rule takes apexes from another contour where it can:
// on the valley's six wavy lines it removes more than two thirds of the flat
// triangles, and the checker finds no departure it does not explain.
TEST(ConstrainedRun, FlatTrianglesOnContours) {
  const TRun off = RunSet(Fixture("contour_valley"), {.EqualHeight = 0});
  const TRun on = RunSet(Fixture("contour_valley"), {.EqualHeight = 1});
  EXPECT_EQ(off.Report.Triangles, 1267);
  EXPECT_EQ(off.Flat, 251);
  EXPECT_EQ(off.Report.EqualHeightDepartures, 0);
  EXPECT_EQ(on.Report.Triangles, 1267);
  EXPECT_EQ(on.Flat, 71);
  EXPECT_LE(3 * on.Flat, off.Flat);
  EXPECT_TRUE(on.Report.Ok()) << Describe(on.Report);
  EXPECT_GT(on.Report.EqualHeightDepartures, 0);
}

}  // namespace
}  // namespace varnel
