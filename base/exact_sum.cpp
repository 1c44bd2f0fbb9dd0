#include "base/exact_sum.hpp"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// Below this magnitude a product's rounding error may fall under the least
// normal double and lose bits.
constexpr double kLeastExactProduct = 0x1p-969;
// An expansion is compressed when it holds more components than this.
constexpr size_t kCompressAt = 48;

inline void TwoSum(double A, double B, double& S, double& Err) {
  S = A + B;
  const double bv = S - A;
  const double av = S - bv;
  Err = (A - av) + (B - bv);
}

}  // namespace

void TExactSum::Add(double X) {
  if (X == 0) return;
  if (!std::isfinite(X)) {
    FExact = false;
    return;
  }
  double q = X;
  size_t kept = 0;
  for (size_t i = 0; i < FParts.size(); ++i) {
    double s = 0, err = 0;
    TwoSum(q, FParts[i], s, err);
    if (err != 0) FParts[kept++] = err;
    q = s;
  }
  FParts.resize(kept);
  if (!std::isfinite(q)) FExact = false;
  if (q != 0) FParts.push_back(q);
  if (FParts.size() > kCompressAt) Compress();
}

void TExactSum::AddProduct(double X, double Y) {
  if (X == 0 || Y == 0) return;
  const double p = X * Y;
  if (!std::isfinite(p) || std::fabs(p) < kLeastExactProduct) {
    FExact = false;
    return;
  }
  Add(std::fma(X, Y, -p));
  Add(p);
}

void TExactSum::Subtract(const TExactSum& Other) {
  if (!Other.FExact) FExact = false;
  for (const double part : Other.FParts) Add(-part);
}

int TExactSum::Sign() const {
  if (FParts.empty()) return 0;
  return FParts.back() > 0 ? 1 : -1;
}

double TExactSum::Estimate() const {
  double s = 0;
  for (const double part : FParts) s += part;
  return s;
}

// Re-sums the components from the top down and back up, which leaves as few
// components as the value needs (and the same value).
void TExactSum::Compress() {
  if (FParts.size() < 2) return;
  std::vector<double> g(FParts.size());
  size_t bottom = FParts.size() - 1;
  double q = FParts.back();
  for (size_t i = FParts.size() - 1; i-- > 0;) {
    double s = 0, err = 0;
    TwoSum(q, FParts[i], s, err);
    if (err != 0) {
      g[bottom--] = s;
      q = err;
    } else {
      q = s;
    }
  }
  g[bottom] = q;
  std::vector<double> h;
  h.reserve(FParts.size());
  q = g[bottom];
  for (size_t i = bottom + 1; i < g.size(); ++i) {
    double s = 0, err = 0;
    TwoSum(g[i], q, s, err);
    if (err != 0) h.push_back(err);
    q = s;
  }
  if (q != 0) h.push_back(q);
  FParts.swap(h);
}

void AddTriangleArea2(TExactSum& Sum, const TPointXY& A, const TPointXY& B, const TPointXY& C) {
  Sum.AddProduct(A.X, B.Y);
  Sum.AddProduct(-B.X, A.Y);
  Sum.AddProduct(B.X, C.Y);
  Sum.AddProduct(-C.X, B.Y);
  Sum.AddProduct(C.X, A.Y);
  Sum.AddProduct(-A.X, C.Y);
}

int CentroidSideSign(const TPointXY& P, const TPointXY& Q, const TPointXY& A, const TPointXY& B,
                     const TPointXY& C, bool& Exact) {
  // orient(P, Q, X) = Qx Xy - Qx Py - Px Xy - Qy Xx + Qy Px + Py Xx is affine
  // in X, so three times the centroid's orientation is the sum over A, B, C.
  TExactSum s;
  for (const TPointXY* x : {&A, &B, &C}) {
    s.AddProduct(Q.X, x->Y);
    s.AddProduct(-Q.X, P.Y);
    s.AddProduct(-P.X, x->Y);
    s.AddProduct(-Q.Y, x->X);
    s.AddProduct(Q.Y, P.X);
    s.AddProduct(P.Y, x->X);
  }
  Exact = s.Exact();
  return s.Sign();
}

namespace {

// Sign of (A + B + C) / 3 - V in one coordinate, exactly.
int CentroidMinus(double A, double B, double C, double V, bool& Exact) {
  TExactSum s;
  s.Add(A);
  s.Add(B);
  s.Add(C);
  s.Add(-V);
  s.Add(-V);
  s.Add(-V);
  if (!s.Exact()) Exact = false;
  return s.Sign();
}

}  // namespace

int32_t CentroidInRings(const TPointXY* Points, const int32_t* RingSizes, int32_t RingCount,
                        const TPointXY& A, const TPointXY& B, const TPointXY& C, bool& Exact) {
  Exact = true;
  // A float estimate of the centroid and a bound of its error: ring edges
  // clearly away from it are settled without exact arithmetic.
  const double gx = (A.X + B.X + C.X) / 3.0;
  const double gy = (A.Y + B.Y + C.Y) / 3.0;
  const double tx = 8.0 * 0x1p-53 * (std::fabs(A.X) + std::fabs(B.X) + std::fabs(C.X)) + 0x1p-1000;
  const double ty = 8.0 * 0x1p-53 * (std::fabs(A.Y) + std::fabs(B.Y) + std::fabs(C.Y)) + 0x1p-1000;
  bool inside = false;
  int64_t start = 0;
  for (int32_t r = 0; r < RingCount; ++r) {
    const int32_t n = RingSizes[r];
    for (int32_t i = 0; i < n; ++i) {
      const TPointXY& u = Points[start + i];
      const TPointXY& v = Points[start + (i + 1 == n ? 0 : i + 1)];
      if (std::min(u.Y, v.Y) > gy + ty || std::max(u.Y, v.Y) < gy - ty) continue;
      if (std::max(u.X, v.X) < gx - tx) continue;
      // Whether u and v lie above the centroid (the half-open rule counts a
      // vertex on its line once).
      const int du = CentroidMinus(A.Y, B.Y, C.Y, u.Y, Exact);
      const int dv = CentroidMinus(A.Y, B.Y, C.Y, v.Y, Exact);
      const bool uAbove = du < 0;
      const bool vAbove = dv < 0;
      const bool straddles = uAbove != vAbove;
      const bool inBox = (du <= 0 || dv <= 0) && (du >= 0 || dv >= 0);
      if (!straddles && !inBox) continue;
      bool sideExact = true;
      const int s = CentroidSideSign(u, v, A, B, C, sideExact);
      if (!sideExact) Exact = false;
      if (s == 0 && inBox) {
        const int ex = CentroidMinus(A.X, B.X, C.X, u.X, Exact);
        const int fx = CentroidMinus(A.X, B.X, C.X, v.X, Exact);
        if ((ex <= 0 || fx <= 0) && (ex >= 0 || fx >= 0)) return 0;
      }
      if (!straddles) continue;
      // The edge meets the centroid's line to the right of it when the
      // centroid lies left of the upward edge (right of a downward one).
      if (vAbove ? s > 0 : s < 0) inside = !inside;
    }
    start += n;
  }
  return inside ? 1 : -1;
}

}  // namespace varnel
