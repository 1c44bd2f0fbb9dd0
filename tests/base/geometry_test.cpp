/*
 * Checks the plane geometry functions: turn direction, angles, point location in rings and
 * polygons, segment crossing, point classification and distances. Cases sit mostly in tables that
 * pair arguments with an expected code or value, and the label or the input is printed on failure.
 * Results are largely compared exactly, so a change in rounding or in the order of terms can fail
 * a test. Degenerate, NaN and infinite input has a defined answer in many of the tables.
 */
#include "base/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace varnel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Three points that turn left give a positive value: from (0, 0) to (1, 0) to (0, 1) it is 1 * 1 -
// 0 * (-1) = 1. Collinear points give 0 in whatever order they lie on the line.
TEST(CrossProduct, SignGivesTurnDirection) {
  EXPECT_EQ(CrossProduct(0, 0, 1, 0, 0, 1), 1);
  EXPECT_EQ(CrossProduct(0, 0, 0, 1, 1, 0), -1);
  EXPECT_EQ(CrossProduct(0, 0, 1, 1, 2, 2), 0);
  EXPECT_EQ(CrossProduct(3, 3, 1, 1, 2, 2), 0);
}

TEST(CrossProduct, EvaluatedRelativeToTheMiddlePoint) {
  // Nearly collinear points far from the origin: the form relative to the
  // first point rounds to exactly 0 here, the middle-point form does not.
  EXPECT_EQ(CrossProduct(66541.0, 1.7000000000000002, 66543.0, 8.7, 66547.0, 22.699999999999996),
            -3.552713678800501e-15);
}

// Angles are degrees counter-clockwise from the positive x axis, and -1 means there is no
// direction: a zero vector, a NaN, or two infinite components. One infinite component beside a
// finite one still has a direction.
TEST(DirectionAngle, Table) {
  struct Case {
    double dx, dy, angle;
  };
  const Case cases[] = {
      {1, 0, 0},     {0, 1, 90},       {-1, 0, 180}, {0, -1, 270},    {1, -1, 315},  {1, 1, 45},
      {-1, 1, 135},  {-1, -1, 225},    {0, 0, -1},   {-1, -0.0, 180}, {kNaN, 1, -1}, {1, kNaN, -1},
      {kNaN, 0, -1}, {kInf, kInf, -1}, {kInf, 0, 0}, {0, -kInf, 270},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectionAngle(c.dx, c.dy), c.angle) << c.dx << ", " << c.dy;
  }
}

TEST(DirectionAngle, StaysBelow360AndNonNegative) {
  // A tiny negative slope gives e + 360 = 360 in double.
  const double a = DirectionAngle(1, -1e-300);
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 360);
  const double z = DirectionAngle(1, -0.0);
  EXPECT_EQ(z, 0);
  // The equality above also holds for -0.0, so the sign bit needs its own check.
  EXPECT_FALSE(std::signbit(z));
}

// The delta is the shorter signed turn, above -180 and up to 180: from 350 to 10 it is -340 + 360
// = 20. A half turn is +180 both ways. An angle of -1, which DirectionAngle returns for no
// direction, and a non-finite angle also give 180.
TEST(AngleDelta, Table) {
  struct Case {
    double from, to, delta;
  };
  const Case cases[] = {
      {350, 10, 20},   {10, 350, -20},  {0, 180, 180},   {180, 0, 180}, {-1, 45, 180},
      {45, -1, 180},   {0, 90, 90},     {270, 0, 90},    {0, 270, -90}, {30, 30, 0},
      {kNaN, 10, 180}, {10, kNaN, 180}, {kInf, 10, 180},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AngleDelta(c.from, c.to), c.delta) << c.from << " -> " << c.to;
  }
}

// Gives each vertex the same third value, on which no expected result depends. The tests pass
// data() of the returned vector on, so that vector must outlive the calls and any RingSet built
// from it.
std::vector<T3Double> Ring(std::initializer_list<TPointXY> pts) {
  std::vector<T3Double> ring;
  for (const TPointXY& p : pts) ring.push_back({p.X, p.Y, 7});
  return ring;
}

// The result is 1 inside, 0 on the boundary and -1 outside, whichever way the ring runs. The
// points 1e-9 and 1e-12 off an edge must read as outside, which limits any tolerance in the
// boundary test.
TEST(PointInRing, UnitSquareEitherOrientation) {
  const auto ccw = Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const auto cw = Ring({{0, 1}, {1, 1}, {1, 0}, {0, 0}});
  struct Case {
    double x, y;
    int32_t result;
  };
  const Case cases[] = {
      {0.5, 0.5, 1}, {2, 0.5, -1},     {0.5, 0, 0},          {1, 1, 0},
      {0, 0.25, 0},  {-1e-9, 0.5, -1}, {0.5, 1 + 1e-12, -1},
  };
  for (const auto* ring : {&ccw, &cw}) {
    for (const Case& c : cases) {
      EXPECT_EQ(PointInRing(ring->data(), 4, c.x, c.y), c.result) << c.x << ", " << c.y;
    }
  }
}

TEST(PointInRing, MidpointOfSlantedEdgeIsOnTheBoundary) {
  // Summed angles alone read (3, 6.5) as inside and (13.5, 13.5) as outside.
  const auto a = Ring({{2, 13}, {4, 0}, {-7, 11}});
  // This is the exact midpoint of the edge from (2, 13) to (4, 0): (2 + 4) / 2 = 3 and (13 + 0) /
  // 2 = 6.5.
  EXPECT_EQ(PointInRing(a.data(), 3, 3.0, 6.5), 0);
  const auto b = Ring({{8, 15}, {19, 12}, {24, 16}});
  EXPECT_EQ(PointInRing(b.data(), 3, 13.5, 13.5), 0);
  // Points just off that edge keep their side.
  EXPECT_EQ(PointInRing(a.data(), 3, 2.5, 6.5), 1);
  EXPECT_EQ(PointInRing(a.data(), 3, 3.5, 6.5), -1);
}

// A ring that cannot be evaluated counts as outside: no vertices, a negative count, a null
// pointer, or a NaN in the query point or in any vertex.
TEST(PointInRing, DegenerateAndNonFiniteInput) {
  const auto square = Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(PointInRing(square.data(), 0, 0.5, 0.5), -1);
  EXPECT_EQ(PointInRing(square.data(), -3, 0.5, 0.5), -1);
  EXPECT_EQ(PointInRing(nullptr, 4, 0.5, 0.5), -1);
  EXPECT_EQ(PointInRing(square.data(), 4, kNaN, 0.5), -1);
  EXPECT_EQ(PointInRing(square.data(), 4, 0.5, kInf), -1);
  // One vertex: the vertex itself is the boundary, anything else outside.
  EXPECT_EQ(PointInRing(square.data(), 1, 0, 0), 0);
  EXPECT_EQ(PointInRing(square.data(), 1, 0.5, 0.5), -1);
  // A repeated closing vertex is a harmless zero-length edge.
  const auto closed = Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  EXPECT_EQ(PointInRing(closed.data(), 5, 0.5, 0.5), 1);
  EXPECT_EQ(PointInRing(closed.data(), 5, 0, 0), 0);
  const auto broken = Ring({{0, 0}, {kNaN, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(PointInRing(broken.data(), 4, 0.5, 0.5), -1);
}

TEST(PointInPolygon, SquareWithHole) {
  auto points = Ring({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}});
  const int32_t sizes[] = {4, 4};
  // The rings lie back to back in one point array, the outer ring first and then the holes. The
  // last two fields are the point count and the ring count.
  const RingSet polygon{points.data(), sizes, 8, 2};
  struct Case {
    double x, y;
    int32_t result;
  };
  // Inside a hole is outside the polygon, so (2, 2) gives -1, while the hole's own edge is
  // boundary, so (1, 2) gives 0.
  const Case cases[] = {
      {0.5, 0.5, 1}, {2, 2, -1}, {1, 2, 0}, {3, 3, 0}, {5, 5, -1}, {0, 2, 0}, {3.5, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointInPolygon(polygon, c.x, c.y), c.result) << c.x << ", " << c.y;
  }
  // With a ring count of 1 the last four points belong to no ring, so the hole is gone and its
  // centre is inside.
  const RingSet outerOnly{points.data(), sizes, 8, 1};
  EXPECT_EQ(PointInPolygon(outerOnly, 2, 2), 1);
}

// The same triangle as in the ring test is a hole here, so the two points just off its edge swap
// their signs while the midpoint stays 0.
TEST(PointInPolygon, MidpointOfSlantedHoleEdgeIsOnTheBoundary) {
  auto points = Ring({{-10, -10}, {40, -10}, {40, 40}, {-10, 40}, {2, 13}, {4, 0}, {-7, 11}});
  const int32_t sizes[] = {4, 3};
  const RingSet polygon{points.data(), sizes, 7, 2};
  EXPECT_EQ(PointInPolygon(polygon, 3.0, 6.5), 0);
  EXPECT_EQ(PointInPolygon(polygon, 2.5, 6.5), -1);
  EXPECT_EQ(PointInPolygon(polygon, 3.5, 6.5), 1);
}

// The query point (0.5, 0.5) gives 1 for the well-formed set, so -1 shows that the whole set was
// refused. The sizes 4 and -4 add up to 0, which fits the point count, so a check of the sum alone
// would miss them.
TEST(PointInPolygon, RefusesMalformedRingSets) {
  auto points = Ring({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}});
  struct Case {
    const char* what;
    std::vector<int32_t> sizes;
    int32_t pointCount;
    int32_t ringCount;
  };
  const Case cases[] = {
      {"no rings", {4}, 8, 0},
      {"negative ring count", {4}, 8, -1},
      {"negative point count", {4}, -8, 1},
      {"negative ring size", {4, -4}, 8, 2},
      {"sizes past the point count", {4, 5}, 8, 2},
      {"outer ring past the point count", {9}, 8, 1},
  };
  for (const Case& c : cases) {
    const RingSet polygon{points.data(), c.sizes.data(), c.pointCount, c.ringCount};
    EXPECT_EQ(PointInPolygon(polygon, 0.5, 0.5), -1) << c.what;
  }
  const int32_t sizes[] = {4, 4};
  EXPECT_EQ(PointInPolygon(RingSet{nullptr, sizes, 8, 2}, 0.5, 0.5), -1);
  EXPECT_EQ(PointInPolygon(RingSet{points.data(), nullptr, 8, 2}, 0.5, 0.5), -1);
  // A hole of no vertices holds nothing.
  const int32_t withEmptyHole[] = {4, 0};
  EXPECT_EQ(PointInPolygon(RingSet{points.data(), withEmptyHole, 8, 2}, 2, 2), 1);
  EXPECT_EQ(PointInPolygon(RingSet{points.data(), sizes, 8, 2}, kNaN, 2), -1);
}

struct SegmentCase {
  const char* what;
  TPointXY a1, a2, b1, b2;
  bool cross;
  TPointXY p;  // the common point SegmentIntersection delivers
};

// Touching at an end or at an interior point counts as crossing, and so does sharing an end, even
// for identical segments, where the point delivered is A1. Collinear segments that overlap without
// a common end do not cross, nor does a zero-length segment lying on the other.
TEST(Segments, CrossAndIntersectionTable) {
  const SegmentCase cases[] = {
      {"X", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
      {"T at an interior point of A", {0, 0}, {2, 0}, {1, 0}, {1, 3}, true, {1, 0}},
      {"T at an interior point of B", {1, 0}, {1, 3}, {0, 0}, {2, 0}, true, {1, 0}},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, {0, 0}},
      {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {0, 0}},
      {"shared end A2 = B1", {0, 0}, {1, 0}, {1, 0}, {1, 5}, true, {1, 0}},
      {"shared end A1 = B2", {0, 0}, {1, 0}, {5, 5}, {0, 0}, true, {0, 0}},
      {"identical segments", {0, 0}, {1, 0}, {0, 0}, {1, 0}, true, {0, 0}},
      {"reversed identical", {0, 0}, {1, 0}, {1, 0}, {0, 0}, true, {0, 0}},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {0, 0}},
      {"lines cross outside A", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false, {0, 0}},
      {"lines cross outside B", {0, 0}, {4, 0}, {2, 1}, {2, 3}, false, {0, 0}},
      {"zero-length A on B", {1, 0}, {1, 0}, {0, -1}, {2, 1}, false, {0, 0}},
      {"NaN", {kNaN, 0}, {1, 1}, {0, 1}, {1, 0}, false, {0, 0}},
      {"NaN in B", {0, 0}, {1, 1}, {0, kNaN}, {1, 0}, false, {0, 0}},
      {"infinite A", {0, 0}, {kInf, 0}, {1, -1}, {1, 1}, false, {0, 0}},
  };
  for (const SegmentCase& c : cases) {
    EXPECT_EQ(SegmentsCross(c.a1, c.a2, c.b1, c.b2), c.cross) << c.what;
    // The start value differs from every expected point, so a call that finds no crossing must
    // itself write (0, 0).
    TPointXY p{-9, -9};
    EXPECT_EQ(SegmentIntersection(c.a1, c.a2, c.b1, c.b2, p), c.cross) << c.what;
    EXPECT_EQ(p.X, c.p.X) << c.what;
    EXPECT_EQ(p.Y, c.p.Y) << c.what;
  }
}

TEST(Segments, IntersectionPointIsTakenOnB) {
  // Here the point computed along A differs from the one along B in the
  // last bit of both coordinates.
  const TPointXY a1{6.529099274345497, 2.7309973233714935};
  const TPointXY a2{2.2661652924476305, 8.754911714482379};
  const TPointXY b1{1.062659826455249, 5.2236266535892995};
  const TPointXY b2{8.53943007184872, 2.448319779690169};
  TPointXY p;
  ASSERT_TRUE(SegmentIntersection(a1, a2, b1, b2, p));
  EXPECT_EQ(p.X, 6.084202347064802);
  EXPECT_EQ(p.Y, 3.359677245272146);
}

// The codes are 1 left, 2 right, 3 beyond B, 4 behind A, 5 between the ends, 6 at A and 7 at B. A
// is tested before B, which decides the case where both coincide with P. Code 3 also takes what
// cannot be placed, such as NaN or a point off a zero-length segment.
TEST(ClassifyPoint, Table) {
  struct Case {
    const char* what;
    double px, py, ax, ay, bx, by;
    int32_t code;
  };
  const Case cases[] = {
      {"left", 1, 1, 0, 0, 2, 0, 1},
      {"right", 1, -1, 0, 0, 2, 0, 2},
      {"beyond B", 3, 0, 0, 0, 2, 0, 3},
      {"behind A", -1, 0, 0, 0, 2, 0, 4},
      {"far behind A is behind, not beyond", -5, 0, 0, 0, 2, 0, 4},
      {"inside", 1, 0, 0, 0, 2, 0, 5},
      {"A", 0, 0, 0, 0, 2, 0, 6},
      {"B", 2, 0, 0, 0, 2, 0, 7},
      {"vertical, behind A", 0, -1, 0, 0, 0, 2, 4},
      {"slanted inside", 1.5, 0.5, 0, 0, 3, 1, 5},
      {"A = B = P reads as A", 1, 1, 1, 1, 1, 1, 6},
      {"degenerate segment", 2, 1, 1, 1, 1, 1, 3},
      {"NaN point", kNaN, 0, 0, 0, 2, 0, 3},
      {"NaN segment", 1, 0, 0, 0, kNaN, 0, 3},
      {"infinite point on the line", kInf, 0, 0, 0, 2, 0, 3},
      {"infinitely far left", 1, kInf, 0, 0, 2, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyPoint(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.code) << c.what;
  }
}

// The boxes include their edges, so touching at a corner overlaps, and the ends may come in any
// order. A NaN coordinate means no overlap.
TEST(SegmentBoxesOverlap, Table) {
  struct Case {
    const char* what;
    TPointXY a1, a2, b1, b2;
    bool overlap;
  };
  const Case cases[] = {
      {"touch at a corner", {0, 0}, {1, 1}, {1, 1}, {2, 2}, true},
      {"apart in x", {0, 0}, {1, 1}, {1.5, 0}, {2, 1}, false},
      {"apart in y", {0, 0}, {1, 1}, {0, 2}, {1, 3}, false},
      {"reversed ends", {2, 2}, {0, 0}, {1, 3}, {1, -1}, true},
      {"reversed, apart", {1, 1}, {0, 0}, {3, 3}, {2, 2}, false},
      {"contained", {0, 0}, {4, 4}, {1, 2}, {2, 1}, true},
      {"NaN", {kNaN, 0}, {1, 1}, {0, 0}, {1, 1}, false},
  };
  for (const Case& c : cases) {
    // Copies taken before the call show that ordering the ends does not change the caller's
    // points.
    const TPointXY a1 = c.a1;
    const TPointXY a2 = c.a2;
    EXPECT_EQ(SegmentBoxesOverlap(c.a1, c.a2, c.b1, c.b2), c.overlap) << c.what;
    // NaN never equals itself, so the comparison would fail for that case even with untouched
    // points.
    if (!std::isnan(a1.X)) {
      EXPECT_EQ(c.a1.X, a1.X);
      EXPECT_EQ(c.a2.X, a2.X);
    }
  }
}

TEST(Distance, Euclidean) {
  EXPECT_EQ(Distance({0, 0}, {3, 4}), 5);
  EXPECT_EQ(Distance({-1, -1}, {-1, -1}), 0);
}

// Code 0 means the foot of the perpendicular lies on the segment, ends included; 1 means it lies
// past S1 and 2 past S2. Code -1 means no result and sets the distance to 0, as for S1 = S2, so
// the code must be read before the distance. In the overflow case 1e200 squared exceeds the range
// of double.
TEST(PointSegmentDistance, Table) {
  struct Case {
    const char* what;
    TPointXY q, s1, s2;
    int32_t code;
    double dist;
  };
  const Case cases[] = {
      {"foot inside", {1, 1}, {0, 0}, {2, 0}, 0, 1},
      {"beyond S2", {3, 1}, {0, 0}, {2, 0}, 2, 1},
      {"beyond S1", {-1, 1}, {0, 0}, {2, 0}, 1, 1},
      {"right angle at S2", {3, 4}, {0, 0}, {3, 0}, 0, 4},
      {"Q = S1", {0, 0}, {0, 0}, {2, 0}, -1, 0},
      {"Q = S2", {2, 0}, {0, 0}, {2, 0}, -1, 0},
      {"S1 = S2", {1, 1}, {2, 0}, {2, 0}, -1, 0},
      {"NaN", {kNaN, 1}, {0, 0}, {2, 0}, -1, 0},
      {"infinite", {kInf, 1}, {0, 0}, {2, 0}, -1, 0},
      {"squares overflow", {1e200, 1e200}, {0, 0}, {2e200, 0}, -1, 0},
  };
  for (const Case& c : cases) {
    double dist = -7;
    EXPECT_EQ(PointSegmentDistance(c.q, c.s1, c.s2, dist), c.code) << c.what;
    EXPECT_NEAR(dist, c.dist, 1e-12) << c.what;
  }
}

TEST(PointSegmentDistance, DistanceIsFromTheLineNotTheEndpoint) {
  double dist = 0;
  // The foot is at (10, 0), so the distance is 3. Measured to the endpoint (2, 0) it would be
  // about 8.5.
  ASSERT_EQ(PointSegmentDistance({10, 3}, {0, 0}, {2, 0}, dist), 2);
  EXPECT_NEAR(dist, 3, 1e-12);
}

TEST(Swap, ExchangesInPlace) {
  double a = 1.5, b = -2;
  SwapDoubles(a, b);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 1.5);
  int32_t i = 3, j = 9;
  SwapInts(i, j);
  EXPECT_EQ(i, 9);
  EXPECT_EQ(j, 3);
}

}  // namespace
}  // namespace varnel
