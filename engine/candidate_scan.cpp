#include "engine/candidate_scan.hpp"

#include <algorithm>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VARNEL_SCAN_AVX2 1
#endif

#include "base/numeric.hpp"

namespace varnel::tri_detail {

TCriterion Criterion(const TEdgeFrame& F, double Xo, double Yo) {
  const TOrientTerms o = OrientTerms(F, Xo, Yo);
  double v;
  double low = -std::numeric_limits<double>::infinity();
  if (o.W > 0) {
    const TRatioTerms r = RatioTerms(F, Xo, Yo, o.W);
    v = r.V;
    // With the cross product and the numerator far above their error
    // bounds, error <= 1.91e-6 |v| and the certified error 3 error + 1e-300
    // stays below 8e-6 |v| + 1e-300.
    if (o.W > o.Bound * kCriterionScale && o.Sum >= kOrientFilterFloor &&
        o.Cross >= 0x1p20 * o.Bound && 0x1p20 * r.NumError <= std::fabs(r.Num) && o.W >= 1e-20 &&
        std::fabs(v) < 1e300) {
      low = v - 8e-6 * std::fabs(v) - kUnderflowSlack;
    }
  } else {
    // Left by the exact sign only: the point is all but on the line, so it
    // sees the edge under almost 180 degrees between A and B, almost 0 beyond.
    const double dot = (F.xa - Xo) * (F.xb - Xo) + (F.ya - Yo) * (F.yb - Yo);
    v = dot < 0 ? -kEmptyMin : kEmptyMin;
  }
  if (!(v == v)) {
    v = kEmptyMin;
  } else if (v > kEmptyMin) {
    v = kEmptyMin;
  } else if (v < -kEmptyMin) {
    v = -kEmptyMin;
  }
  return {v, low};
}

// Without branches: a place goes to Left when its sign is surely left, to
// Doubtful when it is not sure; the slot after each list is overwritten.
void ScanTermsScalar(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                     TScanOutput& Out) {
  size_t found = 0;
  size_t unsure = 0;
  for (size_t k = Begin; k < End; ++k) {
    double cross = 0;
    const bool sure = FloatSide(F, Xy[k].X, Xy[k].Y, cross);
    Out.Left[found] = static_cast<int32_t>(k);
    found += sure && cross > 0 ? 1 : 0;
    Out.Doubtful[unsure] = static_cast<int32_t>(k);
    unsure += sure ? 0 : 1;
  }
  for (size_t i = 0; i < found; ++i) {
    const size_t k = static_cast<size_t>(Out.Left[i]);
    const TCriterion c = Criterion(F, Xy[k].X, Xy[k].Y);
    Out.Value[k - Begin] = c.Value;
    Out.Low[k - Begin] = c.Low;
  }
  Out.LeftCount = found;
  Out.DoubtfulCount = unsure;
}

void SummarizeTermsScalar(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                          TScanOutput& Out, TScanSummary& S) {
  ScanTermsScalar(Xy, Begin, End, F, Out);
  SummarizeLists(Out, Begin, S);
}

void SummarizeLists(const TScanOutput& Out, size_t Begin, TScanSummary& S) {
  S = TScanSummary{};
  S.LeftCount = Out.LeftCount;
  S.DoubtfulCount = Out.DoubtfulCount;
  for (size_t i = 0; i < Out.LeftCount; ++i) {
    const int32_t k = Out.Left[i];
    const double v = Out.Value[static_cast<size_t>(k) - Begin];
    const double low = Out.Low[static_cast<size_t>(k) - Begin];
    if (v < S.Best) {
      S.Best = v;
      S.BestPlace = k;
      S.BestRank = static_cast<int32_t>(i);
    }
    if (low < S.Low1) {
      S.Low2 = S.Low1;
      S.Low1 = low;
      S.Low1Place = k;
    } else if (low < S.Low2) {
      S.Low2 = low;
    }
  }
}

#ifdef VARNEL_SCAN_AVX2

bool VectorScanAvailable() { return __builtin_cpu_supports("avx2") != 0; }

namespace {

__attribute__((target("avx2"))) inline __m256d Abs(__m256d X) {
  return _mm256_and_pd(X, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL)));
}

// Row m: the set bits of mask m from bit 0 up (the rest 0), and their
// number: the branch-free way to append a group's places to a list.
alignas(16) constexpr int32_t kLaneOrder[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
    {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
    {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3},
};
constexpr uint32_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The edge's terms and the constants of the criterion, one per lane.
struct TLanes {
  __m256d xa, ya, dX, dY, S, D, edgeMagnitude;
  __m256d filter, floor, thousand, two20, eight, wFloor, vCeiling, lowShare, slack;
  __m256d noLow, emptyMax, emptyMin;
};

__attribute__((target("avx2"))) inline TLanes MakeLanes(const TEdgeFrame& F) {
  return TLanes{_mm256_set1_pd(F.xa),
                _mm256_set1_pd(F.ya),
                _mm256_set1_pd(F.dX),
                _mm256_set1_pd(F.dY),
                _mm256_set1_pd(F.S),
                _mm256_set1_pd(F.D),
                _mm256_set1_pd(F.edgeMagnitude),
                _mm256_set1_pd(kOrientFilter),
                _mm256_set1_pd(kOrientFilterFloor),
                _mm256_set1_pd(kCriterionScale),
                _mm256_set1_pd(0x1p20),
                _mm256_set1_pd(8.0),
                _mm256_set1_pd(1e-20),
                _mm256_set1_pd(1e300),
                _mm256_set1_pd(8e-6),
                _mm256_set1_pd(kUnderflowSlack),
                _mm256_set1_pd(-std::numeric_limits<double>::infinity()),
                _mm256_set1_pd(kEmptyMin),
                _mm256_set1_pd(-kEmptyMin)};
}

// Four points at a time, every operation of FloatSide and Criterion on each
// lane in the scalar order. Lanes whose point is not on the left (or beyond
// the head's last point) compute values nobody reads.
struct TFour {
  __m256d xo, yo, cross, sum, bound, sumTrusted;
  unsigned LeftBits, UnsureBits;
};

__attribute__((target("avx2"))) inline TFour SidesOfFour(const TLanes& L, __m256d P01, __m256d P23,
                                                         unsigned Lanes) {
  TFour f;
  f.xo = _mm256_permute4x64_pd(_mm256_unpacklo_pd(P01, P23), 0xD8);
  f.yo = _mm256_permute4x64_pd(_mm256_unpackhi_pd(P01, P23), 0xD8);
  const __m256d dl = _mm256_mul_pd(_mm256_sub_pd(f.yo, L.ya), L.dX);
  const __m256d dr = _mm256_mul_pd(_mm256_sub_pd(f.xo, L.xa), L.dY);
  f.cross = _mm256_sub_pd(dl, dr);
  f.sum = _mm256_add_pd(Abs(dl), Abs(dr));
  f.bound = _mm256_mul_pd(L.filter, f.sum);
  f.sumTrusted = _mm256_cmp_pd(f.sum, L.floor, _CMP_GE_OQ);
  const __m256d sure =
      _mm256_and_pd(f.sumTrusted, _mm256_cmp_pd(Abs(f.cross), f.bound, _CMP_GT_OQ));
  const __m256d left = _mm256_and_pd(sure, _mm256_cmp_pd(f.cross, _mm256_setzero_pd(), _CMP_GT_OQ));
  const unsigned lanes = (1u << Lanes) - 1u;
  f.LeftBits = static_cast<unsigned>(_mm256_movemask_pd(left)) & lanes;
  f.UnsureBits = ~static_cast<unsigned>(_mm256_movemask_pd(sure)) & lanes;
  return f;
}

__attribute__((target("avx2"))) inline __m128i LaneOrder(unsigned Mask) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneOrder[Mask]));
}

// The criterion (clamped to +-kEmptyMin, NaN to +kEmptyMin) and its
// certified lower bound of the four lanes.
__attribute__((target("avx2"))) inline void CriterionOfFour(const TLanes& L, const TFour& F,
                                                            __m256d& Value, __m256d& Low) {
  const __m256d xo = F.xo, yo = F.yo, cross = F.cross, bound = F.bound;
  const __m256d w = _mm256_mul_pd(cross, L.thousand);
  const __m256d gx = _mm256_sub_pd(L.xa, xo);
  const __m256d gy = _mm256_sub_pd(L.ya, yo);
  const __m256d t1 = _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(L.D, yo), xo), gx);
  const __m256d t2 = _mm256_mul_pd(_mm256_sub_pd(_mm256_sub_pd(L.S, yo), xo), gy);
  const __m256d num = _mm256_add_pd(t1, t2);
  const __m256d v = _mm256_div_pd(num, w);
  // std::max's order: the first of equal values, a NaN first argument kept.
  const __m256d magnitude = _mm256_max_pd(Abs(yo), _mm256_max_pd(Abs(xo), L.edgeMagnitude));
  const __m256d numError = _mm256_mul_pd(
      L.filter, _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(L.eight, magnitude),
                                                          _mm256_add_pd(Abs(gx), Abs(gy))),
                                            Abs(t1)),
                              Abs(t2)));
  __m256d certified = _mm256_cmp_pd(w, _mm256_mul_pd(bound, L.thousand), _CMP_GT_OQ);
  certified = _mm256_and_pd(certified, F.sumTrusted);
  certified =
      _mm256_and_pd(certified, _mm256_cmp_pd(cross, _mm256_mul_pd(L.two20, bound), _CMP_GE_OQ));
  certified = _mm256_and_pd(certified,
                            _mm256_cmp_pd(_mm256_mul_pd(L.two20, numError), Abs(num), _CMP_LE_OQ));
  certified = _mm256_and_pd(certified, _mm256_cmp_pd(w, L.wFloor, _CMP_GE_OQ));
  certified = _mm256_and_pd(certified, _mm256_cmp_pd(Abs(v), L.vCeiling, _CMP_LT_OQ));
  const __m256d lowered =
      _mm256_sub_pd(_mm256_sub_pd(v, _mm256_mul_pd(L.lowShare, Abs(v))), L.slack);
  Low = _mm256_blendv_pd(L.noLow, lowered, certified);
  __m256d value = _mm256_min_pd(L.emptyMax, v);
  value = _mm256_max_pd(L.emptyMin, value);
  Value = _mm256_blendv_pd(L.emptyMax, value, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
}

// Both lists take four places at once, of which the first ones count.
__attribute__((target("avx2"))) inline void ScanFour(const TLanes& L, __m256d P01, __m256d P23,
                                                     int32_t K, unsigned Lanes, int32_t* Left,
                                                     int32_t* Doubtful, double* Value, double* Low,
                                                     size_t& Found, size_t& Unsure) {
  const TFour f = SidesOfFour(L, P01, P23, Lanes);
  const __m128i first = _mm_set1_epi32(K);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Left + Found),
                   _mm_add_epi32(first, LaneOrder(f.LeftBits)));
  Found += kLaneCount[f.LeftBits];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Doubtful + Unsure),
                   _mm_add_epi32(first, LaneOrder(f.UnsureBits)));
  Unsure += kLaneCount[f.UnsureBits];
  if (f.LeftBits == 0) return;
  __m256d value, low;
  CriterionOfFour(L, f, value, low);
  _mm256_storeu_pd(Value, value);
  _mm256_storeu_pd(Low, low);
}

// Row m, lane j: the number of set bits of mask m below bit j.
alignas(16) constexpr int32_t kLanesBelow[16][4] = {
    {0, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 1, 1}, {0, 1, 2, 2}, {0, 0, 0, 1}, {0, 1, 1, 2},
    {0, 0, 1, 2}, {0, 1, 2, 3}, {0, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 1, 1}, {0, 1, 2, 2},
    {0, 0, 0, 1}, {0, 1, 1, 2}, {0, 0, 1, 2}, {0, 1, 2, 3},
};

// Running minima of one lane set: each lane sees its places in increasing
// order, so strict comparisons keep the first place of equal values.
struct TLaneMinima {
  __m256d best, bestPlace, bestRank, low1, low2, low1Place;
};

__attribute__((target("avx2"))) inline void SummarizeFour(const TLanes& L, __m256d P01, __m256d P23,
                                                          int32_t K, unsigned Lanes,
                                                          int32_t* Doubtful, size_t& Found,
                                                          size_t& Unsure, TLaneMinima& M) {
  const TFour f = SidesOfFour(L, P01, P23, Lanes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Doubtful + Unsure),
                   _mm_add_epi32(_mm_set1_epi32(K), LaneOrder(f.UnsureBits)));
  Unsure += kLaneCount[f.UnsureBits];
  if (f.LeftBits == 0) return;
  __m256d value, low;
  CriterionOfFour(L, f, value, low);
  const __m256d lanes = _mm256_castsi256_pd(_mm256_cmpgt_epi64(
      _mm256_and_si256(_mm256_set1_epi64x(f.LeftBits), _mm256_set_epi64x(8, 4, 2, 1)),
      _mm256_setzero_si256()));
  const __m256d place =
      _mm256_add_pd(_mm256_set1_pd(static_cast<double>(K)), _mm256_set_pd(3, 2, 1, 0));
  const __m256d rank = _mm256_cvtepi32_pd(
      _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(Found)),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(kLanesBelow[f.LeftBits]))));
  const __m256d take = _mm256_and_pd(lanes, _mm256_cmp_pd(value, M.best, _CMP_LT_OQ));
  M.best = _mm256_blendv_pd(M.best, value, take);
  M.bestPlace = _mm256_blendv_pd(M.bestPlace, place, take);
  M.bestRank = _mm256_blendv_pd(M.bestRank, rank, take);
  const __m256d below1 = _mm256_and_pd(lanes, _mm256_cmp_pd(low, M.low1, _CMP_LT_OQ));
  const __m256d below2 =
      _mm256_andnot_pd(below1, _mm256_and_pd(lanes, _mm256_cmp_pd(low, M.low2, _CMP_LT_OQ)));
  M.low2 = _mm256_blendv_pd(M.low2, M.low1, below1);
  M.low2 = _mm256_blendv_pd(M.low2, low, below2);
  M.low1 = _mm256_blendv_pd(M.low1, low, below1);
  M.low1Place = _mm256_blendv_pd(M.low1Place, place, below1);
  Found += kLaneCount[f.LeftBits];
}

// Calls Four(P01, P23, K, Lanes) for the points of [Begin, End) four at a
// time: P01 holds points K and K + 1, P23 points K + 2 and K + 3, of which
// the first Lanes are real. The last one to three points come by masked
// loads that read nothing beyond End.
template <typename TFourFn>
__attribute__((target("avx2"))) inline void ForEachFour(const TPointXY* Xy, size_t Begin,
                                                        size_t End, TFourFn&& Four) {
  size_t k = Begin;
  for (; k + 4 <= End; k += 4) {
    Four(_mm256_loadu_pd(&Xy[k].X), _mm256_loadu_pd(&Xy[k + 2].X), k, 4u);
  }
  const size_t rest = End - k;
  if (rest > 0) {
    const __m256i all = _mm256_set1_epi64x(-1);
    const __m256i firstTwo = _mm256_set_epi64x(0, 0, -1, -1);
    const __m256d p01 = _mm256_maskload_pd(&Xy[k].X, rest >= 2 ? all : firstTwo);
    const __m256d p23 =
        rest == 3 ? _mm256_maskload_pd(&Xy[k + 2].X, firstTwo) : _mm256_setzero_pd();
    Four(p01, p23, k, static_cast<unsigned>(rest));
  }
}

}  // namespace

__attribute__((target("avx2"))) void ScanTermsVector(const TPointXY* Xy, size_t Begin, size_t End,
                                                     const TEdgeFrame& F, TScanOutput& Out) {
  const TLanes lanes = MakeLanes(F);
  // Locals: the stores into the lists could otherwise alias Out and F.
  int32_t* const left = Out.Left;
  int32_t* const doubtful = Out.Doubtful;
  double* const value = Out.Value;
  double* const low = Out.Low;
  size_t found = 0;
  size_t unsure = 0;
  ForEachFour(
      Xy, Begin,
      End, [&](__m256d P01, __m256d P23, size_t K, unsigned Lanes) __attribute__((target("avx2"))) {
        ScanFour(lanes, P01, P23, static_cast<int32_t>(K), Lanes, left, doubtful,
                 value + (K - Begin), low + (K - Begin), found, unsure);
      });
  Out.LeftCount = found;
  Out.DoubtfulCount = unsure;
}

__attribute__((target("avx2"))) void SummarizeTermsVector(const TPointXY* Xy, size_t Begin,
                                                          size_t End, const TEdgeFrame& F,
                                                          TScanOutput& Out, TScanSummary& S) {
  const TLanes lanes = MakeLanes(F);
  int32_t* const Doubtful = Out.Doubtful;
  const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  const __m256d none = _mm256_set1_pd(-1.0);
  TLaneMinima m{inf, none, none, inf, inf, none};
  size_t found = 0;
  size_t unsure = 0;
  ForEachFour(
      Xy, Begin,
      End, [&](__m256d P01, __m256d P23, size_t K, unsigned Lanes) __attribute__((target("avx2"))) {
        SummarizeFour(lanes, P01, P23, static_cast<int32_t>(K), Lanes, Doubtful, found, unsure, m);
      });
  alignas(32) double best[4], bestPlace[4], bestRank[4], low1[4], low2[4], low1Place[4];
  _mm256_store_pd(best, m.best);
  _mm256_store_pd(bestPlace, m.bestPlace);
  _mm256_store_pd(bestRank, m.bestRank);
  _mm256_store_pd(low1, m.low1);
  _mm256_store_pd(low2, m.low2);
  _mm256_store_pd(low1Place, m.low1Place);
  S = TScanSummary{};
  S.LeftCount = found;
  S.DoubtfulCount = unsure;
  // The lanes merged as one scan in place order would have merged them: the
  // least value, of equal ones the first place.
  int b = -1, l = -1;
  for (int j = 0; j < 4; ++j) {
    if (bestPlace[j] < 0) continue;
    if (b < 0 || best[j] < best[b] || (best[j] == best[b] && bestPlace[j] < bestPlace[b])) b = j;
    if (l < 0 || low1[j] < low1[l] || (low1[j] == low1[l] && low1Place[j] < low1Place[l])) l = j;
  }
  if (b < 0) return;
  S.Best = best[b];
  S.BestPlace = static_cast<int32_t>(bestPlace[b]);
  S.BestRank = static_cast<int32_t>(bestRank[b]);
  S.Low1 = low1[l];
  S.Low1Place = static_cast<int32_t>(low1Place[l]);
  S.Low2 = low2[l];
  for (int j = 0; j < 4; ++j) {
    if (j != l && bestPlace[j] >= 0) S.Low2 = std::min(S.Low2, low1[j]);
  }
}

#else

bool VectorScanAvailable() { return false; }

void ScanTermsVector(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                     TScanOutput& Out) {
  ScanTermsScalar(Xy, Begin, End, F, Out);
}

void SummarizeTermsVector(const TPointXY* Xy, size_t Begin, size_t End, const TEdgeFrame& F,
                          TScanOutput& Out, TScanSummary& S) {
  SummarizeTermsScalar(Xy, Begin, End, F, Out, S);
}

#endif

}  // namespace varnel::tri_detail
