// Constrained runs of the triangulator, judged by the constrained checker:
// each fixture (a minimal input that trips one mechanism), the add
// operation's refusals, and seeded random constraint sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "check/constrained_checker.hpp"
#include "engine/triangle.hpp"
#include "formats/constraint_input.hpp"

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

check::TConstrainedReport Check(const TTriangle& t, const formats::TConstraintSet& set,
                                const TRunOptions& o, bool equalHeight) {
  const TTriPointList& pts = t.GetPoints();
  TTriEdgeList edges;
  t.GetEdges(edges);
  std::vector<TTriFace> faces;
  t.GetTriangles(faces);
  std::vector<check::TConstraintSegment> segments;
  for (const auto& [a, b] : formats::ConstraintSegments(set, o.BoundaryAsConstraints)) {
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

TRun RunSet(const formats::TConstraintSet& set, const TRunOptions& o = {}) {
  TTriangle t;
  std::string error;
  EXPECT_TRUE(formats::LoadConstraintSet(set, o.BoundaryAsConstraints, t, error)) << error;
  const bool equal = o.EqualHeight >= 0 ? o.EqualHeight == 1 : set.EqualHeight.value_or(false);
  EXPECT_TRUE(t.SetParams(set.PointsPerCell.value_or(20), 1, equal, true, o.ResolveCrossings));
  TRun run;
  run.Triangulated = t.Triangulate(run.Crossings, nullptr);
  run.Report = Check(t, set, o, equal);
  run.Flat = run.Report.FlatTriangles;
  return run;
}

formats::TConstraintSet Fixture(const std::string& name) {
  formats::TConstraintSet set;
  std::string error;
  const std::string path = std::string(VARNEL_CONSTRAINT_FIXTURES) + "/" + name + ".txt";
  EXPECT_TRUE(formats::ReadConstraintFile(path, set, error)) << error;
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
  for (const char* name :
       {"one_side_segment", "one_side_square", "equal_height_encloses_own",
        "equal_height_encloses_free", "refused_leaves_hole", "relink_end_cell", "point_on_diagonal",
        "boundary_square_hole", "contour_valley", "equal_height_flat_over_other",
        "point_on_short_segment", "widened_apex_circle"}) {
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
  EXPECT_EQ(crossings, nullptr);  // resolved, not reported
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

// How a run may take its shortcuts: none (every step searched), the mesh in
// slabs on threads (the Delaunay mesh alone answers), or one mesh of all
// the points (from which the constrained mesh is made).
enum class TShortcuts { kNone, kSlabs, kOneMesh };

// Every edge record of a run of Set with those shortcuts.
std::vector<int32_t> Records(const formats::TConstraintSet& set, bool equal,
                             TShortcuts shortcuts) {
  TTriangle t;
  std::string error;
  EXPECT_TRUE(formats::LoadConstraintSet(set, true, t, error)) << error;
  EXPECT_TRUE(t.SetParams(set.PointsPerCell.value_or(20), 1, equal, true, true));
  const bool on = shortcuts != TShortcuts::kNone;
  t.SetMeshApexes(on);
  t.SetNarrowSearch(on);
  t.SetMeshSlabs(shortcuts == TShortcuts::kSlabs ? 3 : 0);
  t.SetThreads(on ? 0 : 1);
  int32_t crossings = 0;
  EXPECT_TRUE(t.Triangulate(crossings, nullptr));
  std::vector<int32_t> out;
  for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
    const TTriEdge& r = t.Edge(e);
    out.insert(out.end(), {r.FromPoint, r.ToPoint, r.LeftApex, r.RightApex, r.Poly, r.Done});
  }
  return out;
}

// The mesh answers constrained steps too, where the search would take its
// apex: the records must come out the same with the shortcuts on or off,
// in either equal-height mode (random sets below as well).
TEST(ConstrainedRun, RecordsDoNotDependOnTheShortcuts) {
  for (const char* name : {"boundary_square_hole", "contour_valley", "one_side_square"}) {
    for (const bool equal : {false, true}) {
      SCOPED_TRACE(std::string(name) + (equal ? " equal height" : ""));
      const formats::TConstraintSet set = Fixture(name);
      const std::vector<int32_t> searched = Records(set, equal, TShortcuts::kNone);
      EXPECT_EQ(Records(set, equal, TShortcuts::kSlabs), searched);
      EXPECT_EQ(Records(set, equal, TShortcuts::kOneMesh), searched);
    }
  }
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

// A free point on a constraint that runs along the grid's last column side:
// with 11 or 22 columns of width 15 / n that side lies one ulp below x = 15,
// while the point at x = 15 is put in the last column, so an edge listed
// only where it crosses a computed cell side was missing from the point's
// cell, and the point stayed, isolated on the constraint.
TEST(ConstrainedRun, PointOnAConstraintAlongTheLastColumnSideGoes) {
  for (const int32_t perCell : {1, 2}) {
    SCOPED_TRACE("points per cell " + std::to_string(perCell));
    formats::TConstraintSet set;
    for (int x = 0; x < 15; ++x) {
      for (int y = 0; y <= 12; ++y) set.FreePoints.push_back({double(x), y * 15.0 / 12, 0});
    }
    set.FreePoints.insert(set.FreePoints.end(), {{15, 0, 0}, {15, 15, 0}, {15, 4, 0}});
    set.Polygons.push_back({{{15, 2}, {15, 6}}, {2}, 1});
    set.PointsPerCell = perCell;
    const TRun run = RunSet(set);
    EXPECT_TRUE(run.Triangulated);
    EXPECT_TRUE(run.Report.Ok()) << Describe(run.Report);
  }
}

// Two polylines crossing at (5, 5): resolved, both are split there; only
// reported, the run stops before loading anything.
formats::TConstraintSet CrossingPair() {
  formats::TConstraintSet set;
  set.Polygons.push_back({{{0, 0}, {10, 10}}, {2}, 1});
  set.Polygons.push_back({{{0, 10}, {10, 0}}, {2}, 2});
  set.FreePoints = {{5, -3, 0}, {13, 5, 0}, {5, 13, 0}, {-3, 5, 0}};
  return set;
}

TEST(ConstrainedRun, CrossingsAreResolvedOrReported) {
  {
    TTriangle t;
    std::string error;
    ASSERT_TRUE(formats::LoadConstraintSet(CrossingPair(), true, t, error));
    int32_t crossings = -1;
    ASSERT_TRUE(t.Triangulate(crossings, nullptr));
    EXPECT_EQ(crossings, 0);
    ASSERT_EQ(t.ConstraintCrossings().Count(), 1);
    EXPECT_EQ(t.LoadedConstraintSegments().size(), 4u);  // each split in two
    std::vector<check::TConstraintSegment> split;
    for (const auto& s : t.LoadedConstraintSegments()) split.push_back({s.A, s.B});
    const TTriPointList& pts = t.GetPoints();
    TTriEdgeList edges;
    t.GetEdges(edges);
    std::vector<TTriFace> faces;
    t.GetTriangles(faces);
    check::TConstrainedInput in;
    in.Points = std::span<const TTriPoint>(pts.Items.data() + 1, static_cast<size_t>(pts.Count));
    in.Edges = std::span<const TTriEdge>(edges.Items + 1, static_cast<size_t>(edges.Count));
    in.Faces = faces;
    in.Constraints = split;
    const check::TConstrainedReport r = check::CheckConstrained(in);
    EXPECT_TRUE(r.Ok()) << Describe(r);
  }
  {
    TTriangle t;
    std::string error;
    ASSERT_TRUE(formats::LoadConstraintSet(CrossingPair(), true, t, error));
    ASSERT_TRUE(t.SetParams(20, 1, false, true, false));
    int32_t crossings = -1;
    EXPECT_FALSE(t.Triangulate(crossings, nullptr));
    EXPECT_EQ(crossings, 1);
    EXPECT_EQ(t.GetPoints().Count, 4);  // the free points only
    EXPECT_EQ(t.EdgeCount(), 0);
    EXPECT_EQ(t.ConstraintPolygonCount(), 2);  // kept for the caller
  }
}

// Two open polylines joined end to end at both ends (no crossing): their
// shared vertices are stored twice and merged by the grid build, whose
// re-link must find every edge of the point that goes, also where the
// vertex lies one ulp left of a cell side (the relink fixture's ring).
TEST(ConstrainedRun, CoincidentConstraintPointsKeepTheirEdges) {
  formats::TConstraintSet ring = Fixture("relink_end_cell");
  ASSERT_EQ(ring.Polygons.size(), 1u);
  const std::vector<TPointXY> v = ring.Polygons[0].Points;  // closed: v[3] == v[0]
  formats::TConstraintSet set;
  set.FreePoints = ring.FreePoints;
  set.Polygons.push_back({{v[0], v[1], v[2]}, {3}, 5});
  set.Polygons.push_back({{v[2], v[3]}, {2}, 5});
  const TRun run = RunSet(set);
  EXPECT_TRUE(run.Triangulated);
  EXPECT_TRUE(run.Report.Ok()) << Describe(run.Report);
}

// Seeded random constraint sets of several kinds, each run with the
// equal-height mode off and on and judged by the checker against the
// segments the pre-pass loaded (as split at crossings).
enum class TKind { kWavyLines, kContourRings, kCrossingLines, kBoundaryHole, kCellBorders, kFlat };

formats::TConstraintSet RandomSet(TKind kind, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  formats::TConstraintSet set;
  const auto freePoints = [&](int n, double lo, double hi) {
    for (int i = 0; i < n; ++i) {
      set.FreePoints.push_back(
          {lo + (hi - lo) * unit(rng), lo + (hi - lo) * unit(rng), 100 * unit(rng)});
    }
  };
  switch (kind) {
    case TKind::kWavyLines:
      for (int line = 0; line < 5; ++line) {
        formats::TConstraintPolygon p;
        p.Height = 10.0 * line;
        const double phase = 6.3 * unit(rng);
        for (double x = 0; x <= 100; x += 2 + 3 * unit(rng)) {
          p.Points.push_back({x, 15 + 18 * line + 6 * std::sin(0.11 * x + phase)});
        }
        p.RingSizes = {static_cast<int32_t>(p.Points.size())};
        set.Polygons.push_back(p);
      }
      freePoints(150, 0, 100);
      break;
    case TKind::kContourRings:
      // Closed rings of a hill: heights grow inwards.
      for (int ring = 1; ring <= 4; ++ring) {
        formats::TConstraintPolygon p;
        p.Height = 10.0 * (5 - ring);
        const int n = 20 + 4 * ring;
        for (int k = 0; k < n; ++k) {
          const double a = 2 * M_PI * k / n;
          const double r = 10.0 * ring * (1 + 0.08 * std::sin(3 * a + seed));
          p.Points.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
        }
        p.Points.push_back(p.Points.front());
        p.RingSizes = {static_cast<int32_t>(p.Points.size())};
        set.Polygons.push_back(p);
      }
      freePoints(120, 0, 100);
      break;
    case TKind::kCrossingLines:
      for (int line = 0; line < 6; ++line) {
        formats::TConstraintPolygon p;
        p.Height = std::floor(5 * unit(rng));
        TPointXY at{100 * unit(rng), 100 * unit(rng)};
        for (int k = 0; k < 6; ++k) {
          p.Points.push_back(at);
          at = {std::clamp(at.X + 40 * (unit(rng) - 0.5), 0.0, 100.0),
                std::clamp(at.Y + 40 * (unit(rng) - 0.5), 0.0, 100.0)};
        }
        p.RingSizes = {6};
        set.Polygons.push_back(p);
      }
      freePoints(100, 0, 100);
      break;
    case TKind::kBoundaryHole:
      set.BoundaryPoints = {{0, 0},   {100, 0}, {100, 100}, {0, 100},
                            {30, 30}, {30, 70}, {70, 70},   {70, 30}};
      set.BoundaryRings = {4, 4};
      freePoints(250, -10, 110);
      break;
    case TKind::kCellBorders:
      // Lattice points and constraints along lattice lines: points on
      // constraints, segments along cell sides.
      for (int x = 0; x <= 20; ++x) {
        for (int y = 0; y <= 20; ++y) set.FreePoints.push_back({x * 5.0, y * 5.0, unit(rng)});
      }
      for (int line = 1; line < 4; ++line) {
        const double c = 25.0 * line;
        set.Polygons.push_back({{{c, 0}, {c, 100}}, {2}, 1.0 * line});
        set.Polygons.push_back({{{0, c}, {100, c}}, {2}, 2.0 * line});
      }
      set.PointsPerCell = 4;
      break;
    case TKind::kFlat:
      for (int line = 0; line < 4; ++line) {
        formats::TConstraintPolygon p;
        p.Height = 5;
        for (double x = 0; x <= 100; x += 5 + 5 * unit(rng)) {
          p.Points.push_back({x, 20.0 + 20 * line + 5 * unit(rng)});
        }
        p.RingSizes = {static_cast<int32_t>(p.Points.size())};
        set.Polygons.push_back(p);
      }
      freePoints(80, 0, 100);
      for (formats::TInputPoint& f : set.FreePoints) f.Z = 5;
      break;
  }
  return set;
}

TEST(ConstrainedRun, RandomSetsPassTheChecker) {
  for (const TKind kind : {TKind::kWavyLines, TKind::kContourRings, TKind::kCrossingLines,
                           TKind::kBoundaryHole, TKind::kCellBorders, TKind::kFlat}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      for (const int mode : {0, 1}) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + " seed " +
                     std::to_string(seed) + " mode " + std::to_string(mode));
        const formats::TConstraintSet set = RandomSet(kind, seed);
        TTriangle t;
        std::string error;
        ASSERT_TRUE(formats::LoadConstraintSet(set, true, t, error)) << error;
        ASSERT_TRUE(t.SetParams(set.PointsPerCell.value_or(20), 1, mode == 1, true, true));
        int32_t crossings = 0;
        ASSERT_TRUE(t.Triangulate(crossings, nullptr));
        const TTriPointList& pts = t.GetPoints();
        TTriEdgeList edges;
        t.GetEdges(edges);
        std::vector<TTriFace> faces;
        t.GetTriangles(faces);
        std::vector<check::TConstraintSegment> split;
        for (const auto& s : t.LoadedConstraintSegments()) split.push_back({s.A, s.B});
        check::TConstrainedInput in;
        in.Points =
            std::span<const TTriPoint>(pts.Items.data() + 1, static_cast<size_t>(pts.Count));
        in.Edges = std::span<const TTriEdge>(edges.Items + 1, static_cast<size_t>(edges.Count));
        in.Faces = faces;
        in.Constraints = split;
        in.BoundaryPoints = set.BoundaryPoints;
        in.BoundaryRings = set.BoundaryRings;
        in.EqualHeightMode = mode == 1;
        const check::TConstrainedReport r = check::CheckConstrained(in);
        EXPECT_TRUE(r.Ok()) << Describe(r);
        EXPECT_GT(r.Triangles, 50);
      }
    }
  }
}

// Set with every y scaled by 2^-40: a box far longer than high, where the
// cells are far wider than the last place on each axis but not than that of
// the larger coordinates.
formats::TConstraintSet Squashed(formats::TConstraintSet set) {
  const auto squash = [](double& y) { y = std::ldexp(y, -40); };
  for (formats::TConstraintPolygon& p : set.Polygons) {
    for (TPointXY& v : p.Points) squash(v.Y);
  }
  for (auto& f : set.FreePoints) squash(f.Y);
  for (TPointXY& b : set.BoundaryPoints) squash(b.Y);
  return set;
}

TEST(ConstrainedRun, RandomSetRecordsDoNotDependOnTheShortcuts) {
  for (const TKind kind : {TKind::kWavyLines, TKind::kContourRings, TKind::kCrossingLines,
                           TKind::kBoundaryHole, TKind::kCellBorders, TKind::kFlat}) {
    for (const uint32_t seed : {5u, 6u, 7u, 8u, 9u, 10u}) {
      for (const bool equal : {false, true}) {
        for (const bool thin : {false, true}) {
          if (thin && seed != 5) continue;
          SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + " seed " +
                       std::to_string(seed) + (equal ? " equal" : "") + (thin ? " squashed" : ""));
          const formats::TConstraintSet set =
              thin ? Squashed(RandomSet(kind, seed)) : RandomSet(kind, seed);
          const std::vector<int32_t> searched = Records(set, equal, TShortcuts::kNone);
          EXPECT_EQ(Records(set, equal, TShortcuts::kSlabs), searched);
          EXPECT_EQ(Records(set, equal, TShortcuts::kOneMesh), searched);
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnel
