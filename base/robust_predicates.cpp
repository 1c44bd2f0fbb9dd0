#include "base/robust_predicates.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace varnel {
namespace {

// ---------------------------------------------------------------------------
// Stage 1: floating-point filter.

constexpr double kOrientBound = predicates_detail::kOrientFilter;
// Each rounded sum of two squares errs by less than (4 + 8 eps) eps of
// itself; 6 eps also covers the rounding of the difference and of the bound.
constexpr double kDistanceBound = 6.0 * kRoundoff;
// Of the factored form (q - r) . (q + r - 2p), by the sum of |u| (|s| + |v|)
// over both axes (CompareDistanceSign).
constexpr double kFactoredDistanceBound = 8.0 * kRoundoff;

// The error bounds hold only while no product overflows or underflows. With
// every coordinate difference zero or inside [2^-200, 2^200], every nonzero
// computed quantity of degree <= 4 stays far inside the normal range.
constexpr double kFilterLow = 0x1p-200;
constexpr double kFilterHigh = 0x1p200;

// Every value zero or inside the range. Bitwise, not short-circuit: the
// filter's tests compile without branches.
template <class... T>
bool FilterSafe(T... d) {
  const auto one = [](double v) {
    const double a = std::fabs(v);
    return static_cast<unsigned>(a == 0.0) |
           (static_cast<unsigned>(a >= kFilterLow) & static_cast<unsigned>(a <= kFilterHigh));
  };
  return (one(d) & ...) != 0u;
}

int SignOf(double v) { return (v > 0.0) - (v < 0.0); }

// ---------------------------------------------------------------------------
// Stage 2: expansion arithmetic. An expansion is a sum of doubles kept in
// increasing order of magnitude, pairwise nonoverlapping, zeros removed; its
// sign is the sign of its last component. Built with Grow, and Scale and Sum
// below, each of which needs nothing beyond nonoverlapping input to keep its
// output nonoverlapping.
// Each Grow adds at most one component, so every expansion of a predicate
// of fixed degree has a length known in advance and lives in a fixed buffer:
// no allocation on the way.

// x + y == a + b exactly, x = fl(a + b).
inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bv = x - a;
  const double av = x - bv;
  y = (a - av) + (b - bv);
}

// a == hi + lo with hi and lo of at most 26 significant bits each.
inline void Split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double big = c - a;
  hi = c - big;
  lo = a - hi;
}

// x + y == a * b exactly, x = fl(a * b). Written without fused multiply-add,
// which the build switches off.
inline void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  double ahi = 0.0, alo = 0.0, bhi = 0.0, blo = 0.0;
  Split(a, ahi, alo);
  Split(b, bhi, blo);
  const double err1 = x - ahi * bhi;
  const double err2 = err1 - alo * bhi;
  const double err3 = err2 - ahi * blo;
  y = alo * blo - err3;
}

// An expansion of at most N components.
template <std::size_t N>
struct TShortExpansion {
  double v[N];
  std::size_t n = 0;

  // *this += b, as Grow does; at most one component more per call.
  void Grow(double b) {
    if (b == 0.0) return;
    double q = b;
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
      double sum = 0.0, tail = 0.0;
      TwoSum(q, v[i], sum, tail);
      q = sum;
      if (tail != 0.0) v[out++] = tail;
    }
    n = out;
    if (q != 0.0) v[n++] = q;
  }
  // *this += sign * (e * f), term by term.
  template <std::size_t M, std::size_t K>
  void AddProduct(const TShortExpansion<M>& e, const TShortExpansion<K>& f, double sign) {
    for (std::size_t i = 0; i < e.n; ++i) {
      for (std::size_t j = 0; j < f.n; ++j) {
        double x = 0.0, y = 0.0;
        TwoProduct(e.v[i], f.v[j], x, y);
        Grow(sign * y);
        Grow(sign * x);
      }
    }
  }
  [[nodiscard]] int Sign() const { return n == 0 ? 0 : SignOf(v[n - 1]); }
};

// a - b exactly, in at most two components.
TShortExpansion<2> Difference(double a, double b) {
  double x = 0.0, y = 0.0;
  TwoSum(a, -b, x, y);
  TShortExpansion<2> e;
  if (y != 0.0) e.v[e.n++] = y;
  if (x != 0.0) e.v[e.n++] = x;
  return e;
}

// e1*f1 - e2*f2 of differences: 2 * 2 * 2 components a product.
TShortExpansion<16> Cross(const TShortExpansion<2>& e1, const TShortExpansion<2>& f1,
                          const TShortExpansion<2>& e2, const TShortExpansion<2>& f2) {
  TShortExpansion<16> r;
  r.AddProduct(e1, f1, 1.0);
  r.AddProduct(e2, f2, -1.0);
  return r;
}

// (a - b) - x exactly, for x = fl(a - b): the rounding error of the
// difference, at most eps |x|.
double DifferenceTail(double a, double b, double x) {
  const double bv = a - x;
  const double av = x + bv;
  return (a - av) + (bv - b);
}

// x = fl(a - b) is exact: the tail of the difference is zero.
bool DifferenceExact(double a, double b, double x) { return DifferenceTail(a, b, x) == 0.0; }

// The differences of the first points to the last one, p[i] - p[N - 2 + (i
// & 1)]; false when one of them is rounded or outside the filter's range.
template <std::size_t N>
bool ExactDifferences(const double (&p)[N], double (&d)[N - 2]) {
  for (std::size_t i = 0; i + 2 < N; ++i) {
    const double last = p[N - 2 + (i & 1)];
    d[i] = p[i] - last;
    if (!DifferenceExact(p[i], last, d[i]) || !FilterSafe(d[i])) return false;
  }
  return true;
}

// d[i] = fl(p[i] - p[N - 2 + (i & 1)]) and its tail t[i]; false where a
// difference lies outside the filter's range. Exact: every tail is zero.
template <std::size_t N>
bool RoundedDifferences(const double (&p)[N], double (&d)[N - 2], double (&t)[N - 2], bool& Exact) {
  Exact = true;
  for (std::size_t i = 0; i + 2 < N; ++i) {
    const double last = p[N - 2 + (i & 1)];
    d[i] = p[i] - last;
    if (!FilterSafe(d[i])) return false;
    t[i] = DifferenceTail(p[i], last, d[i]);
    Exact = Exact && t[i] == 0.0;
  }
  return true;
}

// Of the adaptive stages: the rounding of the estimate and of the sum that
// adds the tails' terms to it, and a slack far above what the underflow of
// products with a tail can err by.
constexpr double kAdaptiveResultBound = (3.0 + 16.0 * kRoundoff) * kRoundoff;
constexpr double kUnderflowSlack = 0x1p-600;

// Stage C of an adaptive stage: the sign of Det, the estimate plus the
// tails' first-order terms, where it lies beyond Bound (the stage's own
// bound) and the roundings of both sums.
bool SignBeyondStageC(double Estimate, double Det, double Bound, int& sign) {
  const double bound =
      Bound + kAdaptiveResultBound * (std::fabs(Estimate) + std::fabs(Det)) + kUnderflowSlack;
  if (Det > bound || -Det > bound) {
    sign = SignOf(Det);
    return true;
  }
  return false;
}

// u * v - w * z, exactly, for factors inside the filter's range.
TShortExpansion<4> ShortCross(double u, double v, double w, double z) {
  TShortExpansion<4> r;
  double x = 0.0, y = 0.0;
  TwoProduct(u, v, x, y);
  r.Grow(y);
  r.Grow(x);
  TwoProduct(w, z, x, y);
  r.Grow(-y);
  r.Grow(-x);
  return r;
}

// Linear-time expansion arithmetic for the in-circle determinant of
// differences: an expansion times a double and the sum of two expansions,
// each in one pass (Grow costs a pass per component). Both keep
// nonoverlapping input nonoverlapping and drop zeros.

// x + y == a + b exactly, x = fl(a + b), where |a| >= |b| or a == 0.
inline void FastTwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  y = b - (x - a);
}

// H = E * b.
template <std::size_t M>
void Scale(const TShortExpansion<M>& E, double b, TShortExpansion<2 * M>& H) {
  H.n = 0;
  if (E.n == 0 || b == 0.0) return;
  double q = 0.0, t = 0.0;
  TwoProduct(E.v[0], b, q, t);
  if (t != 0.0) H.v[H.n++] = t;
  for (std::size_t i = 1; i < E.n; ++i) {
    double hi = 0.0, lo = 0.0, sum = 0.0;
    TwoProduct(E.v[i], b, hi, lo);
    TwoSum(q, lo, sum, t);
    if (t != 0.0) H.v[H.n++] = t;
    FastTwoSum(hi, sum, q, t);
    if (t != 0.0) H.v[H.n++] = t;
  }
  if (q != 0.0) H.v[H.n++] = q;
}

// H = E + F: both merged by magnitude, then one carry chain.
template <std::size_t M, std::size_t K>
void Sum(const TShortExpansion<M>& E, const TShortExpansion<K>& F, TShortExpansion<M + K>& H) {
  double g[M + K];
  std::size_t m = 0, i = 0, j = 0;
  while (i < E.n && j < F.n) g[m++] = std::fabs(F.v[j]) < std::fabs(E.v[i]) ? F.v[j++] : E.v[i++];
  while (i < E.n) g[m++] = E.v[i++];
  while (j < F.n) g[m++] = F.v[j++];
  H.n = 0;
  if (m < 2) {
    if (m == 1) H.v[H.n++] = g[0];
    return;
  }
  double big = 0.0, small = 0.0;
  FastTwoSum(g[1], g[0], big, small);
  for (std::size_t k = 2; k < m; ++k) {
    double r = 0.0, h = 0.0;
    FastTwoSum(g[k], small, r, h);
    if (h != 0.0) H.v[H.n++] = h;
    TwoSum(big, r, big, small);
  }
  if (small != 0.0) H.v[H.n++] = small;
  if (big != 0.0) H.v[H.n++] = big;
}

// (x^2 + y^2) * E.
TShortExpansion<32> Lifted(const TShortExpansion<4>& E, double x, double y) {
  TShortExpansion<8> ex, ey;
  TShortExpansion<16> exx, eyy;
  Scale(E, x, ex);
  Scale(ex, x, exx);
  Scale(E, y, ey);
  Scale(ey, y, eyy);
  TShortExpansion<32> r;
  Sum(exx, eyy, r);
  return r;
}

// The in-circle determinant of the differences d = {adx, ady, bdx, bdy,
// cdx, cdy}, exactly, for differences inside the filter's range: every
// partial product is then a normal double (multiples of 2^-1008, below
// 2^810). Linear in the components, for differences that carry all 53 bits;
// the short stage's products suit short integers better.
TShortExpansion<96> InCircleOfDifferences(const double (&d)[6]) {
  const double adx = d[0], ady = d[1], bdx = d[2], bdy = d[3], cdx = d[4], cdy = d[5];
  const TShortExpansion<32> a = Lifted(ShortCross(bdx, cdy, cdx, bdy), adx, ady);
  const TShortExpansion<32> b = Lifted(ShortCross(cdx, ady, adx, cdy), bdx, bdy);
  const TShortExpansion<32> c = Lifted(ShortCross(adx, bdy, bdx, ady), cdx, cdy);
  TShortExpansion<64> ab;
  Sum(a, b, ab);
  TShortExpansion<96> det;
  Sum(ab, c, det);
  return det;
}

// The sum of the components, rounded.
template <std::size_t N>
double Estimate(const TShortExpansion<N>& E) {
  double s = 0.0;
  for (std::size_t i = 0; i < E.n; ++i) s += E.v[i];
  return s;
}

// Exponent facts of a nonzero finite double: |x| < 2^top, and x is an integer
// multiple of 2^lsb.
struct TExponents {
  int top = 0;
  int lsb = 0;
};

// From the bits: |x| = m * 2^(biased - 1075) with m of 53 bits when normal,
// |x| = fraction * 2^-1074 when subnormal.
TExponents ExponentsOf(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x) & ~(uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) {
    return {static_cast<int>(std::bit_width(fraction)) - 1074, std::countr_zero(fraction) - 1074};
  }
  const uint64_t m = fraction | (uint64_t{1} << 52);
  return {biased - 1022, biased - 1075 + std::countr_zero(m)};
}

// Scales the points by 2^k so that, for a polynomial of the given degree,
// every exact partial quantity is a multiple of 2^-1022 (no underflow) and
// below 2^960 (no overflow, also inside Split). Returns false when no k fits
// or all coordinates are zero (the caller then knows the answer or falls
// back); on success p holds the scaled coordinates.
template <std::size_t N>
bool ScaleForDegree(double (&p)[N], int degree, bool& allZero, int* scale = nullptr) {
  int top = -100000, lsb = 100000;
  allZero = true;
  for (const double v : p) {
    if (v == 0.0) continue;
    allZero = false;
    const TExponents ex = ExponentsOf(v);
    top = std::max(top, ex.top);
    lsb = std::min(lsb, ex.lsb);
  }
  if (allZero) return false;
  // degree * (lsb + k) >= -1022 and degree * (top + k + 1) + 8 <= 960.
  const int kMin = -(1022 / degree) - lsb;
  const int kMax = (952 / degree) - 1 - top;
  if (kMin > kMax) return false;
  const int k = kMin + (kMax - kMin) / 2;
  if (scale != nullptr) *scale = k;
  // By two normal powers of two (|k| stays below 1600): each product lies
  // between the coordinate and its scaled value, normal where that is
  // smaller, so both are exact, as one ldexp per coordinate would be.
  const double first = std::ldexp(1.0, k / 2);
  const double second = std::ldexp(1.0, k - k / 2);
  for (double& v : p) v = v * first * second;
  return true;
}

// ---------------------------------------------------------------------------
// Stage 3: exact signed integers, for spans too wide for stage 2.

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 TWide;
#endif

class TBigInt {
 public:
  // Inputs span at most 2098 bits (2^-1074 .. 2^1024); a degree-4 product of
  // such differences, with the sums around it, stays below 140 limbs.
  static constexpr int kLimbs = 144;

  // Only the limbs in use are read, copied or cleared: a value is built and
  // copied many times per predicate, and most use a small part of the array.
  TBigInt() {}
  TBigInt(const TBigInt& o) : size_(o.size_), neg_(o.neg_) {
    std::copy(o.mag_, o.mag_ + o.size_, mag_);
  }
  TBigInt& operator=(const TBigInt& o) {
    if (this != &o) {
      size_ = o.size_;
      neg_ = o.neg_;
      std::copy(o.mag_, o.mag_ + o.size_, mag_);
    }
    return *this;
  }

  // x / 2^base, which must be an integer.
  static TBigInt FromDouble(double x, int base) {
    TBigInt r;
    if (x == 0.0) return r;
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);
    const auto m = static_cast<uint64_t>(std::ldexp(f, 53));
    int s = e - 53 - base;  // |x| = m * 2^(e-53); >= -ctz(m) by choice of base
    uint64_t mant = m;
    if (s < 0) {
      mant >>= -s;
      s = 0;
    }
    const int limbShift = s / 64;
    const int bitShift = s % 64;
    std::fill(r.mag_, r.mag_ + limbShift, uint64_t{0});
    r.mag_[limbShift] = mant << bitShift;
    r.mag_[limbShift + 1] = bitShift == 0 ? 0u : mant >> (64 - bitShift);
    r.size_ = limbShift + 2;
    r.neg_ = x < 0.0;
    r.Trim();
    return r;
  }

  [[nodiscard]] int Sign() const { return size_ == 0 ? 0 : (neg_ ? -1 : 1); }

  friend TBigInt operator-(const TBigInt& a) {
    TBigInt r = a;
    if (r.size_ != 0) r.neg_ = !r.neg_;
    return r;
  }

  friend TBigInt operator+(const TBigInt& a, const TBigInt& b) {
    TBigInt r;
    if (a.neg_ == b.neg_) {
      AddMag(a, b, r);
      r.neg_ = a.neg_;
    } else {
      const int c = CompareMag(a, b);
      if (c == 0) return r;
      if (c > 0) {
        SubMag(a, b, r);
        r.neg_ = a.neg_;
      } else {
        SubMag(b, a, r);
        r.neg_ = b.neg_;
      }
    }
    r.Trim();
    return r;
  }

  friend TBigInt operator-(const TBigInt& a, const TBigInt& b) { return a + (-b); }

  friend TBigInt operator*(const TBigInt& a, const TBigInt& b) {
    TBigInt r;
    if (a.size_ == 0 || b.size_ == 0) return r;
    r.size_ = a.size_ + b.size_;
    for (int i = 0; i < r.size_; ++i) r.mag_[i] = 0;
    for (int i = 0; i < a.size_; ++i) {
      uint64_t carry = 0;
      for (int j = 0; j < b.size_; ++j) {
        uint64_t hi = 0;
        const uint64_t lo = MulWide(a.mag_[i], b.mag_[j], hi);
        uint64_t t = r.mag_[i + j] + lo;
        hi += t < lo;
        t += carry;
        hi += t < carry;
        r.mag_[i + j] = t;
        carry = hi;
      }
      r.mag_[i + b.size_] = carry;
    }
    r.neg_ = a.neg_ != b.neg_;
    r.Trim();
    return r;
  }

 private:
  // a * b = hi * 2^64 + lo: one wide multiplication where the compiler has
  // it, else from 32-bit halves.
  static uint64_t MulWide(uint64_t a, uint64_t b, uint64_t& hi) {
#ifdef __SIZEOF_INT128__
    const TWide p = static_cast<TWide>(a) * b;
    hi = static_cast<uint64_t>(p >> 64);
    return static_cast<uint64_t>(p);
#else
    const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return (mid << 32) | (p00 & 0xffffffffu);
#endif
  }

  void Trim() {
    while (size_ > 0 && mag_[size_ - 1] == 0u) --size_;
    if (size_ == 0) neg_ = false;
  }

  static int CompareMag(const TBigInt& a, const TBigInt& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_; i-- > 0;) {
      if (a.mag_[i] != b.mag_[i]) return a.mag_[i] < b.mag_[i] ? -1 : 1;
    }
    return 0;
  }

  static void AddMag(const TBigInt& a, const TBigInt& b, TBigInt& r) {
    const int n = std::max(a.size_, b.size_);
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t x = i < a.size_ ? a.mag_[i] : 0u, y = i < b.size_ ? b.mag_[i] : 0u;
      uint64_t t = x + y;
      const uint64_t c1 = t < x;
      t += carry;
      carry = c1 + (t < carry);
      r.mag_[i] = t;
    }
    r.mag_[n] = carry;
    r.size_ = n + 1;
  }

  // a - b with |a| > |b|.
  static void SubMag(const TBigInt& a, const TBigInt& b, TBigInt& r) {
    uint64_t borrow = 0;
    for (int i = 0; i < a.size_; ++i) {
      const uint64_t y = i < b.size_ ? b.mag_[i] : 0u;
      const uint64_t t = a.mag_[i] - y;
      const uint64_t b1 = a.mag_[i] < y;
      r.mag_[i] = t - borrow;
      borrow = b1 + (t < borrow);
    }
    r.size_ = a.size_;
  }

  uint64_t mag_[kLimbs];  // little-endian limbs; size_ of them in use, the rest undefined
  int size_ = 0;
  bool neg_ = false;
};

template <std::size_t N>
int CommonLsb(const double (&p)[N]) {
  int lsb = 0;
  bool any = false;
  for (const double v : p) {
    if (v == 0.0) continue;
    const int l = ExponentsOf(v).lsb;
    lsb = any ? std::min(lsb, l) : l;
    any = true;
  }
  return lsb;
}

template <std::size_t N>
bool AllFinite(const double (&p)[N]) {
  for (const double v : p) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Between stages 2 and 3: a few coordinates far below the others (a
// subnormal beside coordinates near 1) make the span too wide for stage 2
// and stage 3 slow. With them set to 0 stage 2 applies, and where its
// determinant D0 lies far above what they can contribute, it has the sign.

// The exponent by which coordinates count as tiny, below the largest.
constexpr int kTinyBelow = 400;

// P0 = P with every coordinate below 2^(Top - kTinyBelow) in magnitude set
// to 0, where every |P[i]| < 2^Top; false where none is.
template <std::size_t N>
bool DropTiny(const double (&P)[N], double (&P0)[N], int& Top) {
  Top = -100000;
  for (const double v : P) {
    if (v != 0.0) Top = std::max(Top, ExponentsOf(v).top);
  }
  bool dropped = false;
  for (std::size_t i = 0; i < N; ++i) {
    const bool tiny = P[i] != 0.0 && ExponentsOf(P[i]).top <= Top - kTinyBelow;
    P0[i] = tiny ? 0.0 : P[i];
    dropped = dropped || tiny;
  }
  return dropped;
}

// The sign of an expansion E of a determinant of degree Degree formed from
// coordinates scaled by 2^Scale, where |E| surely exceeds 2^Exponent (of
// the unscaled determinant); 0 where that is not sure.
template <std::size_t M>
int SignAbove(const TShortExpansion<M>& E, int Degree, int Scale, int Exponent) {
  if (E.n == 0) return 0;
  const double lead = std::fabs(E.v[E.n - 1]);
  double tail = 0.0;
  for (std::size_t i = 0; i + 1 < E.n; ++i) tail += std::fabs(E.v[i]);
  tail *= 1.0 + 2.0 * static_cast<double>(E.n) * kRoundoff;
  // |E| >= lead - tail >= lead / 2 >= 2^(Exponent + Degree * Scale + 1).
  if (!(lead >= 2.0 * tail) || std::ilogb(lead) < Exponent + Degree * Scale + 2) return 0;
  return SignOf(E.v[E.n - 1]);
}

}  // namespace

namespace predicates_detail {}  // namespace predicates_detail

namespace {

// The orientation determinant of p scaled by 2^Scale, exactly; false where
// no scale fits (AllZero: every coordinate is 0).
bool Orient2dExpansion(const double (&p)[6], TShortExpansion<16>& Det, int& Scale, bool& AllZero) {
  double s[6];
  std::copy(std::begin(p), std::end(p), std::begin(s));
  if (!ScaleForDegree(s, 2, AllZero, &Scale)) return false;
  const auto acx = Difference(s[0], s[4]);
  const auto acy = Difference(s[1], s[5]);
  const auto bcx = Difference(s[2], s[4]);
  const auto bcy = Difference(s[3], s[5]);
  Det = Cross(acx, bcy, acy, bcx);
  return true;
}

// The same for the in-circle determinant.
bool InCircleExpansion(const double (&p)[8], TShortExpansion<1536>& Det, int& Scale,
                       bool& AllZero) {
  double s[8];
  std::copy(std::begin(p), std::end(p), std::begin(s));
  if (!ScaleForDegree(s, 4, AllZero, &Scale)) return false;
  const auto adx = Difference(s[0], s[6]);
  const auto ady = Difference(s[1], s[7]);
  const auto bdx = Difference(s[2], s[6]);
  const auto bdy = Difference(s[3], s[7]);
  const auto cdx = Difference(s[4], s[6]);
  const auto cdy = Difference(s[5], s[7]);

  const auto lift = [](const TShortExpansion<2>& x, const TShortExpansion<2>& y) {
    TShortExpansion<16> r;
    r.AddProduct(x, x, 1.0);
    r.AddProduct(y, y, 1.0);
    return r;
  };
  const auto alift = lift(adx, ady);
  const auto blift = lift(bdx, bdy);
  const auto clift = lift(cdx, cdy);
  const auto bc = Cross(bdx, cdy, cdx, bdy);
  const auto ca = Cross(cdx, ady, adx, cdy);
  const auto ab = Cross(adx, bdy, bdx, ady);

  // 3 * 16 * 16 products of two components each.
  Det.n = 0;
  Det.AddProduct(alift, bc, 1.0);
  Det.AddProduct(blift, ca, 1.0);
  Det.AddProduct(clift, ab, 1.0);
  return true;
}

}  // namespace

namespace predicates_detail {

bool Orient2dExpansionStage(const double (&p)[6], int& sign) {
  TShortExpansion<16> det;
  int scale = 0;
  bool allZero = false;
  if (!Orient2dExpansion(p, det, scale, allZero)) {
    if (!allZero) return false;
    sign = 0;
    return true;
  }
  sign = det.Sign();
  return true;
}

// Each coordinate set to 0 moves by less than t = 2^(top - kTinyBelow), each
// difference by less than 2t, and each of the two products of differences
// below 2R = 2^(top + 1) by less than 2 * 2t * (2R + 2t): D moves by less
// than 32 t R = 2^(2 top - kTinyBelow + 5).
bool Orient2dTinyStage(const double (&p)[6], int& sign) {
  double p0[6];
  int top = 0;
  if (!DropTiny(p, p0, top)) return false;
  TShortExpansion<16> det;
  int scale = 0;
  bool allZero = false;
  if (!Orient2dExpansion(p0, det, scale, allZero)) return false;
  sign = SignAbove(det, 2, scale, 2 * top - kTinyBelow + 5);
  return sign != 0;
}

// As for the orientation, over the twelve products of four differences:
// each moves by less than 4 * 2t * (2R + 2t)^3, D by less than 1024 t R^3 =
// 2^(4 top - kTinyBelow + 10).
bool InCircleTinyStage(const double (&p)[8], int& sign) {
  double p0[8];
  int top = 0;
  if (!DropTiny(p, p0, top)) return false;
  TShortExpansion<1536> det;
  int scale = 0;
  bool allZero = false;
  if (!InCircleExpansion(p0, det, scale, allZero)) return false;
  sign = SignAbove(det, 4, scale, 4 * top - kTinyBelow + 10);
  return sign != 0;
}

// The differences are exact doubles inside the filter's range: each product
// of two or four of them, and each error term of one, stays a normal double
// (multiples of 2^-1008, below 2^810), so the sums of exact products decide
// without scaling.
// As for the in-circle test below, with the bounds of Shewchuk's adaptive
// orientation test taken a little wider: B off by about 2 eps of the sum of
// the two products' sizes, B plus the tails' first-order terms by about
// 9 eps^2 of it. With exact differences B is the determinant, and costs
// what a stage for exact differences alone would.
bool Orient2dAdaptiveStage(const double (&p)[6], int& sign) {
  constexpr double kBoundB = (2.0 + 16.0 * kRoundoff) * kRoundoff;
  constexpr double kBoundC = (10.0 + 96.0 * kRoundoff) * kRoundoff * kRoundoff;
  double d[4], t[4];
  bool exact = true;
  if (!RoundedDifferences(p, d, t, exact)) return false;
  const double acx = d[0], acy = d[1], bcx = d[2], bcy = d[3];
  const TShortExpansion<4> fin = ShortCross(acx, bcy, acy, bcx);
  if (exact) {
    sign = fin.Sign();
    return true;
  }
  const double size = std::fabs(acx * bcy) + std::fabs(acy * bcx);
  const double estimate = Estimate(fin);
  const double boundB = kBoundB * size;
  if (estimate > boundB || -estimate > boundB) {
    sign = fin.Sign();
    return true;
  }
  const double acxt = t[0], acyt = t[1], bcxt = t[2], bcyt = t[3];
  const double det = estimate + ((acx * bcyt + bcy * acxt) - (acy * bcxt + bcx * acyt));
  return SignBeyondStageC(estimate, det, kBoundC * size, sign);
}

// Exact differences that together span few bits: each is an integer
// multiple of 2^lsb below 2^top in magnitude, with top - lsb at most Span.
// Every partial quantity of a determinant of degree 2k is then an integer
// multiple of 2^(2k lsb) below 2^(2k top + 2k), which the doubles hold
// exactly where 2k (Span + 1) <= 53: points of a small integer grid, whose
// determinants are often exactly zero, are decided in doubles.
template <std::size_t N>
bool NarrowSpan(const double (&d)[N], int Span, bool& allZero) {
  int top = -100000, lsb = 100000;
  allZero = true;
  for (const double v : d) {
    if (v == 0.0) continue;
    allZero = false;
    const TExponents ex = ExponentsOf(v);
    top = std::max(top, ex.top);
    lsb = std::min(lsb, ex.lsb);
  }
  return allZero || top - lsb <= Span;
}

bool Orient2dNarrowStage(const double (&p)[6], int& sign) {
  double d[4];
  bool allZero = false;
  if (!ExactDifferences(p, d) || !NarrowSpan(d, 25, allZero)) return false;
  sign = allZero ? 0 : SignOf(d[0] * d[3] - d[1] * d[2]);
  return true;
}

bool InCircleNarrowStage(const double (&p)[8], int& sign) {
  double d[6];
  bool allZero = false;
  if (!ExactDifferences(p, d) || !NarrowSpan(d, 12, allZero)) return false;
  if (allZero) {
    sign = 0;
    return true;
  }
  double det = 0, bound = 0;
  InCircleEstimate(d[0], d[1], d[2], d[3], d[4], d[5], det, bound);
  sign = SignOf(det);
  return true;
}

bool CompareDistanceNarrowStage(const double (&p)[6], int& sign) {
  double d[4];
  for (int i = 0; i < 4; ++i) {
    d[i] = p[i + 2] - p[i & 1];
    if (!DifferenceExact(p[i + 2], p[i & 1], d[i]) || !FilterSafe(d[i])) return false;
  }
  bool allZero = false;
  if (!NarrowSpan(d, 25, allZero)) return false;
  sign = allZero ? 0 : SignOf((d[0] * d[0] + d[1] * d[1]) - (d[2] * d[2] + d[3] * d[3]));
  return true;
}

bool InCircleShortStage(const double (&p)[8], int& sign) {
  double d[6];
  if (!ExactDifferences(p, d)) return false;
  const double adx = d[0], ady = d[1], bdx = d[2], bdy = d[3], cdx = d[4], cdy = d[5];
  const auto lift = [](double u, double v) { return ShortCross(u, u, v, -v); };
  TShortExpansion<96> det;
  det.AddProduct(lift(adx, ady), ShortCross(bdx, cdy, cdx, bdy), 1.0);
  det.AddProduct(lift(bdx, bdy), ShortCross(cdx, ady, adx, cdy), 1.0);
  det.AddProduct(lift(cdx, cdy), ShortCross(adx, bdy, bdx, ady), 1.0);
  sign = det.Sign();
  return true;
}

// The rounded differences' determinant B, exactly; with every tail zero it
// is the determinant. Otherwise each difference is off by its tail, at most
// eps of itself, and the determinant D by at most about 4 eps of the
// permanent P (stage B); D - B less its first-order terms in the tails,
// added in doubles, by about 44 eps^2 P (stage C). The bounds are those of
// Shewchuk's adaptive in-circle test, taken a little wider; every product
// here is normal or exact but those with a tail, whose underflow can err by
// at most 2^-660 in all, far below kUnderflowSlack.
bool InCircleAdaptiveStage(const double (&p)[8], int& sign) {
  constexpr double kBoundB = (4.0 + 64.0 * kRoundoff) * kRoundoff;
  constexpr double kBoundC = (48.0 + 640.0 * kRoundoff) * kRoundoff * kRoundoff;
  double d[6], t[6];
  bool exact = true;
  if (!RoundedDifferences(p, d, t, exact)) return false;
  const TShortExpansion<96> fin = InCircleOfDifferences(d);
  if (exact) {
    sign = fin.Sign();
    return true;
  }
  const double adx = d[0], ady = d[1], bdx = d[2], bdy = d[3], cdx = d[4], cdy = d[5];
  const TInCircleTerms terms = InCircleTermsOf(adx, ady, bdx, bdy, cdx, cdy);
  const double alift = terms.ALift, blift = terms.BLift, clift = terms.CLift;
  const double permanent = terms.Permanent;
  const double estimate = Estimate(fin);
  const double boundB = kBoundB * permanent;
  if (estimate > boundB || -estimate > boundB) {
    sign = fin.Sign();
    return true;
  }
  const double adxt = t[0], adyt = t[1], bdxt = t[2], bdyt = t[3], cdxt = t[4], cdyt = t[5];
  const double first = (alift * ((bdx * cdyt + cdy * bdxt) - (bdy * cdxt + cdx * bdyt)) +
                        2.0 * (adx * adxt + ady * adyt) * terms.BC) +
                       (blift * ((cdx * adyt + ady * cdxt) - (cdy * adxt + adx * cdyt)) +
                        2.0 * (bdx * bdxt + bdy * bdyt) * terms.CA) +
                       (clift * ((adx * bdyt + bdy * adxt) - (ady * bdxt + bdx * adyt)) +
                        2.0 * (cdx * cdxt + cdy * cdyt) * terms.AB);
  const double det = estimate + first;
  return SignBeyondStageC(estimate, det, kBoundC * permanent, sign);
}

bool InCircleExpansionStage(const double (&p)[8], int& sign) {
  TShortExpansion<1536> det;
  int scale = 0;
  bool allZero = false;
  if (!InCircleExpansion(p, det, scale, allZero)) {
    if (!allZero) return false;
    sign = 0;
    return true;
  }
  sign = det.Sign();
  return true;
}

int Orient2dIntegerStage(const double (&p)[6]) {
  const int base = CommonLsb(p);
  TBigInt v[6];
  for (int i = 0; i < 6; ++i) v[i] = TBigInt::FromDouble(p[i], base);
  const TBigInt acx = v[0] - v[4], acy = v[1] - v[5];
  const TBigInt bcx = v[2] - v[4], bcy = v[3] - v[5];
  return (acx * bcy - acy * bcx).Sign();
}

int InCircleIntegerStage(const double (&p)[8]) {
  const int base = CommonLsb(p);
  TBigInt v[8];
  for (int i = 0; i < 8; ++i) v[i] = TBigInt::FromDouble(p[i], base);
  const TBigInt adx = v[0] - v[6], ady = v[1] - v[7];
  const TBigInt bdx = v[2] - v[6], bdy = v[3] - v[7];
  const TBigInt cdx = v[4] - v[6], cdy = v[5] - v[7];
  const TBigInt alift = adx * adx + ady * ady;
  const TBigInt blift = bdx * bdx + bdy * bdy;
  const TBigInt clift = cdx * cdx + cdy * cdy;
  const TBigInt det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
                      clift * (adx * bdy - bdx * ady);
  return det.Sign();
}

bool CompareDistanceExpansionStage(const double (&p)[6], int& sign) {
  double s[6];
  std::copy(std::begin(p), std::end(p), std::begin(s));
  bool allZero = false;
  if (!ScaleForDegree(s, 2, allZero)) {
    if (!allZero) return false;
    sign = 0;
    return true;
  }
  const auto qx = Difference(s[2], s[0]);
  const auto qy = Difference(s[3], s[1]);
  const auto rx = Difference(s[4], s[0]);
  const auto ry = Difference(s[5], s[1]);
  TShortExpansion<32> det;
  det.AddProduct(qx, qx, 1.0);
  det.AddProduct(qy, qy, 1.0);
  det.AddProduct(rx, rx, -1.0);
  det.AddProduct(ry, ry, -1.0);
  sign = det.Sign();
  return true;
}

int CompareDistanceIntegerStage(const double (&p)[6]) {
  const int base = CommonLsb(p);
  TBigInt v[6];
  for (int i = 0; i < 6; ++i) v[i] = TBigInt::FromDouble(p[i], base);
  const TBigInt qx = v[2] - v[0], qy = v[3] - v[1];
  const TBigInt rx = v[4] - v[0], ry = v[5] - v[1];
  return (qx * qx + qy * qy - (rx * rx + ry * ry)).Sign();
}

}  // namespace predicates_detail

namespace {

// The stages after the filter, out of line: the filter's callers stay small.
[[gnu::noinline]] int CompareDistanceExact(double px, double py, double qx, double qy, double rx,
                                           double ry) {
  const double p[6] = {px, py, qx, qy, rx, ry};
  if (!AllFinite(p)) return 0;
  int sign = 0;
  if (predicates_detail::CompareDistanceNarrowStage(p, sign)) return sign;
  if (predicates_detail::CompareDistanceExpansionStage(p, sign)) return sign;
  return predicates_detail::CompareDistanceIntegerStage(p);
}

[[gnu::noinline]] int Orient2dExact(double ax, double ay, double bx, double by, double cx,
                                    double cy) {
  const double p[6] = {ax, ay, bx, by, cx, cy};
  if (!AllFinite(p)) return 0;
  int sign = 0;
  if (predicates_detail::Orient2dNarrowStage(p, sign)) return sign;
  if (predicates_detail::Orient2dAdaptiveStage(p, sign)) return sign;
  if (predicates_detail::Orient2dExpansionStage(p, sign)) return sign;
  if (predicates_detail::Orient2dTinyStage(p, sign)) return sign;
  return predicates_detail::Orient2dIntegerStage(p);
}

[[gnu::noinline]] int InCircleExact(double ax, double ay, double bx, double by, double cx,
                                    double cy, double dx, double dy) {
  const double p[8] = {ax, ay, bx, by, cx, cy, dx, dy};
  if (!AllFinite(p)) return 0;
  int sign = 0;
  if (predicates_detail::InCircleNarrowStage(p, sign)) return sign;
  if (predicates_detail::InCircleShortStage(p, sign)) return sign;
  if (predicates_detail::InCircleAdaptiveStage(p, sign)) return sign;
  if (predicates_detail::InCircleExpansionStage(p, sign)) return sign;
  if (predicates_detail::InCircleTinyStage(p, sign)) return sign;
  return predicates_detail::InCircleIntegerStage(p);
}

}  // namespace

int CompareDistanceSign(double px, double py, double qx, double qy, double rx, double ry) {
  const double dqx = qx - px, dqy = qy - py;
  const double drx = rx - px, dry = ry - py;
  if (FilterSafe(dqx, dqy, drx, dry)) {
    const double q = dqx * dqx + dqy * dqy;
    const double r = drx * drx + dry * dry;
    const double det = q - r;
    const double bound = kDistanceBound * (q + r);
    if (det > bound || -det > bound) return SignOf(det);
  }
  // The same difference as (q - r) . (q + r - 2p): where q and r lie at
  // nearly the same distance from a far p (the squares above then lose
  // every digit) its error is bounded by the much smaller products of the
  // factors. With u = q - r, s = q + r and v = s - 2p as rounded, the sum
  // errs by at most (4 + 20 eps) eps of |u| (|s| + |v|) over both axes:
  // twice that bounds it, the rounding of the bound included.
  const double ux = qx - rx, uy = qy - ry;
  const double sx = qx + rx, sy = qy + ry;
  const double vx = sx - 2.0 * px, vy = sy - 2.0 * py;
  if (FilterSafe(ux, uy, sx, sy, vx, vy)) {
    const double det = ux * vx + uy * vy;
    const double bound = kFactoredDistanceBound * (std::fabs(ux) * (std::fabs(sx) + std::fabs(vx)) +
                                                   std::fabs(uy) * (std::fabs(sy) + std::fabs(vy)));
    if (det > bound || -det > bound) return SignOf(det);
  }
  return CompareDistanceExact(px, py, qx, qy, rx, ry);
}

int Orient2dSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const double acx = ax - cx, acy = ay - cy;
  const double bcx = bx - cx, bcy = by - cy;
  if (FilterSafe(acx, acy, bcx, bcy)) {
    const double left = acx * bcy;
    const double right = acy * bcx;
    const double det = left - right;
    // Unless both terms have the same strict sign there is no cancellation,
    // and the signs of the rounded terms are exact here.
    const bool sameSign = (left > 0.0 && right > 0.0) || (left < 0.0 && right < 0.0);
    if (!sameSign) return SignOf(det);
    const double bound = kOrientBound * std::fabs(left + right);
    if (det > bound || -det > bound) return SignOf(det);
  }
  return Orient2dExact(ax, ay, bx, by, cx, cy);
}

int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                 double dy) {
  const double adx = ax - dx, ady = ay - dy;
  const double bdx = bx - dx, bdy = by - dy;
  const double cdx = cx - dx, cdy = cy - dy;
  if (FilterSafe(adx, ady, bdx, bdy, cdx, cdy)) {
    double det = 0, bound = 0;
    predicates_detail::InCircleEstimate(adx, ady, bdx, bdy, cdx, cdy, det, bound);
    if (det > bound || -det > bound) return SignOf(det);
  }
  return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace varnel
