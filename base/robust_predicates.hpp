#pragma once
// Exact orientation, in-circle and distance-comparison signs for double
// coordinates.
//
// Every finite input gets the exact sign of the determinant, as if it were
// evaluated in rational arithmetic. Any NaN or infinite coordinate gives 0.
//
// Evaluation runs in up to three stages, each used only where it is exact:
//   1. a floating-point filter with a forward error bound (coordinate
//      differences in [2^-200, 2^200] or zero, so no product can overflow or
//      underflow);
//   2. floating-point expansion arithmetic on the inputs scaled by a power of
//      two, when their exponent span lets every partial product stay inside
//      the normal double range (orientation: about 1000 bits between the
//      largest coordinate and the least significant bit of the smallest;
//      in-circle: about 500 bits);
//   3. otherwise exact integer arithmetic on the coordinates as integer
//      multiples of their common least significant bit.

#include "base/numeric.hpp"

namespace varnel {

// +1 when c lies left of the directed line a->b (a, b, c counter-clockwise),
// -1 when right, 0 when collinear.
[[nodiscard]] int Orient2dSign(double ax, double ay, double bx, double by, double cx, double cy);

// +1 when d lies strictly inside the circle through a, b, c and a, b, c are
// counter-clockwise (the sign flips when they are clockwise), -1 outside,
// 0 when the four points are co-circular (or a, b, c are collinear and d on
// their line).
[[nodiscard]] int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy,
                               double dx, double dy);

// Sign of |p - q|^2 - |p - r|^2: -1 when q lies strictly nearer to p than r
// does, +1 when farther, 0 when both lie at exactly the same distance.
[[nodiscard]] int CompareDistanceSign(double px, double py, double qx, double qy, double rx,
                                      double ry);

namespace predicates_detail {
// Forward error bound of the orientation determinant Left - Right evaluated
// in doubles from rounded coordinate differences: (3 + 16 eps) eps of
// |Left| + |Right|.
inline constexpr double kOrientFilter = (3.0 + 16.0 * kRoundoff) * kRoundoff;
// Below this |Left| + |Right| the bound is not trusted: the products may
// have lost digits to underflow.
inline constexpr double kOrientFilterFloor = 1e-280;

// The sign of Left - Right, the two products of an orientation determinant,
// where the filter's error bound decides it; 0 where it does not (the
// caller then asks Orient2dSign). Inline for the callers that make many
// evaluations, nearly all far from zero.
[[nodiscard]] inline int OrientEstimateSign(double Left, double Right) {
  const double det = Left - Right;
  const double sum = __builtin_fabs(Left) + __builtin_fabs(Right);
  const double bound = kOrientFilter * sum;
  if (sum >= kOrientFilterFloor) {
    if (det > bound) return 1;
    if (det < -bound) return -1;
  }
  return 0;
}

// The in-circle determinant's parts in doubles, from the differences of a,
// b and c to d: the squared lengths, the cross products and the permanent
// (the sum of the magnitudes of its products). One evaluation for the filter
// and the adaptive stage.
struct TInCircleTerms {
  double ALift = 0, BLift = 0, CLift = 0;
  double BC = 0, CA = 0, AB = 0;
  double Permanent = 0;
};

inline TInCircleTerms InCircleTermsOf(double adx, double ady, double bdx, double bdy, double cdx,
                                      double cdy) {
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady, adxcdy = adx * cdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady;
  TInCircleTerms t;
  t.ALift = adx * adx + ady * ady;
  t.BLift = bdx * bdx + bdy * bdy;
  t.CLift = cdx * cdx + cdy * cdy;
  t.BC = bdxcdy - cdxbdy;
  t.CA = cdxady - adxcdy;
  t.AB = adxbdy - bdxady;
  t.Permanent = (__builtin_fabs(bdxcdy) + __builtin_fabs(cdxbdy)) * t.ALift +
                (__builtin_fabs(cdxady) + __builtin_fabs(adxcdy)) * t.BLift +
                (__builtin_fabs(adxbdy) + __builtin_fabs(bdxady)) * t.CLift;
  return t;
}

// The in-circle determinant in doubles from the differences of a, b and c to
// d, and its forward error bound ((10 + 96 eps) eps of the permanent), valid
// where no product underflows or overflows. Inline for the callers that make
// many evaluations, nearly all far from zero.
inline void InCircleEstimate(double adx, double ady, double bdx, double bdy, double cdx, double cdy,
                             double& Det, double& Bound) {
  constexpr double kInCircleBound = (10.0 + 96.0 * kRoundoff) * kRoundoff;
  const TInCircleTerms t = InCircleTermsOf(adx, ady, bdx, bdy, cdx, cdy);
  Det = t.ALift * t.BC + t.BLift * t.CA + t.CLift * t.AB;
  Bound = kInCircleBound * t.Permanent;
}

// Single stages, reachable for tests. Each returns the exact sign for finite
// input; ExpansionStage returns false (leaving sign untouched) when the
// exponent span of the input is too wide for it.
// ShortStage returns false when a coordinate difference is rounded or
// outside the filter's range; AdaptiveStage when a difference is outside it
// or the determinant lies within about eps^2 of its permanent of 0.
// NarrowStage returns false unless the coordinate differences are exact
// and their significands together span few bits (small integer grids).
[[nodiscard]] bool Orient2dNarrowStage(const double (&p)[6], int& sign);
[[nodiscard]] bool InCircleNarrowStage(const double (&p)[8], int& sign);
[[nodiscard]] bool Orient2dAdaptiveStage(const double (&p)[6], int& sign);
[[nodiscard]] bool InCircleShortStage(const double (&p)[8], int& sign);
[[nodiscard]] bool InCircleAdaptiveStage(const double (&p)[8], int& sign);
[[nodiscard]] bool Orient2dExpansionStage(const double (&p)[6], int& sign);
[[nodiscard]] bool InCircleExpansionStage(const double (&p)[8], int& sign);
// TinyStage: false (sign untouched) unless some coordinates lie far below
// the largest and the determinant without them is far from 0.
[[nodiscard]] bool Orient2dTinyStage(const double (&p)[6], int& sign);
[[nodiscard]] bool InCircleTinyStage(const double (&p)[8], int& sign);
[[nodiscard]] int Orient2dIntegerStage(const double (&p)[6]);
[[nodiscard]] int InCircleIntegerStage(const double (&p)[8]);
// p = {px, py, qx, qy, rx, ry} as for CompareDistanceSign.
[[nodiscard]] bool CompareDistanceNarrowStage(const double (&p)[6], int& sign);
[[nodiscard]] bool CompareDistanceExpansionStage(const double (&p)[6], int& sign);
[[nodiscard]] int CompareDistanceIntegerStage(const double (&p)[6]);
}  // namespace predicates_detail

}  // namespace varnel
