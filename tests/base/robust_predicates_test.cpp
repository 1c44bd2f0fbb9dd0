// Exact signs of Orient2dSign, InCircleSign and CompareDistanceSign,
// cross-checked against GMP rationals on inputs chosen to defeat a
// floating-point evaluation.

#include "base/robust_predicates.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace varnel {
namespace {

// RAII rational, enough for the two determinants.
class TQ {
 public:
  TQ() { mpq_init(v_); }
  explicit TQ(double d) {
    mpq_init(v_);
    mpq_set_d(v_, d);  // exact for every finite double
  }
  ~TQ() { mpq_clear(v_); }
  TQ(const TQ& o) {
    mpq_init(v_);
    mpq_set(v_, o.v_);
  }
  TQ& operator=(const TQ& o) {
    mpq_set(v_, o.v_);
    return *this;
  }
  friend TQ operator-(const TQ& a, const TQ& b) {
    TQ r;
    mpq_sub(r.v_, a.v_, b.v_);
    return r;
  }
  friend TQ operator+(const TQ& a, const TQ& b) {
    TQ r;
    mpq_add(r.v_, a.v_, b.v_);
    return r;
  }
  friend TQ operator*(const TQ& a, const TQ& b) {
    TQ r;
    mpq_mul(r.v_, a.v_, b.v_);
    return r;
  }
  [[nodiscard]] int Sign() const { return mpq_sgn(v_); }

 private:
  mpq_t v_;
};

int RefOrient(const double (&p)[6]) {
  const TQ ax(p[0]), ay(p[1]), bx(p[2]), by(p[3]), cx(p[4]), cy(p[5]);
  return ((ax - cx) * (by - cy) - (ay - cy) * (bx - cx)).Sign();
}

int RefInCircle(const double (&p)[8]) {
  const TQ dx(p[6]), dy(p[7]);
  const TQ adx = TQ(p[0]) - dx, ady = TQ(p[1]) - dy;
  const TQ bdx = TQ(p[2]) - dx, bdy = TQ(p[3]) - dy;
  const TQ cdx = TQ(p[4]) - dx, cdy = TQ(p[5]) - dy;
  const TQ det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                 (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                 (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return det.Sign();
}

int RefCompareDistance(const double (&p)[6]) {
  const TQ px(p[0]), py(p[1]);
  const TQ qx = TQ(p[2]) - px, qy = TQ(p[3]) - py;
  const TQ rx = TQ(p[4]) - px, ry = TQ(p[5]) - py;
  return ((qx * qx + qy * qy) - (rx * rx + ry * ry)).Sign();
}

int Orient(const double (&p)[6]) { return Orient2dSign(p[0], p[1], p[2], p[3], p[4], p[5]); }
int InCircle(const double (&p)[8]) {
  return InCircleSign(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

std::string Show(const double* p, int n) {
  std::string s;
  char buf[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%a ", p[i]);
    s += buf;
  }
  return s;
}

// V moved by a random count of units in the last place, -Most to Most.
double Nudged(std::mt19937_64& Rng, double V, int Most) {
  std::uniform_int_distribution<int> ulps(-Most, Most);
  for (int k = ulps(Rng); k != 0; k += k > 0 ? -1 : 1) {
    V = std::nextafter(V, k > 0 ? 1e308 : -1e308);
  }
  return V;
}

// Every stage that accepts the input must agree with the rational answer.
void ExpectOrientExact(const double (&p)[6]) {
  const int ref = RefOrient(p);
  ASSERT_EQ(Orient(p), ref) << Show(p, 6);
  ASSERT_EQ(predicates_detail::Orient2dIntegerStage(p), ref) << Show(p, 6);
  int sign = 7;
  if (predicates_detail::Orient2dExpansionStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 6);
  }
  sign = 7;
  if (predicates_detail::Orient2dNarrowStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 6);
  }
  sign = 7;
  if (predicates_detail::Orient2dAdaptiveStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 6);
  }
  sign = 7;
  if (predicates_detail::Orient2dTinyStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 6);
  }
  // Swapping a and b flips the sign; a cyclic shift keeps it.
  ASSERT_EQ(Orient2dSign(p[2], p[3], p[0], p[1], p[4], p[5]), -ref) << Show(p, 6);
  ASSERT_EQ(Orient2dSign(p[2], p[3], p[4], p[5], p[0], p[1]), ref) << Show(p, 6);
}

void ExpectInCircleExact(const double (&p)[8]) {
  const int ref = RefInCircle(p);
  ASSERT_EQ(InCircle(p), ref) << Show(p, 8);
  ASSERT_EQ(predicates_detail::InCircleIntegerStage(p), ref) << Show(p, 8);
  int sign = 7;
  if (predicates_detail::InCircleExpansionStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 8);
  }
  sign = 7;
  if (predicates_detail::InCircleNarrowStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 8);
  }
  sign = 7;
  if (predicates_detail::InCircleShortStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 8);
  }
  sign = 7;
  if (predicates_detail::InCircleAdaptiveStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 8);
  }
  sign = 7;
  if (predicates_detail::InCircleTinyStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 8);
  }
  ASSERT_EQ(InCircleSign(p[2], p[3], p[0], p[1], p[4], p[5], p[6], p[7]), -ref) << Show(p, 8);
}

// Every stage agrees with the rationals; swapping q and r flips the sign.
void ExpectDistanceExact(const double (&p)[6]) {
  const int ref = RefCompareDistance(p);
  ASSERT_EQ(CompareDistanceSign(p[0], p[1], p[2], p[3], p[4], p[5]), ref) << Show(p, 6);
  ASSERT_EQ(predicates_detail::CompareDistanceIntegerStage(p), ref) << Show(p, 6);
  int sign = 7;
  if (predicates_detail::CompareDistanceNarrowStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 6);
  }
  sign = 7;
  if (predicates_detail::CompareDistanceExpansionStage(p, sign)) {
    ASSERT_EQ(sign, ref) << Show(p, 6);
  }
  ASSERT_EQ(CompareDistanceSign(p[0], p[1], p[4], p[5], p[2], p[3]), -ref) << Show(p, 6);
}

TEST(RobustPredicates, LabelledSigns) {
  struct TOrientCase {
    const char* name;
    double p[6];
    int sign;
  };
  const TOrientCase orient[] = {
      {"left turn", {0, 0, 1, 0, 0, 1}, 1},
      {"right turn", {0, 0, 0, 1, 1, 0}, -1},
      {"collinear, c beyond b", {0, 0, 1, 1, 2, 2}, 0},
      {"collinear, c between", {0, 0, 4, 2, 2, 1}, 0},
      {"a equals b", {3, 3, 3, 3, 7, -1}, 0},
      {"all equal", {5, 5, 5, 5, 5, 5}, 0},
      {"one ulp left of y = x", {0, 0, 1, 1, 0.5, std::nextafter(0.5, 1.0)}, 1},
      {"one ulp right of y = x", {0, 0, 1, 1, 0.5, std::nextafter(0.5, 0.0)}, -1},
      {"tiny subnormal triangle", {0, 0, 0x1p-1074, 0, 0, 0x1p-1074}, 1},
      {"huge triangle", {-1e308, -1e308, 1e308, -1e308, 0, 1e308}, 1},
      {"differences overflow, collinear",
       {-1.7e308, -1.7e308, 1.7e308, 1.7e308, 0x1p1000, 0x1p1000},
       0},
      {"differences overflow, left", {-1.7e308, 0, 1.7e308, 0, 0, 0x1p-1074}, 1},
      {"1e-300 below a huge y = x, seen going down", {1e300, 1e300, -1e300, -1e300, 1e-300, 0}, 1},
  };
  for (const TOrientCase& c : orient) {
    EXPECT_EQ(Orient(c.p), c.sign) << c.name;
    EXPECT_EQ(RefOrient(c.p), c.sign) << c.name;
  }

  struct TInCircleCase {
    const char* name;
    double p[8];
    int sign;
  };
  const TInCircleCase incircle[] = {
      {"centre of ccw circle", {0, 0, 2, 0, 0, 2, 1, 1}, 1},
      {"far outside", {0, 0, 2, 0, 0, 2, 5, 5}, -1},
      {"centre, clockwise abc", {0, 0, 0, 2, 2, 0, 1, 1}, -1},
      {"co-circular square", {0, 0, 1, 0, 1, 1, 0, 1}, 0},
      {"co-circular 3-4-5 lattice", {5, 0, 3, 4, -4, 3, 0, -5}, 0},
      {"collinear abc, d left of a->c", {0, 0, 1, 0, 2, 0, 1, 1}, 1},
      {"collinear abc, d right of a->c", {0, 0, 1, 0, 2, 0, 1, -1}, -1},
      {"collinear abc, d on the line", {0, 0, 1, 0, 2, 0, 7, 0}, 0},
      {"one ulp inside", {5, 0, 3, 4, -4, 3, 0, std::nextafter(-5.0, 0.0)}, 1},
      {"one ulp outside", {5, 0, 3, 4, -4, 3, 0, std::nextafter(-5.0, -6.0)}, -1},
      {"subnormal square", {0, 0, 0x1p-1070, 0, 0x1p-1070, 0x1p-1070, 0, 0x1p-1070}, 0},
      {"huge square", {0, 0, 0x1p1020, 0, 0x1p1020, 0x1p1020, 0, 0x1p1020}, 0},
      {"huge, centre", {-1e308, -1e308, 1e308, -1e308, 1e308, 1e308, 0, 0}, 1},
  };
  for (const TInCircleCase& c : incircle) {
    EXPECT_EQ(InCircle(c.p), c.sign) << c.name;
    EXPECT_EQ(RefInCircle(c.p), c.sign) << c.name;
  }
}

TEST(RobustPredicates, NonFiniteInputGivesZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double bad : {inf, -inf, nan}) {
    for (int slot = 0; slot < 8; ++slot) {
      double p[8] = {0, 0, 2, 0, 0, 2, 1, 1};
      p[slot] = bad;
      EXPECT_EQ(InCircle(p), 0) << slot;
      if (slot < 6) {
        double q[6] = {0, 0, 1, 0, 0, 1};
        q[slot] = bad;
        EXPECT_EQ(Orient(q), 0) << slot;
      }
    }
  }
}

// A point swept over a 64 x 64 ulp grid around a line with a slope that no
// double holds, at magnitudes from 1e-300 to 1e300 (scaled by powers of ten,
// so the scaled points are themselves rounded).
TEST(RobustPredicates, OrientNearLinesMatchesRationals) {
  const double lines[][4] = {{12, 12, 24, 24}, {0.1, 0.3, 0.7, 2.1}, {-3.3, 1e-3, 17.1, 9.9}};
  for (int e = -300; e <= 300; e += 50) {
    const double s = std::pow(10.0, e);
    for (const auto& l : lines) {
      const double ax = l[0] * s, ay = l[1] * s, bx = l[2] * s, by = l[3] * s;
      // The midpoint, rounded: within an ulp or two of the line.
      const double mx = ax + (bx - ax) * 0.5, my = ay + (by - ay) * 0.5;
      double x = mx;
      for (int i = 0; i < 64; ++i, x = std::nextafter(x, 2 * std::fabs(x) + 1)) {
        double y = my;
        for (int j = 0; j < 64; ++j, y = std::nextafter(y, 2 * std::fabs(y) + 1)) {
          const double p[6] = {ax, ay, bx, by, x, y};
          ExpectOrientExact(p);
        }
      }
    }
  }
}

// The stage in doubles for differences of few bits, at the edge of what it
// takes: points of the circle of radius 65 stretched by odd factors up to
// 31 (differences up to 4030, twelve bits) and past it (63: thirteen bits;
// 1001 and 65535, where doubles would round and get signs wrong), the last
// point moved by one or not. Orientations and distance comparisons of the
// same points, spread further, likewise.
TEST(RobustPredicates, NarrowStagesExactAtTheirLimit) {
  std::vector<std::pair<double, double>> circle;  // x^2 + y^2 = 65^2
  for (int x = -65; x <= 65; ++x) {
    for (int y = -65; y <= 65; ++y) {
      if (x * x + y * y == 65 * 65) circle.emplace_back(x, y);
    }
  }
  std::mt19937_64 rng(20261219);
  std::uniform_int_distribution<std::size_t> pick(0, circle.size() - 1);
  for (const double stretch : {1.0, 3.0, 31.0, 63.0, 1001.0, 65535.0}) {
    int taken = 0;
    for (int trial = 0; trial < 2000; ++trial) {
      double p[8];
      for (int v = 0; v < 4; ++v) {
        const auto& q = circle[pick(rng)];
        p[2 * v] = q.first * stretch + 5000;
        p[2 * v + 1] = q.second * stretch - 7000;
      }
      p[6 + (trial & 1)] += (trial % 3) - 1.0;
      ExpectInCircleExact(p);
      int sign = 7;
      taken += predicates_detail::InCircleNarrowStage(p, sign) ? 1 : 0;
      const double o[6] = {p[0] * 8191, p[1] * 8191, p[2], p[3] * 8191, p[4] + 1, p[5]};
      ExpectOrientExact(o);
      ExpectDistanceExact(o);
    }
    // Twelve bits of difference or fewer are decided there; more not always.
    if (stretch < 63) {
      EXPECT_EQ(taken, 2000) << stretch;
    } else {
      EXPECT_LT(taken, 2000) << stretch;
    }
  }
}

// Integer points of circles with many lattice points, translated, scaled by
// powers of two (exact, so the quadruples stay co-circular), perturbed by a
// few ulps, and rotated by an angle (rounded, so nearly co-circular).
TEST(RobustPredicates, InCircleLatticeCirclesMatchRationals) {
  std::vector<std::pair<double, double>> circle;  // x^2 + y^2 = 65^2
  for (int x = -65; x <= 65; ++x) {
    for (int y = -65; y <= 65; ++y) {
      if (x * x + y * y == 65 * 65) circle.emplace_back(x, y);
    }
  }
  ASSERT_GE(circle.size(), 30u);
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, circle.size() - 1);
  const int scales[] = {-1060, -1000, -500, -30, 0, 40, 500, 950};
  const double shifts[] = {0, 1000, -123456789};
  for (const int k : scales) {
    for (const double t : shifts) {
      for (int trial = 0; trial < 200; ++trial) {
        double p[8];
        for (int v = 0; v < 4; ++v) {
          const auto& q = circle[pick(rng)];
          p[2 * v] = std::ldexp(q.first + t, k);
          p[2 * v + 1] = std::ldexp(q.second - t, k);
        }
        ASSERT_EQ(InCircle(p), 0) << Show(p, 8);
        ExpectInCircleExact(p);
        // Integer points whose differences the filter's range holds: the
        // short stage takes them (and the quadruple of four points is exact).
        int shortSign = 7;
        const bool shortTaken = predicates_detail::InCircleShortStage(p, shortSign);
        if (k > -150 && k < 150) {
          ASSERT_TRUE(shortTaken) << Show(p, 8);
          ASSERT_EQ(shortSign, 0) << Show(p, 8);
        }
        for (int slot = 6; slot < 8; ++slot) {
          double w[8];
          std::memcpy(w, p, sizeof w);
          for (int u = 0; u < 3; ++u) {
            w[slot] = std::nextafter(w[slot], (trial & 1) ? 1e308 : -1e308);
            ExpectInCircleExact(w);
          }
        }
      }
    }
  }
  for (const double angle : {0.1, 0.7853981633974483, 2.5}) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (int trial = 0; trial < 2000; ++trial) {
      double p[8];
      for (int v = 0; v < 4; ++v) {
        const auto& q = circle[pick(rng)];
        p[2 * v] = q.first * c - q.second * s;
        p[2 * v + 1] = q.first * s + q.second * c;
      }
      ExpectInCircleExact(p);
    }
  }
}

// Coordinates drawn from a small set of wildly different magnitudes, so that
// equal values make exact zeros and the spans exceed what the expansion stage
// accepts.
TEST(RobustPredicates, MixedMagnitudesMatchRationals) {
  const double values[] = {0.0,       1.0,        -1.0,      3.0,
                           1e-300,    -1e-300,    1e300,     -1e300,
                           0x1p-1074, -0x1p-1074, 1.7e308,   -1.7e308,
                           0.1,       2.5e150,    -2.5e-150, std::numeric_limits<double>::max()};
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
  int zeros = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    double p[8];
    for (double& v : p) v = values[pick(rng)];
    double q[6];
    std::memcpy(q, p, sizeof q);
    ExpectOrientExact(q);
    if (trial % 4 == 0) ExpectInCircleExact(p);
    zeros += RefOrient(q) == 0;
  }
  EXPECT_GT(zeros, 100);  // the sweep does reach exact degeneracies
}

// Points on a line moved by a unit in the last place, the one at x = 0 to
// a subnormal or a tiny y: spans too wide for the expansion stage, which
// the stage without the tiny coordinates decides unless the rest is
// degenerate too (and then the integer stage does).
TEST(RobustPredicates, TinyCoordinatesMatchRationals) {
  std::mt19937_64 rng(41);
  std::uniform_int_distribution<int> index(1, 20000);
  std::uniform_int_distribution<int> ulps(-1, 1);
  std::uniform_int_distribution<int> tinyExponent(-1074, -300);
  const auto nudge = [&](double v) {
    const int k = ulps(rng);
    return k == 0 ? v : std::nextafter(v, k > 0 ? 1e308 : -1e308);
  };
  int decided = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    const double tiny = (trial % 2 == 0 ? 1.0 : -1.0) * std::ldexp(1.0, tinyExponent(rng));
    double line[6];
    for (int k = 0; k < 3; ++k) {
      const double x = index(rng);
      line[2 * k] = x;
      line[2 * k + 1] = nudge(0.3 * x);
    }
    const double o[6] = {0.0, tiny, line[0], line[1], line[2], line[3]};
    ExpectOrientExact(o);
    const double c[8] = {line[0], line[1], 0.0, tiny, line[2], line[3], line[4], line[5]};
    ExpectInCircleExact(c);
    int sign = 0;
    decided += predicates_detail::InCircleTinyStage(c, sign) ? 1 : 0;
    // The tiny point as the one tested against the others' circle.
    const double d[8] = {line[0], line[1], line[2], line[3], line[4], line[5], tiny, 0.0};
    ExpectInCircleExact(d);
  }
  EXPECT_GT(decided, 3000);  // most are decided without the integer stage
}

// Points on lines placed by rounded arithmetic, some nudged by a unit or two
// in the last place: as for the circles, the adaptive stage must decide
// from the differences' tails.
TEST(RobustPredicates, RoundedLinesMatchRationals) {
  std::mt19937_64 rng(3407);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-180, 180);
  const auto nudge = [&](double v) { return Nudged(rng, v, 2); };
  int decided = 0;
  const int trials = 20000;
  for (int trial = 0; trial < trials; ++trial) {
    const double s = std::ldexp(1.0, exponent(rng));
    const double slope = unit(rng) * 3, offset = unit(rng) * s;
    double p[6];
    for (int v = 0; v < 3; ++v) {
      const double x = unit(rng) * s * 1000;
      p[2 * v] = x;
      p[2 * v + 1] = trial % 2 == 0 ? nudge(offset + slope * x) : offset + slope * x;
    }
    ExpectOrientExact(p);
    int sign = 7;
    decided += predicates_detail::Orient2dAdaptiveStage(p, sign) ? 1 : 0;
  }
  EXPECT_GT(decided, trials * 9 / 10);  // the exact stages are rarely needed
}

// Points on circles placed by rounded sines and cosines, each nudged by a
// few units in the last place: the determinant is of the size of the
// rounding errors of the differences, where the adaptive stage must decide
// from their tails, and the exact stages where it cannot.
TEST(RobustPredicates, RoundedCirclesMatchRationals) {
  std::mt19937_64 rng(1207);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-180, 180);
  const auto nudge = [&](double v) { return Nudged(rng, v, 2); };
  int decided = 0;
  const int trials = 20000;
  for (int trial = 0; trial < trials; ++trial) {
    const double r = std::ldexp(1.0 + unit(rng) / 2, exponent(rng));
    // Centres from the circle's own size to far beyond it.
    const double far = std::ldexp(r, trial % 40);
    const double ox = unit(rng) * far, oy = unit(rng) * far;
    double p[8];
    for (int v = 0; v < 4; ++v) {
      const double angle = unit(rng) * 3.14159;
      p[2 * v] = trial % 3 == 0 ? nudge(ox + r * std::cos(angle)) : ox + r * std::cos(angle);
      p[2 * v + 1] = trial % 3 == 0 ? nudge(oy + r * std::sin(angle)) : oy + r * std::sin(angle);
    }
    ExpectInCircleExact(p);
    int sign = 7;
    decided += predicates_detail::InCircleAdaptiveStage(p, sign) ? 1 : 0;
  }
  EXPECT_GT(decided, trials * 9 / 10);  // the exact stages are rarely needed
}

// Random bit patterns (finite only) and random near-collinear and
// near-co-circular points built by rounded arithmetic at random magnitudes.
TEST(RobustPredicates, RandomInputsMatchRationals) {
  std::mt19937_64 rng(99);
  const auto randomFinite = [&rng] {
    for (;;) {
      const uint64_t bits = rng();
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      if (std::isfinite(d)) return d;
    }
  };
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int trial = 0; trial < 3000; ++trial) {
    double p[8];
    for (double& v : p) v = randomFinite();
    double q[6];
    std::memcpy(q, p, sizeof q);
    ExpectOrientExact(q);
    ExpectInCircleExact(p);
  }
  for (int trial = 0; trial < 3000; ++trial) {
    const double s = std::pow(10.0, exponent(rng));
    const double ox = unit(rng) * s * 100, oy = unit(rng) * s * 100;
    const double ax = ox + unit(rng) * s, ay = oy + unit(rng) * s;
    const double bx = ox + unit(rng) * s, by = oy + unit(rng) * s;
    const double t = unit(rng) * 3;
    const double q[6] = {ax, ay, bx, by, ax + t * (bx - ax), ay + t * (by - ay)};
    ExpectOrientExact(q);
    double p[8];
    const double r = s * (1 + unit(rng));
    for (int v = 0; v < 4; ++v) {
      const double angle = unit(rng) * 3.14159;
      p[2 * v] = ox + r * std::cos(angle);
      p[2 * v + 1] = oy + r * std::sin(angle);
    }
    ExpectInCircleExact(p);
  }
}

TEST(RobustPredicates, CompareDistanceLabelledSigns) {
  struct TCase {
    const char* name;
    double p[6];
    int sign;
  };
  const TCase cases[] = {
      {"q nearer", {0, 0, 1, 0, 0, 2}, -1},
      {"q farther", {0, 0, 3, 4, 1, 1}, 1},
      {"same distance, other place", {0, 0, 3, 4, 5, 0}, 0},
      {"q equals r", {1, 2, 7, 7, 7, 7}, 0},
      {"q at p", {2, 2, 2, 2, 2, 3}, -1},
      // (1e17 - 1)^2 and (1e17)^2 round to one double.
      {"ties after rounding, far", {1e17, 0, 1, 0, 0, 0}, -1},
      {"ties after rounding, tiny offset", {10, 0, 0, 0, 0x1p-767, 0}, 1},
      // 1 + 2^-54 rounds to 1.
      {"sum of squares rounds", {0, 0, 1, 0x1p-27, 1, 0}, 1},
      {"squares underflow", {0, 0, 0x1p-600, 0, 0x1p-601, 0}, 1},
      {"subnormal steps", {0, 0, 0x1p-1074, 0, 0, 0x1p-1073}, -1},
      {"differences overflow", {-1.7e308, 0, 1.7e308, 0, -1.7e308, 1e300}, 1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CompareDistanceSign(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]), c.sign)
        << c.name;
    EXPECT_EQ(RefCompareDistance(c.p), c.sign) << c.name;
    ExpectDistanceExact(c.p);
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const double bad : {inf, -inf, nan}) {
    for (int slot = 0; slot < 6; ++slot) {
      double p[6] = {0, 0, 1, 0, 0, 2};
      p[slot] = bad;
      EXPECT_EQ(CompareDistanceSign(p[0], p[1], p[2], p[3], p[4], p[5]), 0) << slot;
    }
  }
}

// Near-ties around circles at every scale (q and r a few ulps off one
// circle), integer ties, mixed magnitudes that defeat the expansion stage,
// and random bits.
TEST(RobustPredicates, CompareDistanceMatchesRationals) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  const auto nudge = [&](double v) { return Nudged(rng, v, 4); };
  for (int trial = 0; trial < 20000; ++trial) {
    const double s = std::pow(10.0, exponent(rng));
    const double px = unit(rng) * s * 100, py = unit(rng) * s * 100;
    const double radius = s * (1.5 + unit(rng));
    const double a = unit(rng) * 3.14159, b = unit(rng) * 3.14159;
    const double p[6] = {px,
                         py,
                         nudge(px + radius * std::cos(a)),
                         nudge(py + radius * std::sin(a)),
                         nudge(px + radius * std::cos(b)),
                         nudge(py + radius * std::sin(b))};
    ExpectDistanceExact(p);
  }
  // Points on a line seen from a centre far off it, some moved by a unit in
  // the last place: nearly equal distances whose squares lose every digit
  // (the order of a sweep from the circumcentre of a sliver).
  for (int trial = 0; trial < 20000; ++trial) {
    const double far = std::pow(10.0, 3 + trial % 14);
    const double i = std::floor(unit(rng) * 20000), j = std::floor(unit(rng) * 20000);
    const double slant = trial % 3 == 0 ? 0.0 : 0.3;
    const double p[6] = {trial % 2 == 0 ? -far * slant : 7.0,
                         far,
                         nudge(i),
                         nudge(slant * i),
                         nudge(j),
                         nudge(slant * j)};
    ExpectDistanceExact(p);
    const double mirrored[6] = {0.5, far, 0.5 - i, 0.0, nudge(0.5 + i), 0.0};
    ExpectDistanceExact(mirrored);
  }
  // (n - 1)^2 + m^2 = n^2 for odd m and n = (m^2 + 1) / 2: exact ties far
  // below the rounding of the squares (about 2^100), then moved by one unit.
  std::uniform_int_distribution<int64_t> odd(1 << 19, 1 << 25);
  for (int trial = 0; trial < 2000; ++trial) {
    const int64_t m = 2 * odd(rng) + 1;
    const auto n = static_cast<double>((m * m + 1) / 2);
    const double t = static_cast<double>(trial % 7) - 3;
    const double tie[6] = {t, -t, n + t, -t, n - 1 + t, static_cast<double>(m) - t};
    ASSERT_EQ(RefCompareDistance(tie), 0);
    ExpectDistanceExact(tie);
    for (int slot = 2; slot < 6; ++slot) {
      double p[6];
      std::memcpy(p, tie, sizeof p);
      p[slot] += (trial & 1) ? 1.0 : -1.0;
      ExpectDistanceExact(p);
    }
  }
  const double values[] = {
      0.0,    1.0,       -1.0,    3.0,      1e-300, -1e-300, 1e300,
      -1e300, 0x1p-1074, 1.7e308, -1.7e308, 0.1,    2.5e150, std::numeric_limits<double>::max()};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(values) - 1);
  int ties = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    double p[6];
    for (double& v : p) v = values[pick(rng)];
    ExpectDistanceExact(p);
    ties += RefCompareDistance(p) == 0;
  }
  EXPECT_GT(ties, 100);  // exact ties are reached
  const auto randomFinite = [&rng] {
    for (;;) {
      const uint64_t bits = rng();
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      if (std::isfinite(d)) return d;
    }
  };
  for (int trial = 0; trial < 3000; ++trial) {
    double p[6];
    for (double& v : p) v = randomFinite();
    ExpectDistanceExact(p);
  }
}

}  // namespace
}  // namespace varnel
