#pragma once
// Exact sums of doubles and of products of two doubles, kept as a
// floating-point expansion: components that do not overlap, least
// significant first, whose exact sum is the value. Areas of triangles and
// polygons and the side of a triangle's centroid are decided with it.

#include <cstdint>
#include <vector>

#include "base/containers.hpp"

namespace varnel {

class TExactSum {
 public:
  void Add(double X);
  // Adds X * Y exactly; a product that overflows or underflows (its rounding
  // error not representable) makes the sum inexact.
  void AddProduct(double X, double Y);
  void Subtract(const TExactSum& Other);
  // -1, 0 or +1: the sign of the exact value (valid when Exact()).
  [[nodiscard]] int Sign() const;
  // False once a component or a product left the range where it is exact.
  [[nodiscard]] bool Exact() const { return FExact; }
  // The value rounded to a double (for messages; comparisons use Sign).
  [[nodiscard]] double Estimate() const;

 private:
  void Compress();
  std::vector<double> FParts;
  bool FExact = true;
};

// Twice the signed area of triangle a, b, c added to Sum (positive:
// counter-clockwise).
void AddTriangleArea2(TExactSum& Sum, const TPointXY& A, const TPointXY& B, const TPointXY& C);

// Sign of the orientation of the centroid of triangle a, b, c against the
// directed line p -> q (+1 left, -1 right, 0 on it), exactly; Exact false
// when the arithmetic left its exact range.
[[nodiscard]] int CentroidSideSign(const TPointXY& P, const TPointXY& Q, const TPointXY& A,
                                   const TPointXY& B, const TPointXY& C, bool& Exact);

// Where the centroid of triangle a, b, c lies against a set of rings read by
// the even-odd rule (closing edge of each ring implied): 1 inside, -1
// outside, 0 on a ring. Exact false when the arithmetic left its range.
// RingSizes must add up to Points' count (the caller validates).
[[nodiscard]] int32_t CentroidInRings(const TPointXY* Points, const int32_t* RingSizes,
                                      int32_t RingCount, const TPointXY& A, const TPointXY& B,
                                      const TPointXY& C, bool& Exact);

}  // namespace varnel
