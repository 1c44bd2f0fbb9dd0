// The constrained checker's verdicts on small hand-made triangulations, each
// sound one next to a broken twin, so that every count is seen to move.

#include "check/constrained_checker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/exact_sum.hpp"

namespace varnel::check {
namespace {

struct TMesh {
  std::vector<TTriPoint> Points;
  std::vector<TTriEdge> Edges;
  std::vector<TTriFace> Faces;
  std::vector<TConstraintSegment> Constraints;
  std::vector<TPointXY> Boundary;
  std::vector<int32_t> Rings;
  bool EqualHeight = false;
  bool BoundaryConstrained = true;

  int32_t Point(double x, double y, double z = 0, int32_t num = -1) {
    const auto n = static_cast<int32_t>(Points.size()) + 1;
    Points.push_back({.X = x, .Y = y, .Z = z, .Num = num < 0 ? n : num});
    return n;
  }
  void Edge(int32_t a, int32_t b) {
    const bool known = std::any_of(Edges.begin(), Edges.end(), [&](const TTriEdge& e) {
      return (e.FromPoint == a && e.ToPoint == b) || (e.FromPoint == b && e.ToPoint == a);
    });
    if (!known) Edges.push_back({.FromPoint = a, .ToPoint = b});
  }
  void Face(int32_t a, int32_t b, int32_t c) {
    Faces.push_back({a, b, c});
    Edge(a, b);
    Edge(b, c);
    Edge(c, a);
  }
  void Constraint(double x1, double y1, double x2, double y2) {
    Constraints.push_back({{x1, y1}, {x2, y2}});
  }
  void Ring(std::vector<TPointXY> ring) {
    Rings.push_back(static_cast<int32_t>(ring.size()));
    Boundary.insert(Boundary.end(), ring.begin(), ring.end());
  }
  [[nodiscard]] TConstrainedReport Check() const {
    TConstrainedInput in;
    in.Points = Points;
    in.Edges = Edges;
    in.Faces = Faces;
    in.Constraints = Constraints;
    in.BoundaryPoints = Boundary;
    in.BoundaryRings = Rings;
    in.BoundaryIsConstrained = BoundaryConstrained;
    in.EqualHeightMode = EqualHeight;
    return CheckConstrained(in);
  }
};

// Every count of the report that is not listed must be 0 (informational
// ones excepted).
void ExpectOnly(const TConstrainedReport& r,
                const std::vector<std::pair<std::string, int64_t>>& want) {
  for (const auto& [name, value] : r.Counts()) {
    if (name == "check_usable_points" || name == "check_triangles" ||
        name == "check_constraint_segments" || name == "check_flat_triangles") {
      continue;
    }
    int64_t expected = 0;
    for (const auto& [n, v] : want) {
      if (n == name) expected = v;
    }
    EXPECT_EQ(value, expected) << name;
  }
  EXPECT_EQ(r.Ok(), std::all_of(want.begin(), want.end(), [](const auto& w) {
              return w.first == "check_equal_height_departures" || w.second == 0;
            }));
}

// A thin quadrilateral: the triangles A B C and B A D share A-B, whose circle
// (through A, B, C) holds D. Sound only where A-B is a constraint.
TMesh ThinPair(bool constrained) {
  TMesh m;
  const int32_t a = m.Point(0, 0, 10), b = m.Point(10, 0, 10);
  const int32_t c = m.Point(5, 1, 20), d = m.Point(5, -1, 0);
  m.Face(a, b, c);
  m.Face(b, a, d);
  if (constrained) m.Constraint(0, 0, 10, 0);
  return m;
}

TEST(ConstrainedChecker, ConstraintHidesAPointFromTheCircle) {
  ExpectOnly(ThinPair(true).Check(), {});
  ExpectOnly(ThinPair(false).Check(), {{"check_circle_violations", 1}});
}

TEST(ConstrainedChecker, EqualHeightModeExcusesOnlyTheRuleTriangles) {
  TMesh rule = ThinPair(false);
  rule.EqualHeight = true;
  ExpectOnly(rule.Check(), {{"check_equal_height_departures", 1}});
  // All four corners at one height: no triangle the rule makes, so the
  // failure is a fault in either mode.
  TMesh flat = ThinPair(false);
  flat.EqualHeight = true;
  for (TTriPoint& p : flat.Points) p.Z = 3;
  const TConstrainedReport r = flat.Check();
  ExpectOnly(r, {{"check_circle_violations", 1}});
  EXPECT_EQ(r.FlatTriangles, 2);
}

// Unit square split by one diagonal, constraint along the other or the same.
TEST(ConstrainedChecker, ConstraintMissingOrCrossed) {
  const auto square = [](bool sameDiagonal) {
    TMesh m;
    const int32_t p1 = m.Point(0, 0), p2 = m.Point(10, 0), p3 = m.Point(10, 10),
                  p4 = m.Point(0, 10);
    m.Face(p1, p2, p3);
    m.Face(p1, p3, p4);
    if (sameDiagonal) {
      m.Constraint(10, 10, 0, 0);
    } else {
      m.Constraint(10, 0, 0, 10);
    }
    return m;
  };
  ExpectOnly(square(true).Check(), {});
  ExpectOnly(square(false).Check(),
             {{"check_missing_constraint_edges", 1}, {"check_constraint_crossings", 1}});
}

TEST(ConstrainedChecker, ConstraintSplitAtAPointOnIt) {
  // (5, 0) lies on the constraint from (0, 0) to (10, 0): its two pieces
  // must be edges, the whole segment need not be.
  TMesh m;
  const int32_t a = m.Point(0, 0), b = m.Point(10, 0), mid = m.Point(5, 0), top = m.Point(5, 5);
  m.Face(a, mid, top);
  m.Face(mid, b, top);
  m.Constraint(0, 0, 10, 0);
  ExpectOnly(m.Check(), {});
  // The same outline with the middle point left out of every triangle: the
  // long side runs through it.
  TMesh broken;
  const int32_t a2 = broken.Point(0, 0), b2 = broken.Point(10, 0);
  broken.Point(5, 0);
  const int32_t top2 = broken.Point(5, 5);
  broken.Face(a2, b2, top2);
  broken.Constraint(0, 0, 10, 0);
  ExpectOnly(broken.Check(), {{"check_missing_constraint_edges", 2},
                              {"check_isolated_points", 1},
                              {"check_points_on_edges", 1},
                              {"check_constraint_crossings", 0}});
}

TEST(ConstrainedChecker, ConstraintEndsAndPassingEdges) {
  // A constraint whose end has no point, and one whose end lies inside an
  // edge of the triangulation.
  TMesh m;
  const int32_t a = m.Point(0, 0), b = m.Point(10, 0), c = m.Point(5, 5);
  m.Face(a, b, c);
  m.Constraint(0, 0, 5, 2);  // (5, 2) is no point; the constraint runs into the triangle
  ExpectOnly(m.Check(),
             {{"check_missing_constraint_vertices", 1}, {"check_missing_constraint_edges", 0}});
  TMesh t;
  const int32_t a2 = t.Point(0, 0), b2 = t.Point(10, 0), c2 = t.Point(5, 5), d2 = t.Point(5, -5);
  t.Face(a2, b2, c2);
  t.Face(b2, a2, d2);
  t.Constraint(5, 0, 5, -5);  // starts inside edge (0,0)-(10,0), at no point
  ExpectOnly(t.Check(), {{"check_missing_constraint_vertices", 1},
                         {"check_missing_constraint_edges", 0},
                         {"check_constraint_crossings", 1}});
}

TEST(ConstrainedChecker, CoverageOfTheHull) {
  TMesh m;
  const int32_t p1 = m.Point(0, 0), p2 = m.Point(10, 0), p3 = m.Point(10, 10), p4 = m.Point(0, 10);
  m.Point(7, 3, 0, 0);  // excluded: not usable, takes no part
  m.Face(p1, p2, p3);
  m.Face(p1, p3, p4);
  ExpectOnly(m.Check(), {});
  TMesh hole = m;
  hole.Faces.pop_back();  // its two outer sides stay as edges of no triangle
  ExpectOnly(hole.Check(), {{"check_area_mismatch", 1}, {"check_dangling_edges", 2}});
  TMesh sideless = m;
  sideless.Edges.erase(sideless.Edges.begin());  // (0,0)-(10,0), a side of the first face
  ExpectOnly(sideless.Check(), {{"check_missing_sides", 1}});
  TMesh isolated = m;
  isolated.Points[4].Num = 5;  // now usable, inside a triangle and on no edge
  ExpectOnly(
      isolated.Check(),
      {{"check_isolated_points", 1}, {"check_enclosed_points", 1}, {"check_area_mismatch", 0}});
}

// A square 0..10 with a square hole 4..6, as boundary rings that are also
// constraints, tiled by eight triangles between the rings.
TMesh Frame() {
  TMesh m;
  const int32_t o1 = m.Point(0, 0), o2 = m.Point(10, 0), o3 = m.Point(10, 10), o4 = m.Point(0, 10);
  const int32_t i1 = m.Point(4, 4), i2 = m.Point(6, 4), i3 = m.Point(6, 6), i4 = m.Point(4, 6);
  m.Face(o1, o2, i2);
  m.Face(o1, i2, i1);
  m.Face(o2, o3, i3);
  m.Face(o2, i3, i2);
  m.Face(o3, o4, i4);
  m.Face(o3, i4, i3);
  m.Face(o4, o1, i1);
  m.Face(o4, i1, i4);
  m.Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  m.Ring({{4, 4}, {4, 6}, {6, 6}, {6, 4}});  // a hole, by the even-odd rule
  for (size_t r = 0, start = 0; r < m.Rings.size(); start += static_cast<size_t>(m.Rings[r++])) {
    for (int32_t k = 0; k < m.Rings[r]; ++k) {
      const TPointXY& u = m.Boundary[start + static_cast<size_t>(k)];
      const TPointXY& v = m.Boundary[start + static_cast<size_t>((k + 1) % m.Rings[r])];
      m.Constraint(u.X, u.Y, v.X, v.Y);
    }
  }
  return m;
}

TEST(ConstrainedChecker, KeptRegionOfABoundaryWithAHole) {
  ExpectOnly(Frame().Check(), {});
  TMesh filled = Frame();
  filled.Face(5, 6, 7);  // a triangle inside the hole
  filled.Face(5, 7, 8);
  ExpectOnly(filled.Check(), {{"check_triangles_outside", 2}, {"check_area_mismatch", 1}});
  // A constraint in the hole went with the triangles there: not missing.
  TMesh gone = Frame();
  gone.Point(4.5, 5);
  gone.Point(5.5, 5);
  gone.Constraint(4.5, 5, 5.5, 5);
  ExpectOnly(gone.Check(), {});
  TMesh missing = Frame();
  missing.Faces.erase(missing.Faces.begin());
  ExpectOnly(missing.Check(), {{"check_area_mismatch", 1}, {"check_dangling_edges", 1}});
  // Clipped only: a kept triangle must still lie inside, but the region
  // need not be tiled.
  TMesh clipped = missing;
  clipped.Edges.erase(clipped.Edges.begin());  // the dropped triangle's outer side
  clipped.Constraints.clear();                 // the rings only clip
  clipped.BoundaryConstrained = false;
  ExpectOnly(clipped.Check(), {});
}

TEST(ConstrainedChecker, OverlapsAndInvertedTriangles) {
  TMesh m;
  const int32_t a = m.Point(0, 0), b = m.Point(10, 0), c = m.Point(10, 10), d = m.Point(0, 10);
  m.Face(a, b, c);
  m.Face(a, c, d);
  m.Face(a, b, d);  // overlaps both
  const TConstrainedReport r = m.Check();
  EXPECT_GT(r.Overlaps, 0);
  EXPECT_EQ(r.AreaMismatch, 1);
  EXPECT_FALSE(r.Ok());
  TMesh inverted;
  const int32_t p = inverted.Point(0, 0), q = inverted.Point(10, 0), s = inverted.Point(5, 5);
  inverted.Face(p, s, q);
  const TConstrainedReport ri = inverted.Check();
  EXPECT_EQ(ri.InvertedTriangles, 1);
  EXPECT_EQ(ri.AreaMismatch, 1);
}

TEST(ExactSum, AreasAndCentroidsExactly) {
  // 1e16 + 1 - 1e16 is 1, which doubles lose.
  TExactSum s;
  s.Add(1e16);
  s.Add(1);
  s.Add(-1e16);
  EXPECT_EQ(s.Sign(), 1);
  TExactSum p;
  p.AddProduct(0.1, 0.1);
  p.Add(-(0.1 * 0.1));
  EXPECT_NE(p.Sign(), 0);  // the product's rounding error is kept
  // The centroid of (0,0), (3,0), (0,3) is (1,1): on the line y = x.
  bool exact = true;
  EXPECT_EQ(CentroidSideSign({0, 0}, {2, 2}, {0, 0}, {3, 0}, {0, 3}, exact), 0);
  EXPECT_TRUE(exact);
  const TPointXY square[] = {{0, 0}, {1, 1}, {1, 0.5}};
  const int32_t ring[] = {3};
  // Centroid (2/3, 0.5): inside the ring; (0.1, 0.1) + ... on its side.
  EXPECT_EQ(CentroidInRings(square, ring, 1, {0.5, 0.5}, {1, 0.5}, {0.5, 0.5}, exact), 1);
  EXPECT_EQ(CentroidInRings(square, ring, 1, {5, 5}, {6, 5}, {5, 6}, exact), -1);
  EXPECT_EQ(CentroidInRings(square, ring, 1, {1, 0.5}, {1, 0.5}, {1, 0.5}, exact), 0);
}

}  // namespace
}  // namespace varnel::check
