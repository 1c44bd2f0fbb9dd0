// The crossing engine, its split points and the constraint polygon set, on
// small hand-made cases and on the fixtures of tests/fixtures/crossings.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/crossing.hpp"
#include "base/polygon_set.hpp"
#include "tests/base/crossing_oracle.hpp"
#include "tests/base/crossing_test_support.hpp"
#include "tools/polyline_input.hpp"

namespace varnel {
namespace {

using oracle::TPolygonInput;

// Copies a 1-based container into a vector without changing the order, which the split-point test
// depends on.
std::vector<TPointXY> CrossingList(const TDoubleDoubleCont& Points) {
  std::vector<TPointXY> out;
  for (int32_t i = 1; i <= Points.Count(); ++i) {
    TPointXY p;
    Points.Get(i, p);
    out.push_back(p);
  }
  return out;
}

// Compares doubles exactly, without a tolerance, because the engine promises correctly rounded
// points; a crossing one bit off counts as absent.
bool Has(const std::vector<TPointXY>& Points, double X, double Y) {
  for (const TPointXY& p : Points) {
    if (p.X == X && p.Y == Y) return true;
  }
  return false;
}

// One engine run over polylines given as rings (each polyline one ring).
struct TRun {
  // The search runs in the constructor and its outcome is kept in Found, so a test can look at a
  // refused run as well as at a successful one.
  TIntersect Engine;
  bool Found = false;
  explicit TRun(const std::vector<std::vector<TPointXY>>& Polylines, int32_t Mode = 0,
                bool SkipChecks = true) {
    for (const auto& line : Polylines) {
      const int32_t n = static_cast<int32_t>(line.size());
      // The last argument, 0, asks for an automatic id (PolylineNumbering checks this), so the
      // polylines count as different ones when Mode separates self crossings from crossings
      // between polylines.
      Engine.AddPolyline(line.data(), &n, 1, 0, 0, 0, 0);
    }
    Found = Engine.FindCrossings(Mode, SkipChecks, nullptr);
  }
  std::vector<TPointXY> Points() const { return CrossingList(Engine.GetCrossingPoints()); }
};

TEST(CrossingEngine, BasicMeetings) {
  struct TCase {
    const char* Name;
    std::vector<std::vector<TPointXY>> Lines;
    std::vector<TPointXY> Expected;
  };
  // The cases fix the crossing rule: two chain ends that meet are no crossing, an interior vertex
  // on another segment is one, and a collinear overlap gives both ends of the shared stretch. On y
  // = 5, the spans 0 to 3 and 1 to 4 share 1 to 3, hence (1,5) and (3,5).
  const std::vector<TCase> cases = {
      {"X", {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}}, {{1, 1}}},
      {"closed square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, {}},
      {"chains joined end to end", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}}, {}},
      {"interior vertex on a segment", {{{0, 0}, {2, 0}}, {{0, 1}, {1, 0}, {2, 1}}}, {{1, 0}}},
      {"identical segments", {{{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}}, {{0, 0}, {1, 1}}},
      {"collinear apart", {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}}, {}},
      {"all on one horizontal line", {{{0, 5}, {3, 5}}, {{1, 5}, {4, 5}}}, {{1, 5}, {3, 5}}},
      {"all on one vertical line", {{{5, 0}, {5, 3}}, {{5, 1}, {5, 4}}}, {{5, 1}, {5, 3}}},
      {"figure eight", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}}, {{1, 1}}},
  };
  for (const TCase& c : cases) {
    TRun run(c.Lines);
    ASSERT_TRUE(run.Found) << c.Name;
    const std::vector<TPointXY> got = run.Points();
    // The expected points of a case are distinct, so equal sizes together with every expected
    // point being present mean that the two lists hold the same points.
    EXPECT_EQ(got.size(), c.Expected.size()) << c.Name;
    for (const TPointXY& p : c.Expected) EXPECT_TRUE(Has(got, p.X, p.Y)) << c.Name << " " << p.X;
  }
}

TEST(CrossingEngine, SideListsNameBothSegments) {
  TIntersect engine;
  const TPointXY a[] = {{0, 0}, {2, 2}}, b[] = {{0, 2}, {2, 0}};
  const int32_t n = 2;
  engine.AddPolyline(a, &n, 1, 0, 0, 5, 11);
  engine.AddPolyline(b, &n, 1, 0, 0, 6, 12);
  TCrossHitList hits;
  ASSERT_TRUE(engine.FindCrossings(0, true, &hits));
  ASSERT_EQ(engine.CrossingCount(), 1);
  TPointXY k1, k2;
  engine.GetSide1Keys().Get(1, k1);
  engine.GetSide2Keys().Get(1, k2);
  // The keys return the last two arguments of AddPolyline, packed as X and Y: 5 and 11 for the
  // first line, 6 and 12 for the second.
  EXPECT_EQ(k1.X, 5);
  EXPECT_EQ(k1.Y, 11);
  EXPECT_EQ(k2.X, 6);
  EXPECT_EQ(k2.Y, 12);
  // A position is the 1-based place a new vertex would take in its polyline; (1,1) falls between
  // vertices 1 and 2, so it is 2 on both sides.
  EXPECT_EQ(engine.GetSide1Positions().Get(1), 2);
  EXPECT_EQ(engine.GetSide2Positions().Get(1), 2);
  // The hit list has one entry for the crossing, not one per segment, and it carries the id of the
  // first polyline.
  ASSERT_EQ(hits.Count(), 1);
  EXPECT_EQ(hits.Get(1).PolylineId, 11);
  EXPECT_EQ(hits.Get(1).X, 1);
}

TEST(CrossingEngine, ModesFilterSelfAndBetween) {
  // A figure eight (crossing itself at (1,1)) and a line across it at y = 0.5.
  const std::vector<std::vector<TPointXY>> set = {{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}},
                                                  {{-1, 0.5}, {3, 0.5}}};
  TRun all(set, 0), self(set, 1), between(set, 2);
  const std::vector<TPointXY> a = all.Points(), s = self.Points(), b = between.Points();
  EXPECT_EQ(s.size(), 1u);
  EXPECT_TRUE(Has(s, 1, 1));
  EXPECT_EQ(b.size(), 4u);  // x = 0, 0.5, 1.5, 2 on y = 0.5
  EXPECT_FALSE(Has(b, 1, 1));
  // Modes 1 and 2 split the segment pairs between them, and here no point turns up in both, so
  // mode 0 finds 1 + 4 = 5.
  EXPECT_EQ(a.size(), 5u);
}

TEST(CrossingEngine, PolylineNumbering) {
  TIntersect engine;
  const TPointXY one[] = {{3, 3}};
  const TPointXY seg[] = {{0, 0}, {1, 1}};
  const int32_t n1 = 1, n2 = 2;
  EXPECT_FALSE(engine.AddPolyline(seg, &n2, 0, 0, 0, 0, 0));  // no ring
  EXPECT_TRUE(engine.AddPolyline(one, &n1, 1, 0, 0, 0, 7));   // a one-point ring adds nothing
  EXPECT_EQ(engine.VertexCount(), 0);
  EXPECT_TRUE(engine.AddPolyline(seg, &n2, 1, 0, 0, 0, 0));
  ASSERT_EQ(engine.SegmentCount(), 1);
  // The one-point polyline left no vertex behind but its id 7 still counts, so the next automatic
  // id is 8.
  EXPECT_EQ(engine.Segment(1).PolylineId, 8);
}

TEST(CrossingEngine, RefusesWhatItCannotSearch) {
  struct TCase {
    std::vector<TPointXY> Line;
    TCrossFailure Failure;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The bad value appears in X and in Y, at the first and at the second vertex, and with either
  // sign, so a check of one coordinate, one end or only positive values would fail a case.
  const std::vector<TCase> cases = {
      {{{0, 0}, {std::nan(""), 1}}, TCrossFailure::NonFinite},
      {{{0, 0}, {1, -inf}}, TCrossFailure::NonFinite},
      {{{0, 0}, {2e150, 1}}, TCrossFailure::TooLarge},
      {{{-2e150, 0}, {1, 1}}, TCrossFailure::TooLarge},
  };
  for (const TCase& c : cases) {
    // The second polyline is valid, which shows that a single bad vertex makes the engine refuse
    // the whole run instead of searching the rest.
    TRun run({c.Line, {{0, 1}, {1, 0}}});
    EXPECT_FALSE(run.Found);
    EXPECT_EQ(run.Engine.Failure(), c.Failure);
    EXPECT_EQ(run.Engine.GetCrossingPoints().Count(), 0);
    EXPECT_NE(std::string(CrossFailureText(c.Failure)).find("coordinate"), std::string::npos);
  }
  TIntersect empty;
  EXPECT_FALSE(empty.FindCrossings(0, true, nullptr));
  EXPECT_EQ(empty.Failure(), TCrossFailure::NoVertices);
}

TEST(CrossingEngine, ARunWithoutSegmentsClearsTheLastResults) {
  TIntersect engine;
  const TPointXY a[] = {{0, 0}, {2, 2}}, b[] = {{0, 2}, {2, 0}}, p[] = {{5, 5}};
  const int32_t n = 2, one = 1;
  engine.AddPolyline(a, &n, 1, 0, 0, 0, 0);
  engine.AddPolyline(b, &n, 1, 0, 0, 0, 0);
  ASSERT_TRUE(engine.FindCrossings(0, true, nullptr));
  EXPECT_EQ(engine.GetCrossingPoints().Count(), 1);
  engine.Clear();
  engine.AddPolyline(p, &one, 1, 0, 0, 0, 0);
  // The one-point polyline adds no vertex, so this free point is what keeps the run from ending in
  // NoVertices, as an empty engine does.
  engine.AddFreePoint(1, 1);
  EXPECT_TRUE(engine.FindCrossings(0, true, nullptr));
  // A count of 1 here would be the crossing of the first run, left standing because a search
  // without segments had nothing to overwrite it with.
  EXPECT_EQ(engine.GetCrossingPoints().Count(), 0);
}

TEST(CrossingEngine, ChecksFindDuplicatesAndPointsOnSegments) {
  TIntersect engine;
  const TPointXY a[] = {{0, 0}, {2, 0}, {2, 2}}, b[] = {{2, 0}, {3, 1}};
  const int32_t na = 3, nb = 2;
  engine.AddPolyline(a, &na, 1, 0, 0, 0, 0);
  engine.AddPolyline(b, &nb, 1, 0, 0, 0, 0);
  engine.AddFreePoint(1, 0);    // on a's first segment
  engine.AddFreePoint(2, 2);    // a's last vertex
  engine.AddFreePoint(1, 0.5);  // on nothing
  // Passing false for SkipChecks turns on the two extra searches, for duplicate vertices and for
  // free points on segments.
  ASSERT_TRUE(engine.FindCrossings(0, false, nullptr));
  EXPECT_EQ(CrossingList(engine.GetDuplicateVertices()).size(), 2u);  // (2,0) and (2,2)
  const std::vector<TPointXY> on = CrossingList(engine.GetPointsOnSegments());
  // A free point at a segment's end counts as on it, so (1,0) and (2,2) make 2; the polyline
  // vertex shared at (2,0) is not a free point and is not counted.
  EXPECT_EQ(engine.PointsOnSegmentsCount(), 2);
  EXPECT_TRUE(Has(on, 1, 0));
  EXPECT_TRUE(Has(on, 2, 2));
  // (2,0): a's interior vertex meets b's chain end, a crossing.
  EXPECT_TRUE(Has(CrossingList(engine.GetCrossingPoints()), 2, 0));
}

TEST(CrossingPoint, CorrectlyRoundedFromEitherSegmentAndDirection) {
  // Random crossing pairs at assorted scales.
  uint64_t state = 12345;
  // A linear congruential step modulo 2^64; the high 53 bits, the better mixed ones, become a
  // double in [0, 1).
  auto next = [&]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  int checked = 0;
  for (int i = 0; i < 4000; ++i) {
    // The cast gives 0 to 79, so the scale runs over the powers of two from 2^-40 to 2^39.
    const double scale = std::ldexp(1.0, static_cast<int>(next() * 80) - 40);
    // For every third pair X is moved by up to half a million times the scale, so the segments are
    // tiny next to their distance from the origin and differences of X lose leading digits.
    const double shift = (next() - 0.5) * scale * (i % 3 == 0 ? 1e6 : 1);
    const TPointXY a1{shift + next() * scale, next() * scale},
        a2{shift + next() * scale, next() * scale};
    const TPointXY b1{shift + next() * scale, next() * scale},
        b2{shift + next() * scale, next() * scale};
    const oracle::TExactPoint e1 = oracle::Exact(a1), e2 = oracle::Exact(a2);
    const oracle::TExactPoint f1 = oracle::Exact(b1), f2 = oracle::Exact(b2);
    // Keeps only pairs where each segment has its ends strictly on opposite sides of the other;
    // touching and parallel pairs drop out, and the divisor of t below cannot be zero.
    if (sgn(oracle::Orient(e1, e2, f1)) * sgn(oracle::Orient(e1, e2, f2)) >= 0) continue;
    if (sgn(oracle::Orient(f1, f2, e1)) * sgn(oracle::Orient(f1, f2, e2)) >= 0) continue;
    const TPointXY p = CrossingPoint(a1, a2, b1, b2);
    for (const TPointXY& q : {CrossingPoint(a2, a1, b1, b2), CrossingPoint(b1, b2, a1, a2),
                              CrossingPoint(b2, b1, a2, a1), CrossingPoint(a1, a2, b2, b1)}) {
      // Bits are compared because == would take -0.0 and 0.0 as equal, and the result must not
      // depend at all on the order of the arguments.
      ASSERT_EQ(std::bit_cast<uint64_t>(p.X), std::bit_cast<uint64_t>(q.X));
      ASSERT_EQ(std::bit_cast<uint64_t>(p.Y), std::bit_cast<uint64_t>(q.Y));
    }
    // The fraction along a1 to a2, from the signed areas of its ends against b. For (0,0)-(2,2)
    // and (0,2)-(2,0) the areas are -4 and 4, so t = -4 / -8 = 0.5 and the point is (1,1).
    const mpq_class t =
        oracle::Orient(f1, f2, e1) / (oracle::Orient(f1, f2, e1) - oracle::Orient(f1, f2, e2));
    const mpq_class x = e1.first + t * (e2.first - e1.first);
    const mpq_class y = e1.second + t * (e2.second - e1.second);
    ASSERT_EQ(p.X, oracle::Nearest(x)) << "crossing " << i;
    ASSERT_EQ(p.Y, oracle::Nearest(y)) << "crossing " << i;
    ++checked;
  }
  // Pairs that do not cross are skipped, so without this floor the loop could pass having compared
  // next to nothing.
  EXPECT_GT(checked, 500);
}

// --- split points --------------------------------------------------------

TEST(SplitPoints, OrderAlongOneSegmentAndPerSegment) {
  TIntersect engine;
  // The line b climbs through y = 0 at x = 1.5 and comes back down through it at x = 2.5, so a is
  // split twice within its only segment.
  const TPointXY a[] = {{0, 0}, {4, 0}}, b[] = {{1, -1}, {2, 1}, {3, -1}};
  const int32_t na = 2, nb = 3;
  engine.AddPolyline(a, &na, 1, 0, 0, 0, 1);
  engine.AddPolyline(b, &nb, 1, 0, 0, 0, 2);
  ASSERT_TRUE(engine.FindCrossings(0, true, nullptr));
  ASSERT_TRUE(engine.CollectSplitPoints(0, 1));
  const std::vector<TPointXY> p = CrossingList(engine.GetSplitPoints());
  ASSERT_EQ(p.size(), 2u);
  // Working back from the end lets a caller insert in list order: 2.5 at position 2, then 1.5 at
  // position 2 too, gives 0, 1.5, 2.5, 4.
  EXPECT_EQ(p[0].X, 2.5);  // nearest the segment's end first
  EXPECT_EQ(p[1].X, 1.5);
  EXPECT_EQ(engine.GetSplitPositions().Get(1), 2);
  EXPECT_EQ(engine.GetSplitPositions().Get(2), 2);
  EXPECT_FALSE(engine.CollectSplitPoints(0, 1));  // consumed
  ASSERT_TRUE(engine.CollectSplitPoints(0, 2));
  // Inserting at 3 first leaves position 2 valid; the other way round, the first insertion would
  // shift the second place to 4.
  EXPECT_EQ(engine.GetSplitPositions().Get(1), 3);  // the higher position first
  EXPECT_EQ(engine.GetSplitPositions().Get(2), 2);
  EXPECT_FALSE(engine.CollectSplitPoints(0, 99));
  // An unknown key also empties the list, so the points collected for polyline 2 cannot be
  // mistaken for its own.
  EXPECT_EQ(engine.GetSplitPoints().Count(), 0);
}

// --- polygon set ---------------------------------------------------------

std::vector<TPointXY> Ring(const TPolyMetric& P, int32_t Ring) {
  int32_t start = 1;
  // Vertices are numbered through all rings of the polygon, so with ring sizes 2 and 3 the second
  // ring starts at vertex 3.
  for (int32_t r = 1; r < Ring; ++r) start += P.RingSize(r);
  std::vector<TPointXY> out;
  for (int32_t i = 0; i < P.RingSize(Ring); ++i) {
    TPointXY q;
    P.GetVertex(start + i, q);
    out.push_back(q);
  }
  return out;
}

TEST(PolygonSet, EmptySetAndBadPolygons) {
  TCrossPolyPolygonM set;
  // Starts at -1 so that the check below proves a failed search writes 0 instead of leaving the
  // argument alone.
  int32_t count = -1;
  EXPECT_EQ(set.GetPolygons().Count(), 0);
  EXPECT_FALSE(set.FindCrossings(0, count, nullptr));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(set.InsertCrossings());
  const std::vector<TPointXY> pts = {{0, 0}, {1, 1}, {2, 0}};
  EXPECT_FALSE(set.AddPolygon(pts, std::vector<int32_t>{2}, 0, 1));      // sizes short
  // The sizes 4 and -1 add up to the three points given, so a check of the sum alone would let
  // them through.
  EXPECT_FALSE(set.AddPolygon(pts, std::vector<int32_t>{4, -1}, 0, 1));  // negative size
  EXPECT_FALSE(set.AddPolygon(pts, std::vector<int32_t>{}, 0, 1));       // no ring
  EXPECT_TRUE(set.AddPolygon(pts, std::vector<int32_t>{3}, 0, 5));
  // The other attribute does not help: ids have to be unique across the whole set, not per
  // attribute.
  EXPECT_FALSE(set.AddPolygon(pts, std::vector<int32_t>{3}, 1, 5));  // repeated id
  EXPECT_TRUE(set.AddPolygon(pts, std::vector<int32_t>{1, 2}, 0, 0));
  EXPECT_EQ(set.GetPolygons().Count(), 2);
  EXPECT_EQ(set.PolygonKey(2).I2, 6);  // apart from every id of the set
  EXPECT_EQ(set.GetPolygons().Get(0), nullptr);
  EXPECT_EQ(set.GetPolygons().Get(3), nullptr);
}

TEST(PolygonSet, VertexAccess) {
  TPolyMetric p;
  const std::vector<TPointXY> pts = {{0, 0}, {1, 0}, {5, 5}, {6, 5}, {6, 6}};
  ASSERT_TRUE(p.Assign(pts, std::vector<int32_t>{2, 3}));
  int32_t ring = 0, pos = 0;
  EXPECT_TRUE(p.LocateVertex(4, ring, pos));
  EXPECT_EQ(ring, 2);
  EXPECT_EQ(pos, 2);
  // Vertex 6 is one past the last, so it cannot be located, yet the same number is valid for
  // InsertVertex, where it means appending.
  EXPECT_FALSE(p.LocateVertex(6, ring, pos));
  EXPECT_TRUE(p.InsertVertex(6, TPointXY{7, 7}));  // appends to the last ring
  EXPECT_EQ(p.RingSize(2), 4);
  EXPECT_TRUE(p.InsertVertex(3, TPointXY{4, 4}));  // at the second ring's start
  // Position 3 is both the end of ring 1 and the start of ring 2; the insertion goes to the later
  // ring, so ring 1 keeps its two vertices.
  EXPECT_EQ(p.RingSize(1), 2);
  EXPECT_EQ(p.RingSize(2), 5);
  EXPECT_EQ(Ring(p, 2)[0].X, 4);
  EXPECT_FALSE(p.InsertVertex(0, TPointXY{}));
  // The polygon now has 5 + 2 = 7 vertices, so 8 would still append and 9 is the first number
  // refused.
  EXPECT_FALSE(p.InsertVertex(9, TPointXY{}));
  TPointXY q{9, 9};
  p.GetVertex(99, q);
  // A number out of range sets the point to zero; the 9 put in beforehand would show if it had
  // been left untouched.
  EXPECT_EQ(q.X, 0);
  EXPECT_EQ(p.RingSize(3), 0);
}

TEST(PolygonSet, ChainLinkSquaresAndFigureEight) {
  // Two closed squares linked like a chain; ids 0 are numbered apart.
  for (const int32_t id : {1, 0}) {
    TCrossPolyPolygonM set;
    const std::vector<TPointXY> s1 = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    const std::vector<TPointXY> s2 = {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}};
    ASSERT_TRUE(set.AddPolygon(s1, std::vector<int32_t>{5}, 0, id));
    ASSERT_TRUE(set.AddPolygon(s2, std::vector<int32_t>{5}, 0, id == 0 ? 0 : 2));
    int32_t count = 0;
    ASSERT_TRUE(set.FindCrossings(0, count, nullptr));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(set.InsertCrossings());
    const std::vector<TPointXY> r1 = Ring(*set.GetPolygons().Get(1), 1);
    const std::vector<TPointXY> r2 = Ring(*set.GetPolygons().Get(2), 1);
    // Both crossings, (2,1) and (1,2), lie on each square, so the five stored vertices, the
    // repeated closing one included, become seven.
    ASSERT_EQ(r1.size(), 7u);
    ASSERT_EQ(r2.size(), 7u);
    EXPECT_EQ(r1[2].X, 2);  // (2,0) (2,1) (2,2)
    EXPECT_EQ(r1[2].Y, 1);
    EXPECT_EQ(r1[4].X, 1);  // (2,2) (1,2) (0,2)
    EXPECT_EQ(r1[4].Y, 2);
    EXPECT_EQ(r2[1].X, 2);  // (1,1) (2,1) (3,1)
    EXPECT_EQ(r2[1].Y, 1);
  }
  TCrossPolyPolygonM set;
  const std::vector<TPointXY> eight = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}};
  ASSERT_TRUE(set.AddPolygon(eight, std::vector<int32_t>{5}, 0, 1));
  int32_t count = 0;
  ASSERT_TRUE(set.FindCrossings(0, count, nullptr));
  ASSERT_TRUE(set.InsertCrossings());
  const std::vector<TPointXY> r = Ring(*set.GetPolygons().Get(1), 1);
  // The ring becomes (0,0) (1,1) (2,2) (2,0) (1,1) (0,2) (0,0): one crossing point, but two new
  // vertices, at indices 1 and 4.
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[1].X, 1);  // once on each of the two crossing segments
  EXPECT_EQ(r[4].X, 1);
  EXPECT_EQ(set.GetCrossingPoints().Count(), 1);  // still the search's result
  set.ClearCrossings();
  EXPECT_EQ(set.GetCrossingPoints().Count(), 0);
  // ClearCrossings drops the search results only; the polygon stays in the set.
  EXPECT_EQ(set.GetPolygons().Count(), 1);
}

// --- fixtures ------------------------------------------------------------

struct TFixture {
  const char* Name;
  int32_t Crossings;  // -1: the oracle's count alone
  TCrossFailure Failure = TCrossFailure::None;
};

class CrossingFixtures : public ::testing::TestWithParam<TFixture> {};

TEST_P(CrossingFixtures, MatchTheOracleAndAreNodedAfterInsertion) {
  const TFixture& f = GetParam();
  const std::string path = std::string(VARNEL_CROSSING_FIXTURES) + "/" + f.Name + ".txt";
  std::string text, error;
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  cli::TPolylineInput input;
  ASSERT_TRUE(cli::ParsePolylineBlocks(text, f.Name, input, error, true)) << error;
  ASSERT_TRUE(cli::NumberPolylines(input, f.Name, error)) << error;
  const std::vector<TPolygonInput> polygons = testing::ToOracle(input);
  TCrossPolyPolygonM set;
  ASSERT_TRUE(testing::Load(polygons, set));
  int32_t count = 0;
  const bool found = set.FindCrossings(0, count, nullptr);
  // These fixtures return before the oracle is called, since its rational numbers cannot hold a
  // NaN or an infinity.
  if (f.Failure != TCrossFailure::None) {
    EXPECT_FALSE(found);
    EXPECT_EQ(set.Failure(), f.Failure);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(set.GetCrossingPoints().Count(), 0);
    return;
  }
  ASSERT_TRUE(found) << CrossFailureText(set.Failure());
  const oracle::TResult exact = oracle::Crossings(polygons);
  EXPECT_EQ(oracle::CompareCrossings(exact, set.GetCrossingPoints()), "");
  // The fixed count guards against the engine and the oracle sharing a mistake; with -1 the
  // comparison above stands alone.
  if (f.Crossings >= 0) {
    EXPECT_EQ(count, f.Crossings);
  }
  ASSERT_TRUE(set.InsertCrossings());
  // The mode has to be the one searched with, 0 here, because the check searches the new rings
  // again and expects no crossing left inside a segment.
  EXPECT_EQ(oracle::CheckInsertion(polygons, testing::ToOracle(set), exact, 0), "");
}

INSTANTIATE_TEST_SUITE_P(
    All, CrossingFixtures,
    ::testing::Values(
        TFixture{"adjacent_squares", 3}, TFixture{"collinear_box", 2},
        TFixture{"end3_three_ends", 0}, TFixture{"end_on_2seg_middle", 1},
        TFixture{"end_on_ring_start", 1}, TFixture{"end_overlap_lost", 2},
        TFixture{"first_pair_overlap", 4}, TFixture{"first_pair_three", 1},
        TFixture{"float_touch", 1}, TFixture{"grid_unregistered", 1},
        TFixture{"huge_nan", 0, TCrossFailure::TooLarge},
        TFixture{"huge_split", 0, TCrossFailure::TooLarge}, TFixture{"id_collision", 1},
        TFixture{"id_collision_insert", 5}, TFixture{"identical_records_start", 2},
        TFixture{"inf_vertex", 0, TCrossFailure::NonFinite}, TFixture{"key_merge_1e9", 2},
        TFixture{"key_merge_ulp", 2}, TFixture{"key_split", 3},
        TFixture{"nan_vertex", 0, TCrossFailure::NonFinite}, TFixture{"nearparallel_far_point", 0},
        TFixture{"neighbour_rings", 1}, TFixture{"repeated_vertex_steals", 1},
        TFixture{"residual_overlap_rounding", 4}, TFixture{"residual_spike_rounding", -1},
        TFixture{"spike_2seg", 1}, TFixture{"spike_3seg", 1}, TFixture{"thin_box", 1},
        TFixture{"tiny_box", 1}, TFixture{"far_end_cancellation", -1}),
    [](const ::testing::TestParamInfo<TFixture>& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace varnel
