#include "engine/outline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "base/lcg_random.hpp"
#include "outline_checks.hpp"

namespace varnel {
namespace {

using outline_test::CheckOutline;
using outline_test::ToVector;
using outline_test::UniformCloud;

// The window's sequence: every point with first id = its number, second id
// 1, then Build(10, true). Returns Build's result.
bool Load(const std::vector<TPointXY>& pts, TDoubleDoubleCont& list, TSpatInd& index) {
  index.Clear();
  list.Clear();
  for (size_t i = 0; i < pts.size(); ++i) {
    static_cast<void>(index.AddPoint(pts[i], static_cast<int32_t>(i) + 1, 1));
    list.Add(pts[i]);
  }
  return index.Build(10, true);
}

struct Traced {
  bool built = false;
  bool ok = false;
  std::vector<int32_t> outline;
};

Traced Trace(const std::vector<TPointXY>& pts) {
  TDoubleDoubleCont list;
  TSpatInd index;
  TIntCont outline, candidates, secondIds;
  Traced t;
  t.built = Load(pts, list, index);
  t.ok = TraceOutline(list, index, outline, candidates, secondIds);
  t.outline = ToVector(outline);
  EXPECT_EQ(candidates.Capacity(), 0);  // work lists released
  EXPECT_EQ(secondIds.Capacity(), 0);
  return t;
}

TEST(VertexAngle, MeasuresTheAngleAtTheMiddlePoint) {
  struct Case {
    TPointXY a, b, c;
    bool ok;
    double angle;
  };
  const Case cases[] = {
      {{1, 0}, {0, 0}, {0, 1}, true, 90},
      {{1, 0}, {0, 0}, {1, 1}, true, 45},
      {{1, 0}, {0, 0}, {-1, 0}, true, 180},
      {{1, 0}, {0, 0}, {2, 0}, true, 0},
      {{0, 0}, {0, 0}, {1, 1}, false, 0},  // B on A
      {{1, 1}, {0, 0}, {0, 0}, false, 0},  // B on C
      // One side a single ulp long: the law of cosines loses every digit.
      {{1.0000000000000002, 1}, {1, 1}, {50, 90}, true, std::atan2(89.0, 49.0) * 180 / M_PI},
      {{1e-300, 0}, {0, 0}, {1e300, 1e300}, true, 45},
      {{1e308, 0}, {-1e308, 0}, {0, 1}, false, 0},  // a side past the double range
  };
  for (const Case& k : cases) {
    double angle = -1;
    EXPECT_EQ(VertexAngle(k.a, k.b, k.c, angle), k.ok);
    EXPECT_NEAR(angle, k.angle, 1e-12);
  }
}

TEST(TraceOutline, SmallExamples) {
  struct Case {
    std::vector<TPointXY> pts;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      // Point 4 fills the gap 3-1 (45 degrees at 3); the inner point 5 lies
      // on that gap's line and loses with angle 0.
      {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 5}}, {1, 2, 3, 4, 1}},
      // Collinear points on the base come in order of distance from the
      // gap's first end.
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 2}}, {1, 5, 4, 3, 2, 1}},
      // Least x is also least y.
      {{{0, 0}, {4, 1}, {1, 4}, {2, 2}}, {1, 3, 2, 1}},
      // Collinear points on two sides.
      {{{0, 0}, {4, 4}, {8, 0}, {2, 2}, {4, -4}, {6, -2}}, {1, 4, 2, 3, 6, 5, 1}},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const Traced t = Trace(cases[k].pts);
    ASSERT_TRUE(t.built);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.outline, cases[k].want);
  }
}

TEST(TraceOutline, ATraceThatReachesTheInsertionBoundGivesNoOutline) {
  // Two insertions make 1, 5, 4, 3, 2, 1; a bound below that is a failure,
  // never a ring with its gaps closed anyhow.
  const std::vector<TPointXY> pts = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 2}};
  for (int64_t limit = 0; limit < 3; ++limit) {
    SCOPED_TRACE(limit);
    TDoubleDoubleCont list;
    TSpatInd index;
    ASSERT_TRUE(Load(pts, list, index));
    TIntCont outline, candidates, secondIds;
    outline.Add(9);
    const bool ok =
        detail::TraceOutlineWithLimit(list, index, outline, candidates, secondIds, limit);
    EXPECT_EQ(ok, limit == 2);
    EXPECT_EQ(ToVector(outline),
              limit == 2 ? (std::vector<int32_t>{1, 5, 4, 3, 2, 1}) : std::vector<int32_t>{});
    EXPECT_EQ(candidates.Capacity(), 0);
    EXPECT_EQ(secondIds.Capacity(), 0);
  }
}

std::vector<TPointXY> ReadFixture(const char* name) {
  std::ifstream in(std::string(VARNEL_OUTLINE_FIXTURE_DIR) + "/" + name);
  std::vector<TPointXY> pts;
  for (TPointXY p; in >> p.X >> p.Y;) pts.push_back(p);
  return pts;
}

TEST(TraceOutline, TinySidesBesideLongOnesGiveASimpleRing) {
  // The law of cosines made these walk between the same two points until the
  // insertion bound and call the result a success.
  struct Case {
    const char* file;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"outline_3pts_ulp.xyz", {1, 3, 2, 1}},
      {"outline_two_clusters_5pts.xyz", {3, 5, 1, 2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    const std::vector<TPointXY> pts = ReadFixture(k.file);
    ASSERT_GE(pts.size(), 3u);
    const Traced t = Trace(pts);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.outline, k.want);
    EXPECT_EQ(CheckOutline(pts, t.outline), "");
  }
}

TEST(TraceOutline, TheFootTestKeepsItsDigitsBesideATinySide) {
  // Point 20 lies on the bottom edge a hair from the corner points 1..14:
  // measured by the law of cosines, (0, 0) seemed to have its foot on the
  // edge from (1, 0) to point 20, and the trace walked back and forth.
  std::vector<TPointXY> pts(14, TPointXY{0, 0});
  pts.insert(pts.end(), 5, TPointXY{1, 0});
  pts.push_back({1.6543612251060552e-24, 0});
  pts.insert(pts.end(), 2, TPointXY{1, 1});
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.outline, (std::vector<int32_t>{1, 21, 15, 20, 1}));
}

TEST(TraceOutline, APointOnTheWayOutIsNotTakenAgainOnTheWayBack) {
  // Point 3 lies on the diagonal from 1 to 5 and fills that gap; point 4,
  // a hair below the diagonal, gives the cloud its area. On the way back
  // from 5 to 1, point 3 lies on the gap's line again: taking it a second
  // time made the ring touch itself.
  const std::vector<TPointXY> pts = {{0, 0},
                                     {0, 0},
                                     {7.292902105805164e-304, 7.292902105805164e-304},
                                     {9.017616863668633e-227, 9.005249858031007e-227},
                                     {1, 1}};
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.outline, (std::vector<int32_t>{1, 3, 5, 4, 1}));
  EXPECT_EQ(CheckOutline(pts, t.outline), "");
}

TEST(TraceOutline, CoordinatesFromTinyToHugeGiveASimpleRing) {
  // Coordinates from 1e-317 to 1e188, all small points in one cell: angles
  // measured in floating point once chose a point whose new edge crossed
  // one traced before. Compared exactly, the choices make a simple ring.
  const std::vector<TPointXY> pts = ReadFixture("outline_crossing_18pts.xyz");
  ASSERT_EQ(pts.size(), 18u);
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(CheckOutline(pts, t.outline), "");
}

TEST(TraceOutline, CloudsWithTinyAndHugeDistancesTogether) {
  // Two unit clusters 1e9 apart; a cloud and a copy of it moved by an ulp or
  // two. Before, both looped on a few points up to the insertion bound.
  TLcgRandom rng(5);
  auto unit = [&] { return rng.Random(1u << 30) / double(1u << 30); };
  std::vector<TPointXY> clusters;
  for (int i = 0; i < 2000; ++i) clusters.push_back({unit(), unit()});
  for (int i = 0; i < 2000; ++i) clusters.push_back({1e9 + unit(), 1e9 + unit()});
  std::vector<TPointXY> copies;
  for (int i = 0; i < 1500; ++i) copies.push_back({unit(), unit()});
  for (int i = 0; i < 1500; ++i) {
    const TPointXY p = copies[static_cast<size_t>(i)];
    const int ulps = 1 + i % 2;
    double x = p.X, y = p.Y;
    for (int u = 0; u < ulps; ++u) {
      x = std::nextafter(x, 2.0);
      y = std::nextafter(y, i % 3 == 0 ? -1.0 : 2.0);
    }
    copies.push_back({x, y});
  }
  for (const auto* pts : {&clusters, &copies}) {
    const Traced t = Trace(*pts);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(CheckOutline(*pts, t.outline), "");
  }
}

// Points of a thin half ring around the origin (a region that is not
// convex), on integer coordinates, and points on the unit circle.
std::vector<TPointXY> HalfRing(int32_t n, uint32_t seed) {
  TLcgRandom rng(seed);
  auto unit = [&] { return rng.Random(1u << 30) / double(1u << 30); };
  std::vector<TPointXY> pts;
  while (pts.size() < static_cast<size_t>(n)) {
    const double x = unit() * 2 - 1, y = unit();
    const double r2 = x * x + y * y;
    if (r2 <= 1 && r2 >= 0.81) pts.push_back({std::round(x * 1e6), std::round(y * 1e6)});
  }
  return pts;
}

std::vector<TPointXY> Circle(int32_t n, uint32_t seed) {
  TLcgRandom rng(seed);
  std::vector<TPointXY> pts;
  for (int32_t i = 0; i < n; ++i) {
    const double a = rng.Random(1u << 30) / double(1u << 30) * 2 * std::numbers::pi;
    pts.push_back({std::cos(a), std::sin(a)});
  }
  return pts;
}

// Points on an ellipse of half axes 300 and 40, their coordinates rounded
// to integers: near-ties along the flat sides.
std::vector<TPointXY> Ellipse(int32_t n, uint32_t seed) {
  std::vector<TPointXY> pts = Circle(n, seed);
  for (TPointXY& p : pts) p = {std::round(300 * p.X), std::round(40 * p.Y)};
  return pts;
}

// Clouds whose outline once took minutes at sizes a user meets: two
// axis-parallel lines crossing at their middles (Kind 0), the line
// y = x / 2 with each point moved by an ulp or so (1), a box 1e6 wide and
// 1e-6 high (2).
std::vector<TPointXY> Degenerate(int kind, int32_t n, uint32_t seed) {
  TLcgRandom rng(seed);
  std::vector<TPointXY> pts;
  for (int32_t i = 0; i < n; ++i) {
    const double x = i;
    if (kind == 0) {
      pts.push_back(i % 2 == 0 ? TPointXY{x / 2 - n / 4, 0} : TPointXY{0, (x - 1) / 2 - n / 4});
    } else if (kind == 1) {
      pts.push_back({x, x / 2 + (rng.Random(3) - 1.0) * 1e-12});
    } else {
      pts.push_back({rng.Random(1u << 30) / double(1u << 30) * 1e6,
                     rng.Random(1u << 30) / double(1u << 30) * 1e-6});
    }
  }
  for (size_t i = pts.size(); i > 1; --i)
    std::swap(pts[i - 1], pts[rng.Random(static_cast<uint32_t>(i))]);
  return pts;
}

// The trace with and without its shortcuts: along straight outline edges,
// through rows narrowed to where the choice can lie and, on the hull's
// boundary, through the few cells the hull leaves. The hull is asked from
// the first gap on as well, so that small clouds take that path too; the
// first outline is the plain trace's.
std::pair<std::vector<int32_t>, std::vector<int32_t>> TraceBothWays(
    const std::vector<TPointXY>& pts) {
  TDoubleDoubleCont list;
  TSpatInd index;
  static_cast<void>(Load(pts, list, index));
  TIntCont fast, hullFirst, literal, candidates, secondIds;
  const int64_t limit = 2 * static_cast<int64_t>(pts.size());
  EXPECT_TRUE(detail::TraceOutlineWithLimit(list, index, fast, candidates, secondIds, limit,
                                            nullptr, true));
  EXPECT_TRUE(detail::TraceOutlineWithLimit(list, index, hullFirst, candidates, secondIds, limit,
                                            nullptr, true, true));
  EXPECT_EQ(ToVector(hullFirst), ToVector(fast)) << "hull from the first gap";
  EXPECT_TRUE(detail::TraceOutlineWithLimit(list, index, literal, candidates, secondIds, limit,
                                            nullptr, false));
  return {ToVector(fast), ToVector(literal)};
}

// A shuffled Cols x Rows lattice of unit steps whose every K-th node is
// there twice: long straight hull sides whose points tie in angle.
std::vector<TPointXY> Lattice(int32_t cols, int32_t rows, int32_t k, uint32_t seed) {
  std::vector<TPointXY> pts;
  for (int32_t i = 0; i < cols * rows; ++i) {
    pts.push_back({static_cast<double>(i % cols), static_cast<double>(i / cols)});
    if (i % k == 0) pts.push_back(pts.back());
  }
  TLcgRandom rng(seed);
  for (size_t i = pts.size(); i > 1; --i)
    std::swap(pts[i - 1], pts[rng.Random(static_cast<uint32_t>(i))]);
  return pts;
}

// A shuffled line of N points from (0, 0) step (dx, dy), with Apex appended
// when given: the collinear and the fan clouds.
std::vector<TPointXY> LineCloud(int32_t n, double dx, double dy, uint32_t seed,
                                const TPointXY* apex = nullptr) {
  std::vector<TPointXY> pts;
  for (int32_t i = 0; i < n; ++i) pts.push_back({i * dx, i * dy});
  TLcgRandom rng(seed);
  for (size_t i = pts.size(); i > 1; --i)
    std::swap(pts[i - 1], pts[rng.Random(static_cast<uint32_t>(i))]);
  if (apex != nullptr) pts.push_back(*apex);
  return pts;
}

TEST(TraceOutline, ShortcutsGiveTheSameOutlineAsReadingEveryCandidate) {
  const TPointXY above{1000, 3000};
  const TPointXY below{2500, -40};
  std::vector<TPointXY> lattice;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 90; ++x) lattice.push_back({x * 1.0, y * 1.0});
  }
  std::vector<TPointXY> withDuplicates = LineCloud(1500, 2, 1, 4, &above);
  for (int i = 0; i < 300; ++i)
    withDuplicates.push_back(withDuplicates[static_cast<size_t>(i * 5)]);
  std::vector<TPointXY> lineWithDuplicates = LineCloud(1500, 2, 1, 5);
  for (int i = 0; i < 300; ++i)
    lineWithDuplicates.push_back(lineWithDuplicates[static_cast<size_t>(i * 3)]);
  // Points 1e-304 beside the diagonal: strictly outside the edge from (7,
  // 7) to (0, 0), yet at the angle 0 there (and from (1, 1)), as the arms
  // round to the edge's own direction.
  const std::vector<TPointXY> besideTheDiagonal = {
      {0, 0},
      {7.2929437987780503e-304, 7.2929021058246431e-304},
      {1.3906951172339056e-309, 7.134693992329901e-198},
      {7, 7},
      {1, 1},
      {1, 1},
      {0, 0}};
  const std::vector<std::vector<TPointXY>> clouds = {
      besideTheDiagonal,
      LineCloud(2000, 2, 1, 1),          // slanted line: out and back
      lineWithDuplicates,                // the same, places held twice
      LineCloud(2000, 2, 1, 2, &above),  // fan, apex above
      LineCloud(2000, 1, 0, 3, &below),  // fan on an axis-parallel line
      withDuplicates,
      lattice,
      UniformCloud(20000, 6, 60),  // many collinear points on the hull
      UniformCloud(20000, 7, 1u << 24),
      HalfRing(5000, 8),  // widest angles far from the gap's first end
      Circle(3000, 9),    // every point on the outline
      Ellipse(3000, 10),  // the same, flattened
      Lattice(300, 20, 7, 11),
      Lattice(40, 40, 3, 12),
      Degenerate(0, 4001, 13),
      Degenerate(1, 2000, 14),
      Degenerate(2, 5000, 15),
  };
  for (size_t k = 0; k < clouds.size(); ++k) {
    SCOPED_TRACE(k);
    const auto [fast, literal] = TraceBothWays(clouds[k]);
    EXPECT_EQ(fast, literal);
    if (k > 2) {  // k = 0 is a special case, k = 1 and 2 have no area
      EXPECT_EQ(CheckOutline(clouds[k], fast), "");
    }
  }
}

// The places on the boundary of the convex hull of Pts, those inside a
// straight side too (monotone chain; only a right turn is taken back).
std::vector<std::pair<double, double>> HullBoundaryPlaces(std::vector<TPointXY> pts) {
  std::sort(pts.begin(), pts.end(), [](const TPointXY& a, const TPointXY& b) {
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
  });
  std::vector<TPointXY> h;
  auto turn = [](const TPointXY& a, const TPointXY& b, const TPointXY& c) {
    return Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y);
  };
  for (const TPointXY& p : pts) {
    while (h.size() >= 2 && turn(h[h.size() - 2], h.back(), p) < 0) h.pop_back();
    h.push_back(p);
  }
  const size_t lower = h.size();
  for (size_t k = pts.size() - 1; k-- > 0;) {
    while (h.size() > lower && turn(h[h.size() - 2], h.back(), pts[k]) < 0) h.pop_back();
    h.push_back(pts[k]);
  }
  h.pop_back();
  std::vector<std::pair<double, double>> places;
  for (const TPointXY& p : h) places.emplace_back(p.X, p.Y);
  std::sort(places.begin(), places.end());
  return places;
}

TEST(TraceOutline, AnglesBelowTheirRoundingAreComparedExactly) {
  // A line whose points are moved by an ulp or so: every angle at a gap's
  // first end is near 1e-16 radians, where measuring it in floating point
  // ranked the points by rounding noise and the trace zigzagged through
  // points inside the hull. Every place on the hull's boundary opens the
  // widest angle from its predecessor, so that is the outline.
  for (const int32_t n : {300, 2000}) {
    SCOPED_TRACE(n);
    const std::vector<TPointXY> pts = Degenerate(1, n, 21);
    const Traced t = Trace(pts);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(CheckOutline(pts, t.outline), "");
    std::vector<std::pair<double, double>> visited;
    for (size_t i = 1; i < t.outline.size(); ++i) {
      const TPointXY p = pts[static_cast<size_t>(t.outline[i] - 1)];
      visited.emplace_back(p.X, p.Y);
    }
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, HullBoundaryPlaces(pts));
  }
}

TEST(TraceOutline, LongStraightEdgesAtSize) {
  // The sizes whose trace took minutes when every point on a straight edge
  // cost a query over the whole edge; here only the results are checked.
  const int32_t n = 100000;
  const std::vector<TPointXY> line = LineCloud(n, 2, 1, 7);
  const Traced t = Trace(line);
  ASSERT_TRUE(t.ok);
  // Out along the line and back, through every point both ways.
  ASSERT_EQ(t.outline.size(), static_cast<size_t>(2 * n - 1));
  for (size_t i = 1; i < t.outline.size(); ++i) {
    const TPointXY a = line[static_cast<size_t>(t.outline[i - 1] - 1)];
    const TPointXY b = line[static_cast<size_t>(t.outline[i] - 1)];
    ASSERT_EQ(std::fabs(a.X - b.X), 2) << i;
  }
  const TPointXY apex{70000, -5000};
  const std::vector<TPointXY> fan = LineCloud(n, 2, 1, 8, &apex);
  const Traced f = Trace(fan);
  ASSERT_TRUE(f.ok);
  // Every point once (the closing repeat aside), the apex among them.
  ASSERT_EQ(f.outline.size(), static_cast<size_t>(n + 2));
  std::vector<int32_t> sorted(f.outline.begin(), f.outline.end() - 1);
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i <= n; ++i) ASSERT_EQ(sorted[static_cast<size_t>(i)], i + 1);
}

TEST(TraceOutline, TooFewPointsLeaveTheOutlineUntouched) {
  for (int n = 0; n < 3; ++n) {
    TDoubleDoubleCont list;
    for (int i = 0; i < n; ++i) list.Add({static_cast<double>(i), static_cast<double>(i * i)});
    TSpatInd index;
    TIntCont outline, candidates, secondIds;
    outline.Add(7);
    outline.Add(8);
    EXPECT_FALSE(TraceOutline(list, index, outline, candidates, secondIds));
    EXPECT_EQ(ToVector(outline), (std::vector<int32_t>{7, 8}));
  }
}

TEST(TraceOutline, AllAtOnePlaceGivesOneEntry) {
  const Traced t = Trace(std::vector<TPointXY>(5, TPointXY{2, 3}));
  EXPECT_FALSE(t.built);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.outline, std::vector<int32_t>{1});
}

TEST(TraceOutline, WithoutAGridEveryGapClosesDespiteStaleCandidates) {
  // A vertical line: the index build fails. Candidates still holds ids of
  // some earlier query; none may fill a gap.
  TDoubleDoubleCont list;
  TSpatInd index;
  const std::vector<TPointXY> pts = {{0, 5}, {0, 9}, {0, 0}, {0, 3}, {-0.0, 7}};
  EXPECT_FALSE(Load(pts, list, index));
  TIntCont outline, candidates, secondIds;
  for (int32_t id : {4, 5, 2}) candidates.Add(id);
  ASSERT_TRUE(TraceOutline(list, index, outline, candidates, secondIds));
  EXPECT_EQ(ToVector(outline), (std::vector<int32_t>{1, 2, 1, 3, 1}));
}

TEST(TraceOutline, SlantedLineVisitsEveryPointBothWays) {
  std::vector<TPointXY> pts;
  const int order[] = {3, 0, 7, 5, 1, 6, 2, 4};
  for (int i : order) pts.push_back({1.0 + i, 2.0 * i});
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.built);
  ASSERT_TRUE(t.ok);
  // Numbers of x = 1..8 are 2, 5, 7, 1, 8, 4, 6, 3.
  EXPECT_EQ(t.outline, (std::vector<int32_t>{2, 5, 7, 1, 8, 4, 6, 3, 6, 4, 8, 1, 7, 5, 2}));
}

TEST(TraceOutline, LatticeGivesEveryBoundaryPointOnceClockwise) {
  const int k = 12;
  std::vector<TPointXY> pts;
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) pts.push_back({static_cast<double>(x), static_cast<double>(y)});
  }
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.ok);
  std::vector<int32_t> want;
  auto num = [&](int x, int y) { return y * k + x + 1; };
  for (int y = 0; y < k - 1; ++y) want.push_back(num(0, y));
  for (int x = 0; x < k - 1; ++x) want.push_back(num(x, k - 1));
  for (int y = k - 1; y > 0; --y) want.push_back(num(k - 1, y));
  for (int x = k - 1; x >= 0; --x) want.push_back(num(x, 0));
  EXPECT_EQ(t.outline, want);
}

TEST(TraceOutline, DuplicatesNeverRepeatAPlace) {
  // 31 points at two places: the grid caps and the outline is 1, 16, 1.
  std::vector<TPointXY> two(15, TPointXY{0, 0});
  two.insert(two.end(), 16, TPointXY{1, 1});
  const Traced t2 = Trace(two);
  ASSERT_TRUE(t2.built);
  EXPECT_EQ(t2.outline, (std::vector<int32_t>{1, 16, 1}));

  // Every point of a small cloud given five times, shuffled by the copies.
  const std::vector<TPointXY> base = UniformCloud(200, 11, 50);
  std::vector<TPointXY> pts;
  for (int copy = 0; copy < 5; ++copy) pts.insert(pts.end(), base.begin(), base.end());
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(CheckOutline(pts, t.outline), "");
}

TEST(TraceOutline, NonFinitePointsTakeNoPart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<TPointXY> pts = UniformCloud(500, 5, 1000);
  std::vector<TPointXY> finite = pts;
  pts[10] = {nan, 3};
  pts[20] = {4, nan};
  pts[30] = {nan, nan};
  finite[10] = finite[20] = finite[30] = finite[0];  // inner duplicates stand in for them
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.built);
  ASSERT_TRUE(t.ok);
  for (int32_t e : t.outline) EXPECT_TRUE(e != 11 && e != 21 && e != 31) << e;
  EXPECT_EQ(CheckOutline(finite, t.outline), "");

  // Infinite coordinates: no grid, the chain still closes.
  pts[40] = {inf, 1};
  const Traced u = Trace(pts);
  EXPECT_FALSE(u.built);
  ASSERT_TRUE(u.ok);
  EXPECT_EQ(u.outline.front(), u.outline.back());
  for (int32_t e : u.outline) EXPECT_TRUE(e >= 1 && e <= 500 && e != 41) << e;

  // Nothing finite: false, outline untouched.
  TDoubleDoubleCont list;
  for (int i = 0; i < 4; ++i) list.Add({nan, inf});
  TSpatInd index;
  TIntCont outline, candidates, secondIds;
  outline.Add(9);
  EXPECT_FALSE(TraceOutline(list, index, outline, candidates, secondIds));
  EXPECT_EQ(ToVector(outline), std::vector<int32_t>{9});
}

TEST(TraceOutline, IdsOutsideThePointListAreIgnored) {
  // An index over more points than the list: the extra ids are not points.
  TDoubleDoubleCont list;
  TSpatInd index;
  const std::vector<TPointXY> pts = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  for (size_t i = 0; i < pts.size(); ++i) {
    list.Add(pts[i]);
    static_cast<void>(index.AddPoint(pts[i], static_cast<int32_t>(i) + 1, 1));
  }
  static_cast<void>(index.AddPoint({-5, 5}, 99, 1));
  static_cast<void>(index.AddPoint({5, 20}, -3, 1));
  ASSERT_TRUE(index.Build(10, true));
  TIntCont outline, candidates, secondIds;
  ASSERT_TRUE(TraceOutline(list, index, outline, candidates, secondIds));
  EXPECT_EQ(ToVector(outline), (std::vector<int32_t>{1, 2, 3, 4, 1}));
}

TEST(TraceOutline, ProgressGoesOnlyForwardAndEndsAtAHundred) {
  struct TRecorder final : IProgress {
    std::vector<int32_t> Seen;
    int32_t GetMin() override { return 0; }
    void SetMin(int32_t) override {}
    int32_t GetMax() override { return 100; }
    void SetMax(int32_t) override {}
    int32_t GetPosition() override { return Seen.empty() ? 0 : Seen.back(); }
    void SetPosition(int32_t Value) override { Seen.push_back(Value); }
    void Refresh() override {}
    void SetStop(bool) override {}
    bool GetStop() override { return false; }
  };
  std::vector<TPointXY> pts;  // a lattice: a long outline
  for (int y = 0; y < 130; ++y) {
    for (int x = 0; x < 200; ++x) pts.push_back({x * 1.0, y * 1.0});
  }
  TDoubleDoubleCont list;
  TSpatInd index;
  ASSERT_TRUE(Load(pts, list, index));
  TIntCont outline, candidates, secondIds, plain;
  TRecorder recorder;
  ASSERT_TRUE(TraceOutline(list, index, outline, candidates, secondIds, &recorder));
  ASSERT_GE(recorder.Seen.size(), 3u);
  EXPECT_EQ(recorder.Seen.front(), 0);
  EXPECT_EQ(recorder.Seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(recorder.Seen.begin(), recorder.Seen.end()));
  // Reporting does not change the outline.
  ASSERT_TRUE(TraceOutline(list, index, plain, candidates, secondIds));
  EXPECT_EQ(ToVector(outline), ToVector(plain));
}

TEST(TraceOutline, DemoCloud) {
  std::vector<TPointXY> pts;
  GenerateDemoCloud([&](double x, double y, double) { pts.push_back({x, y}); });
  const Traced t = Trace(pts);
  ASSERT_TRUE(t.built);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(CheckOutline(pts, t.outline), "");
}

TEST(TraceOutline, UniformClouds) {
  struct Case {
    int32_t n;
    uint32_t seed;
    uint32_t range;
  };
  const Case cases[] = {
      {10000, 1, 1u << 24},  {10000, 2, 1u << 24},   {10000, 3, 300},  // 300: many collinear
      {100000, 4, 1u << 24}, {1000000, 5, 1u << 24},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << " points, seed " << k.seed);
    const std::vector<TPointXY> pts = UniformCloud(k.n, k.seed, k.range);
    const Traced t = Trace(pts);
    ASSERT_TRUE(t.built);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(CheckOutline(pts, t.outline), "");
  }
}

TEST(TraceOutline, CloudsOfOtherShapes) {
  TLcgRandom rng(99);
  auto unit = [&] { return rng.Random(1u << 30) / double(1u << 30); };
  std::vector<TPointXY> disc, annulusHalf, real;
  while (disc.size() < 20000) {
    const double x = unit() * 2 - 1, y = unit() * 2 - 1;
    if (x * x + y * y <= 1) disc.push_back({std::round(x * 1e6), std::round(y * 1e6)});
  }
  // A thin half ring: a non-convex region.
  while (annulusHalf.size() < 20000) {
    const double x = unit() * 2 - 1, y = unit();
    const double r2 = x * x + y * y;
    if (r2 <= 1 && r2 >= 0.81) annulusHalf.push_back({std::round(x * 1e6), std::round(y * 1e6)});
  }
  for (int i = 0; i < 20000; ++i) real.push_back({unit(), unit() * 0.25});  // arbitrary doubles
  for (const auto* pts : {&disc, &annulusHalf}) {
    const Traced t = Trace(*pts);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(CheckOutline(*pts, t.outline), "");
  }
  const Traced t = Trace(real);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(CheckOutline(real, t.outline, 1e-12L), "");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(OutlineChecks, CatchEachKindOfFault) {
  // Square corners 1..4, inner point 5, a point 6 on the right side.
  const std::vector<TPointXY> pts = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 5}, {10, 4}};
  struct Case {
    std::vector<int32_t> outline;
    const char* fault;
  };
  const Case cases[] = {
      {{1, 2, 3, 6, 4, 1}, ""},
      {{1, 2, 3, 4, 1}, ""},  // 6 lies on the edge 3-4
      {{1, 2, 3, 4}, "does not start and end at least x"},
      {{1, 2, 4, 3, 1}, "edges 2 and 4 meet"},  // bow tie
      {{1, 2, 5, 4, 1}, "hull vertex (10, 10) missing"},
      {{1, 2, 3, 6, 5, 1}, "hull vertex (10, 0) missing"},
      {{1, 2, 3, 4, 7, 1}, "entry 7 outside 1..6"},
      {{1, 2, 3, 4, 6, 1}, "edges 3 and 4 fold back"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fault);
    const std::string why = outline_test::CheckOutline(pts, k.outline);
    EXPECT_EQ(why, k.fault);
  }
  // A point beyond a concave outline.
  const std::vector<TPointXY> dent = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 5}, {8, 5}};
  EXPECT_EQ(outline_test::CheckOutline(dent, {1, 2, 3, 5, 4, 1}), "point 6 (8, 5) outside");
}

}  // namespace
}  // namespace varnel
