#pragma once
// The arithmetic of the candidate scan: for the points of one head, the float
// orientation against the edge A->B and, for those surely on its left, the
// angle criterion with a certified lower bound. A four-lane AVX2 kernel and a
// scalar one produce the same bits (the same operations in the same order,
// no contraction into fused multiply-adds); the AVX2 one runs where the
// processor has it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/containers.hpp"
#include "base/robust_predicates.hpp"

namespace varnel::tri_detail {

using predicates_detail::kOrientFilter;
using predicates_detail::kOrientFilterFloor;
// The criterion divides the point's cross product by this scale first.
inline constexpr double kCriterionScale = 1000.0;
// Absolute slack of a certified criterion error: covers underflow in its terms.
inline constexpr double kUnderflowSlack = 1e-300;

// The terms of the criterion that depend on the edge A->B alone.
struct TEdgeFrame {
  double xa, ya, xb, yb;
  double dX, dY;         // B - A
  double S, D;           // xb + yb, xb - yb
  double edgeMagnitude;  // largest coordinate magnitude of A and B
};

inline TEdgeFrame EdgeFrame(double xa, double ya, double xb, double yb) {
  return {xa,      ya,      xb,
          yb,      xb - xa, yb - ya,
          xb + yb, xb - yb, std::max({std::fabs(xa), std::fabs(ya), std::fabs(xb), std::fabs(yb)})};
}

// The criterion of a point on the left of A->B (smaller: a larger angle at
// the point), clamped to +-kEmptyMin, and a lower bound of it that holds
// without exception (-infinity where none is known).
struct TCriterion {
  double Value;
  double Low;
};

TCriterion Criterion(const TEdgeFrame& F, double Xo, double Yo);

// The terms of the criterion of (Xo, Yo) as every evaluation of it forms
// them (the scalar and vector scans, the error bounds of the tie rules):
// first the orientation against A->B and its error bound, then, for a point
// on the left, the ratio V = Num / W with the error bound of Num.
struct TOrientTerms {
  double Cross;  // (Yo - ya) dX - (Xo - xa) dY
  double Sum;    // |(Yo - ya) dX| + |(Xo - xa) dY|
  double Bound;  // error bound of Cross
  double W;      // Cross * kCriterionScale
};
inline TOrientTerms OrientTerms(const TEdgeFrame& F, double Xo, double Yo) {
  const double dl = (Yo - F.ya) * F.dX;
  const double dr = (Xo - F.xa) * F.dY;
  const double cross = dl - dr;
  const double sum = std::fabs(dl) + std::fabs(dr);
  return {cross, sum, kOrientFilter * sum, cross * kCriterionScale};
}
struct TRatioTerms {
  double Gx, Gy;  // A - (Xo, Yo)
  double T1, T2;  // the numerator's two products
  double Num;
  double V;         // the criterion before clamping
  double NumError;  // error bound of Num: the sums in T1, T2 err by a few units of the magnitude
};
inline TRatioTerms RatioTerms(const TEdgeFrame& F, double Xo, double Yo, double W) {
  TRatioTerms r;
  r.Gx = F.xa - Xo;
  r.Gy = F.ya - Yo;
  r.T1 = (F.D + Yo - Xo) * r.Gx;
  r.T2 = (F.S - Yo - Xo) * r.Gy;
  r.Num = r.T1 + r.T2;
  r.V = r.Num / W;
  const double magnitude = std::max({F.edgeMagnitude, std::fabs(Xo), std::fabs(Yo)});
  r.NumError = kOrientFilter * (8.0 * magnitude * (std::fabs(r.Gx) + std::fabs(r.Gy)) +
                                std::fabs(r.T1) + std::fabs(r.T2));
  return r;
}

// One head's points xy[Begin, End). Left and Doubtful receive, in list
// order, the places whose float sign is surely left, and those whose float
// sign is not sure; Value and Low, indexed by place - Begin, the criterion
// of every place in Left (other slots may be overwritten). Each array holds
// End - Begin + 3 entries (the vector kernel stores four at a time).
struct TScanOutput {
  int32_t* Left;
  int32_t* Doubtful;
  double* Value;
  double* Low;
  size_t LeftCount = 0;
  size_t DoubtfulCount = 0;
};

void ScanTermsScalar(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                     TScanOutput& Out);
// Only where VectorScanAvailable().
void ScanTermsVector(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                     TScanOutput& Out);
bool VectorScanAvailable();

// What one scan in place order keeps of a head's points on the left: their
// number, the least criterion at its first place and that place's rank among
// them, the two least lower bounds (a multiset: equal ones count twice) and
// the first place of the least. Infinite values and place -1 where no point
// is on the left. The doubtful places go to Out.Doubtful as in ScanTerms.
struct TScanSummary {
  size_t LeftCount = 0;
  size_t DoubtfulCount = 0;
  double Best = std::numeric_limits<double>::infinity();
  int32_t BestPlace = -1;
  int32_t BestRank = -1;
  double Low1 = std::numeric_limits<double>::infinity();
  double Low2 = std::numeric_limits<double>::infinity();
  int32_t Low1Place = -1;
};

// The summary of lists that a scan (ScanTerms or its exact redo) wrote,
// for the head whose places start at Begin.
void SummarizeLists(const TScanOutput& Out, size_t Begin, TScanSummary& S);
// Out's lists serve as scratch; only Out.Doubtful keeps its meaning.
void SummarizeTermsScalar(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                          TScanOutput& Out, TScanSummary& S);
// Only where VectorScanAvailable(); of Out it writes only Doubtful.
void SummarizeTermsVector(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                          TScanOutput& Out, TScanSummary& S);

inline void ScanTerms(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                      TScanOutput& Out) {
  static const bool vector = VectorScanAvailable();
  if (vector) {
    ScanTermsVector(Xy, Begin, End, F, Out);
  } else {
    ScanTermsScalar(Xy, Begin, End, F, Out);
  }
}

inline void SummarizeTerms(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                           TScanOutput& Out, TScanSummary& S) {
  static const bool vector = VectorScanAvailable();
  if (vector) {
    SummarizeTermsVector(Xy, Begin, End, F, Out, S);
  } else {
    SummarizeTermsScalar(Xy, Begin, End, F, Out, S);
  }
}

// The float orientation of (X, Y) against A->B in Cross, and whether its
// error bound makes the sign sure.
inline bool FloatSide(const TEdgeFrame& F, double X, double Y, double& Cross) {
  const double dl = (Y - F.ya) * F.dX;
  const double dr = (X - F.xa) * F.dY;
  Cross = dl - dr;
  return predicates_detail::OrientEstimateSign(dl, dr) != 0;
}

}  // namespace varnel::tri_detail
