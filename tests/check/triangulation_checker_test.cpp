// The checker's verdicts on hand-made triangulations, good and broken, and
// its grid-pruned counts against brute force on a damaged mesh.

#include "check/triangulation_checker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/robust_predicates.hpp"

namespace varnel::check {
namespace {

struct TMesh {
  std::vector<TTriPoint> Points;
  std::vector<TTriEdge> Edges;
  std::vector<TTriFace> Faces;

  int32_t Point(double x, double y, int32_t num = -1) {
    const auto n = static_cast<int32_t>(Points.size()) + 1;
    Points.push_back({.X = x, .Y = y, .Num = num < 0 ? n : num});
    return n;
  }
  void Edge(int32_t a, int32_t b) { Edges.push_back({.FromPoint = a, .ToPoint = b}); }
  // A face and those of its sides not stored yet.
  void Face(int32_t a, int32_t b, int32_t c) {
    Faces.push_back({a, b, c});
    for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
      const bool known = std::any_of(Edges.begin(), Edges.end(), [&](const TTriEdge& e) {
        return (e.FromPoint == p && e.ToPoint == q) || (e.FromPoint == q && e.ToPoint == p);
      });
      if (!known) Edge(p, q);
    }
  }
  [[nodiscard]] TCheckReport Check() const { return CheckTriangulation(Points, Edges, Faces); }
};

// Expected counts; -1 means "not looked at".
struct TWant {
  int64_t Triangles = -1, Expected = -1, Hull = -1, Crossings = 0, Isolated = 0, Overlaps = 0,
          Enclosed = 0, Inverted = 0, EmptyCircle = 0, Contacts = 0, Bad = 0;
};

void ExpectCounts(const TCheckReport& r, const TWant& w, const std::string& what) {
  SCOPED_TRACE(what);
  if (w.Triangles >= 0) {
    EXPECT_EQ(r.Triangles, w.Triangles);
  }
  if (w.Expected >= 0) {
    EXPECT_EQ(r.ExpectedTriangles, w.Expected);
  }
  if (w.Hull >= 0) {
    EXPECT_EQ(r.HullPoints, w.Hull);
  }
  EXPECT_EQ(r.Crossings, w.Crossings);
  EXPECT_EQ(r.IsolatedPoints, w.Isolated);
  EXPECT_EQ(r.Overlaps, w.Overlaps);
  EXPECT_EQ(r.EnclosedPoints, w.Enclosed);
  EXPECT_EQ(r.InvertedTriangles, w.Inverted);
  EXPECT_EQ(r.EmptyCircleViolations, w.EmptyCircle);
  EXPECT_EQ(r.EdgeContacts, w.Contacts);
  EXPECT_EQ(r.BadRecords, w.Bad);
}

// Unit square 1..4 counter-clockwise from the origin, centre point 5 joined
// to all four corners.
TMesh SquareFan() {
  TMesh m;
  m.Point(0, 0);
  m.Point(1, 0);
  m.Point(1, 1);
  m.Point(0, 1);
  m.Point(0.5, 0.5);
  m.Face(1, 2, 5);
  m.Face(2, 3, 5);
  m.Face(3, 4, 5);
  m.Face(4, 1, 5);
  return m;
}

// An nx x ny lattice with spacing 1, every square split by the diagonal of
// the given direction.
TMesh Lattice(int nx, int ny, bool rising = true) {
  TMesh m;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) m.Point(i, j);
  }
  const auto id = [nx](int i, int j) { return j * nx + i + 1; };
  for (int j = 0; j + 1 < ny; ++j) {
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      if (rising) {
        m.Face(a, b, c);
        m.Face(a, c, d);
      } else {
        m.Face(a, b, d);
        m.Face(b, c, d);
      }
    }
  }
  return m;
}

TEST(TriangulationChecker, GoodTriangulationsPass) {
  {
    const TCheckReport r = SquareFan().Check();
    ExpectCounts(r, {.Triangles = 4, .Expected = 4, .Hull = 4}, "square fan");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.UsablePoints, 5);
  }
  {
    // Collinear hull points count towards h: 2 * 12 - 2 - 10 = 12.
    const TCheckReport r = Lattice(4, 3).Check();
    ExpectCounts(r, {.Triangles = 12, .Expected = 12, .Hull = 10}, "4 x 3 lattice");
    EXPECT_TRUE(r.Ok());
  }
  {
    // Co-circular squares: either diagonal is Delaunay.
    EXPECT_TRUE(Lattice(5, 5, true).Check().Ok());
    EXPECT_TRUE(Lattice(5, 5, false).Check().Ok());
  }
  {
    // Excluded points (Num 0) are ignored wherever they lie, also at a vertex.
    TMesh m = SquareFan();
    m.Point(0.5, 0.5, 0);
    m.Point(0.9, 0.2, 0);
    m.Point(7, 7, 0);
    const TCheckReport r = m.Check();
    ExpectCounts(r, {.Triangles = 4, .Expected = 4, .Hull = 4}, "with excluded points");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.UsablePoints, 5);
  }
  {
    // All usable points collinear: a path of edges and no triangle.
    TMesh m;
    for (int i = 0; i < 5; ++i) m.Point(3.0 * i, 2.0 * i);
    for (int i = 1; i < 5; ++i) m.Edge(i, i + 1);
    const TCheckReport r = m.Check();
    ExpectCounts(r, {.Triangles = 0, .Expected = 0, .Hull = 5}, "collinear path");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.AllCollinear, 1);
    // With no triangle to make, a single edge is an accepted answer too.
    m.Edges.resize(1);
    const TCheckReport one = m.Check();
    EXPECT_EQ(one.IsolatedPoints, 3);
    EXPECT_TRUE(one.Ok());
    EXPECT_EQ(Lattice(3, 2).Check().AllCollinear, 0);
  }
  {
    const TMesh empty;
    EXPECT_TRUE(empty.Check().Ok());
  }
}

TEST(TriangulationChecker, BrokenTriangulationsAreCaught) {
  struct TCase {
    std::string name;
    TMesh mesh;
    TWant want;
  };
  std::vector<TCase> cases;
  {
    TMesh m = SquareFan();  // the second diagonal across two spokes' meeting point
    m.Edge(2, 4);
    cases.push_back({"diagonal through the centre", m, {.Crossings = 0, .Contacts = 4}});
  }
  {
    TMesh m;  // a square with both diagonals as edges
    m.Point(0, 0);
    m.Point(2, 0);
    m.Point(2, 2);
    m.Point(0, 2);
    m.Face(1, 2, 3);
    m.Face(1, 3, 4);
    m.Edge(2, 4);
    cases.push_back({"crossing pair", m, {.Triangles = 2, .Expected = 2, .Crossings = 1}});
  }
  {
    TMesh m;  // an isolated point strictly inside one of two triangles
    m.Point(0, 0);
    m.Point(1, 0);
    m.Point(1, 1);
    m.Point(0, 1);
    m.Point(0.3, 0.6);
    m.Face(1, 2, 3);
    m.Face(1, 3, 4);
    cases.push_back(
        {"isolated enclosed point",
         m,
         {.Triangles = 2, .Expected = 4, .Isolated = 1, .Enclosed = 1, .EmptyCircle = 2}});
  }
  {
    TMesh m;  // two triangles over one edge on the same side
    m.Point(0, 0);
    m.Point(4, 0);
    m.Point(0, 4);
    m.Point(1, 1);
    m.Face(1, 2, 3);
    m.Face(1, 2, 4);
    cases.push_back(
        {"overlapping pair",
         m,
         {.Triangles = 2, .Expected = 3, .Overlaps = 1, .Enclosed = 1, .EmptyCircle = 1}});
  }
  {
    TMesh m = SquareFan();  // the same triangle twice
    m.Faces.push_back({1, 2, 5});
    cases.push_back({"repeated triangle", m, {.Triangles = 5, .Expected = 4, .Overlaps = 1}});
  }
  {
    TMesh m = SquareFan();
    m.Faces.pop_back();
    cases.push_back({"missing triangle", m, {.Triangles = 3, .Expected = 4}});
  }
  {
    TMesh m;  // a kite split along its long diagonal
    m.Point(0, 0);
    m.Point(4, 0);
    m.Point(2, 1);
    m.Point(2, -1);
    m.Face(1, 2, 3);
    m.Face(1, 4, 2);
    cases.push_back(
        {"non-Delaunay quadrilateral", m, {.Triangles = 2, .Expected = 2, .EmptyCircle = 2}});
  }
  {
    TMesh m;  // clockwise triangle
    m.Point(0, 0);
    m.Point(0, 1);
    m.Point(1, 0);
    m.Face(1, 2, 3);
    cases.push_back({"clockwise triangle", m, {.Triangles = 1, .Expected = 1, .Inverted = 1}});
  }
  {
    TMesh m;  // flat triangle over collinear points
    m.Point(0, 0);
    m.Point(1, 1);
    m.Point(2, 2);
    m.Edge(1, 2);
    m.Edge(2, 3);
    m.Faces.push_back({1, 2, 3});
    cases.push_back({"flat triangle", m, {.Triangles = 1, .Expected = 0, .Inverted = 1}});
  }
  {
    TMesh m;  // collinear edges overlapping, and a T junction
    m.Point(0, 0);
    m.Point(2, 0);
    m.Point(1, 0);
    m.Point(3, 0);
    m.Point(1, 5);
    m.Edge(1, 2);
    m.Edge(3, 4);
    m.Edge(3, 5);
    cases.push_back({"collinear overlap and T junction", m, {.Contacts = 2}});
  }
  {
    TMesh m = SquareFan();  // records that name no usable point
    m.Point(0.2, 0.1, 0);   // point 6, excluded
    m.Point(std::numeric_limits<double>::quiet_NaN(), 0);
    m.Edge(1, 6);
    m.Edge(2, 99);
    m.Edge(3, 3);
    m.Faces.push_back({1, 2, 6});
    m.Faces.push_back({1, 1, 2});
    cases.push_back({"bad records", m, {.Triangles = 6, .Expected = 4, .Bad = 6}});
  }
  for (const TCase& c : cases) {
    const TCheckReport r = c.mesh.Check();
    ExpectCounts(r, c.want, c.name);
    EXPECT_FALSE(r.Ok()) << c.name;
  }
}

// One ulp decides which diagonal of a nearly co-circular square is
// Delaunay, at magnitudes from 1e-9 to 1e9 and far from the origin.
TEST(TriangulationChecker, EmptyCircleVerdictIsExact) {
  for (const double scale : {1e-9, 1.0, 1e9}) {
    for (const double shift : {0.0, 1e6}) {
      const double one = std::nextafter(scale, 2 * scale);  // a hair beyond the circle
      const auto square = [&](bool diagonal13) {
        TMesh m;
        m.Point(shift, shift);
        m.Point(shift + scale, shift);
        m.Point(shift + scale, shift + scale);
        m.Point(shift, shift + one);
        if (diagonal13) {
          m.Face(1, 2, 3);
          m.Face(1, 3, 4);
        } else {
          m.Face(1, 2, 4);
          m.Face(2, 3, 4);
        }
        return m.Check();
      };
      const std::string at = "scale " + std::to_string(scale) + " shift " + std::to_string(shift);
      const TCheckReport good = square(true), bad = square(false);
      // The shift may round point 4 back onto the circle; then both are fine.
      const bool onCircle = InCircleSign(shift, shift, shift + scale, shift, shift + scale,
                                         shift + scale, shift, shift + one) == 0;
      EXPECT_TRUE(good.Ok()) << at;
      EXPECT_EQ(bad.EmptyCircleViolations, onCircle ? 0 : 2) << at;
    }
  }
}

// Two bands of points with empty rows between them: the circle of a tall
// triangle is centred in the gap and holds points of a band only, far from
// the grid row of its centre.
TEST(TriangulationChecker, EmptyCircleSeesPointsFarFromTheCentreRow) {
  TMesh m;
  for (const double y : {0.0, 0.5, 9.5, 10.0}) {
    for (int i = 0; i < 20; ++i) m.Point(i, y);
  }
  m.Faces.push_back({6, 7, 66});  // (5, 0), (6, 0), (5, 10): holds (5, 0.5) and (6, 0.5)
  EXPECT_EQ(m.Check().EmptyCircleViolations, 1);
  m.Faces.back() = {6, 7, 27};  // (5, 0), (6, 0), (6, 0.5): a right triangle, its circle is empty
  EXPECT_EQ(m.Check().EmptyCircleViolations, 0);
}

// The same lattice triangulation checks out at every scale and offset.
TEST(TriangulationChecker, ScaledLatticeStaysValid) {
  for (const double scale : {1e-9, 1e-3, 1.0, 1e3, 1e9}) {
    for (const double shift : {0.0, -1e5}) {
      TMesh m = Lattice(7, 5, false);
      for (TTriPoint& p : m.Points) {
        p.X = p.X * scale + shift;
        p.Y = p.Y * scale * 0.5 + shift;
      }
      const TCheckReport r = m.Check();
      EXPECT_TRUE(r.Ok()) << scale << " " << shift;
      EXPECT_EQ(r.ExpectedTriangles, 48);
    }
  }
}

// A jittered lattice with random damage (flipped diagonals, extra edges and
// triangles, dropped triangles): the grid-pruned counts equal brute force.
TEST(TriangulationChecker, CountsMatchBruteForceOnDamagedMesh) {
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::uniform_int_distribution<int> coin(0, 9);
  for (int round = 0; round < 4; ++round) {
    const int nx = 18, ny = 11;
    TMesh m;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        // Rotated so that circumcircles straddle rows and columns of any grid.
        const double x = i * 1.5 + jitter(rng), y = j + jitter(rng) * 0.5, angle = 0.4 * round;
        m.Point(x * std::cos(angle) - y * std::sin(angle),
                x * std::sin(angle) + y * std::cos(angle));
      }
    }
    const auto id = [nx](int i, int j) { return j * nx + i + 1; };
    for (int j = 0; j + 1 < ny; ++j) {
      for (int i = 0; i + 1 < nx; ++i) {
        const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
        const int roll = coin(rng);
        if (roll == 0) continue;  // hole
        if (roll < 5) {
          m.Face(a, b, c);
          m.Face(a, c, d);
        } else {
          m.Face(a, b, d);
          m.Face(b, c, d);
        }
        if (roll == 9) m.Face(a, b, c);  // overlaps the square's other split
      }
    }
    std::uniform_int_distribution<int32_t> any(1, static_cast<int32_t>(m.Points.size()));
    for (int k = 0; k < 15; ++k) m.Edge(any(rng), any(rng));  // long random chords
    const TCheckReport r = m.Check();

    // Brute force with the same exact predicates.
    const auto at = [&](int32_t n) { return m.Points[static_cast<size_t>(n - 1)]; };
    const auto orient = [&](int32_t a, int32_t b, int32_t c) {
      return Orient2dSign(at(a).X, at(a).Y, at(b).X, at(b).Y, at(c).X, at(c).Y);
    };
    std::vector<TTriFace> ccw;
    for (const TTriFace& f : m.Faces) {
      if (orient(f.A, f.B, f.C) > 0) ccw.push_back(f);
    }
    int64_t crossings = 0, enclosed = 0, overlaps = 0, circle = 0;
    std::vector<std::pair<int32_t, int32_t>> live;
    for (const TTriEdge& e : m.Edges) {
      if (e.FromPoint != e.ToPoint) live.emplace_back(e.FromPoint, e.ToPoint);
    }
    for (size_t i = 0; i < live.size(); ++i) {
      for (size_t j = i + 1; j < live.size(); ++j) {
        const auto [a, b] = live[i];
        const auto [c, d] = live[j];
        if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0)
          ++crossings;
      }
    }
    for (int32_t p = 1; p <= static_cast<int32_t>(m.Points.size()); ++p) {
      for (const TTriFace& f : ccw) {
        if (orient(f.A, f.B, p) > 0 && orient(f.B, f.C, p) > 0 && orient(f.C, f.A, p) > 0) {
          ++enclosed;
          break;
        }
      }
    }
    for (size_t i = 0; i < ccw.size(); ++i) {
      for (size_t j = i + 1; j < ccw.size(); ++j) {
        const int32_t s[3] = {ccw[i].A, ccw[i].B, ccw[i].C}, t[3] = {ccw[j].A, ccw[j].B, ccw[j].C};
        const auto separated = [&](const int32_t(&u)[3], const int32_t(&v)[3]) {
          for (int e = 0; e < 3; ++e) {
            bool allOut = true;
            for (int k = 0; k < 3; ++k) allOut = allOut && orient(u[e], u[(e + 1) % 3], v[k]) <= 0;
            if (allOut) return true;
          }
          return false;
        };
        overlaps += !separated(s, t) && !separated(t, s);
      }
      for (int32_t p = 1; p <= static_cast<int32_t>(m.Points.size()); ++p) {
        const TTriFace& f = ccw[i];
        if (p == f.A || p == f.B || p == f.C) continue;
        if (InCircleSign(at(f.A).X, at(f.A).Y, at(f.B).X, at(f.B).Y, at(f.C).X, at(f.C).Y, at(p).X,
                         at(p).Y) > 0) {
          ++circle;
          break;
        }
      }
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(r.Crossings, crossings);
    EXPECT_EQ(r.EnclosedPoints, enclosed);
    EXPECT_EQ(r.Overlaps, overlaps);
    EXPECT_EQ(r.EmptyCircleViolations, circle);
    EXPECT_EQ(r.InvertedTriangles, static_cast<int64_t>(m.Faces.size() - ccw.size()));
    // The damage is real: every kind shows up in these rounds.
    EXPECT_GT(crossings, 0);
    EXPECT_GT(overlaps, 0);
    EXPECT_GT(circle, 0);
    EXPECT_FALSE(r.Ok());
  }
}

// Sound triangulations (no hole, no overlap) of a jittered lattice, each
// square split by a random diagonal or by the Delaunay one: the count of
// faces whose circle holds a point equals brute force, whether the split
// leaves some or none.
TEST(TriangulationChecker, EmptyCircleCountOfSoundMeshesMatchesBruteForce) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::uniform_int_distribution<int> coin(0, 1);
  for (const bool delaunay : {false, true}) {
    const int nx = 16, ny = 12;
    TMesh m;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) m.Point(i + jitter(rng), j + jitter(rng));
    }
    const auto at = [&](int32_t n) { return m.Points[static_cast<size_t>(n - 1)]; };
    const auto inCircle = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
      return InCircleSign(at(a).X, at(a).Y, at(b).X, at(b).Y, at(c).X, at(c).Y, at(d).X, at(d).Y);
    };
    const auto id = [nx](int i, int j) { return j * nx + i + 1; };
    // Only the interior points of the lattice move, so every square stays
    // convex and the hull keeps its straight sides.
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        if (i == 0 || j == 0 || i == nx - 1 || j == ny - 1) {
          m.Points[static_cast<size_t>(id(i, j) - 1)] = {
              .X = 1.0 * i, .Y = 1.0 * j, .Num = id(i, j)};
        }
      }
    }
    for (int j = 0; j + 1 < ny; ++j) {
      for (int i = 0; i + 1 < nx; ++i) {
        const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
        const bool rising = delaunay ? inCircle(a, b, c, d) <= 0 : coin(rng) == 0;
        if (rising) {
          m.Face(a, b, c);
          m.Face(a, c, d);
        } else {
          m.Face(a, b, d);
          m.Face(b, c, d);
        }
      }
    }
    int64_t circle = 0;
    for (const TTriFace& f : m.Faces) {
      for (int32_t p = 1; p <= static_cast<int32_t>(m.Points.size()); ++p) {
        if (p != f.A && p != f.B && p != f.C && inCircle(f.A, f.B, f.C, p) > 0) {
          ++circle;
          break;
        }
      }
    }
    SCOPED_TRACE(delaunay ? "Delaunay diagonals" : "random diagonals");
    const TCheckReport r = m.Check();
    EXPECT_EQ(r.EmptyCircleViolations, circle);
    EXPECT_EQ(r.Triangles, r.ExpectedTriangles);
    EXPECT_EQ(r.Overlaps, 0);
    EXPECT_EQ(circle == 0, delaunay);
    EXPECT_EQ(r.Ok(), delaunay);
    // One more live edge, a chord across the lattice, crosses sides and
    // passes through points.
    m.Edge(id(0, 0), id(nx - 1, ny - 1));
    const TCheckReport chord = m.Check();
    EXPECT_GT(chord.Crossings, 0);
    EXPECT_FALSE(chord.Ok());
  }
}

// Every integer point of a circle with hundreds of them, as a fan from one
// of them: each face's circle is the circle itself and holds every point on
// it, none inside.
TEST(TriangulationChecker, FanOfCocircularPointsIsDelaunay) {
  const double r = 5.0 * 5 * 5 * 13 * 17 * 29;
  std::vector<std::pair<double, double>> onCircle;
  for (double x = -r; x <= r; ++x) {
    const double y = std::round(std::sqrt(r * r - x * x));
    if (x * x + y * y != r * r) continue;
    onCircle.emplace_back(x, y);
    if (y != 0) onCircle.emplace_back(x, -y);
  }
  std::sort(onCircle.begin(), onCircle.end(), [](const auto& p, const auto& q) {
    return std::atan2(p.second, p.first) < std::atan2(q.second, q.first);
  });
  ASSERT_GT(onCircle.size(), 500u);
  TMesh m;
  for (const auto& [x, y] : onCircle) m.Point(x, y);
  const auto n = static_cast<int32_t>(onCircle.size());
  for (int32_t k = 2; k < n; ++k) m.Face(1, k, k + 1);
  const TCheckReport r2 = m.Check();
  EXPECT_TRUE(r2.Ok());
  EXPECT_EQ(r2.HullPoints, n);
  EXPECT_EQ(r2.EmptyCircleViolations, 0);
}

}  // namespace
}  // namespace varnel::check
