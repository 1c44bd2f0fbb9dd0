// The candidate scan of an apex search: the usable points of each head read
// on the left of A->B with their criterion (the kernel in candidate_scan),
// the running best and least bounds, the list written out only where a
// reader needs it, and the ranking of candidates that may tie.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"
#include "engine/candidate_scan.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace {

using tri_detail::EdgeFrame;
using tri_detail::kCriterionScale;
using tri_detail::kOrientFilter;
using tri_detail::kOrientFilterFloor;
using tri_detail::kUnderflowSlack;

// Candidates whose criterion lies this close (relative) to the best one are
// ranked by the exact in-circle sign.
constexpr double kTieWindow = 1e-9;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

// The best candidate's coordinates from the scan arrays, which the search has
// just read, rather than from its point record elsewhere in memory.
TPointXY TTriangle::BestXY() const {
  if (FSearch.BestScan >= 0 && static_cast<size_t>(FSearch.BestScan) < FScan.Id.size()) {
    const size_t k = static_cast<size_t>(FSearch.BestScan);
    if (FScan.Id[k] == FSearch.Best) return FScan.XY[k];
  }
  const TTriPoint& p = PointAt(FSearch.Best);
  return {p.X, p.Y};
}

// The best candidate sees A->B under an angle strictly larger than every
// other candidate's, by error bounds that hold without exception.
bool TTriangle::BestIsStrictlyUnique() const {
  if (FSearch.BestIndex < 0 || FSearch.BestIndex >= CandidateCount()) return false;
  double error = 0;
  double cert = 0;
  // The best is most often the candidate with the smallest criterion, whose
  // bounds the tie window needed already.
  if (FSearch.BestIndex == FSearch.MinErrorIndex) {
    cert = FSearch.MinCert;
  } else {
    CandidateBoundsAt(FSearch.BestScan, error, cert);
  }
  if (!(cert < kInfinity)) return false;
  const double other = FSearch.Low1Point == FSearch.Best ? FSearch.Low2 : FSearch.Low1;
  // A deferred list has only ever had the least criterion as its best.
  const double best =
      FSearch.DeferList ? FSearch.BestValue : FCandidates.Items()[FSearch.BestIndex].Key;
  return other > best + cert;
}

void TTriangle::FindCandidates(int32_t A, int32_t B, int32_t& Best, bool DeferList) {
  FCandidates.Reset();
  FCandidateScan.clear();
  FCandidateLow.clear();
  FDeferredHeads.clear();
  FSearch = tri_detail::TSearchBest{};
  FSearch.DeferList =
      DeferList && !(FRun.ListSearches >= 64 && 2 * FRun.ListsRead > FRun.ListSearches);
  if (++FRun.ListSearches > 1024) {
    FRun.ListSearches /= 2;
    FRun.ListsRead /= 2;
  }
  Best = 0;
  if (!IsPoint(A) || !IsPoint(B)) return;
  // The edge's terms, once per search: every head of it is scanned with them.
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  FFrame = EdgeFrame(pa.X, pa.Y, pb.X, pb.Y);
  EnsureScanIndex();
  for (int32_t i = 1; i <= FCellList.Count(); ++i) {
    const int32_t n = FCellList.Get(i);
    if (!IsCell(n) || !HeadHoldsPoints(n)) continue;
    ScanHead(n);
  }
  Best = FSearch.Best;
}

void TTriangle::ScanHead(int32_t Head) {
  if (FMessagePump) FMessagePump();
  FScanned.Insert(Head);
  if (FSearch.DeferList && SummarizeHead(Head)) return;
  tri_detail::TScanOutput out{FScanLeft.data(), FScanUnsure.data(), FScanValue.data(),
                              FScanLow.data()};
  out.LeftCount = ScanHeadTerms(Head);
  if (out.LeftCount == 0) return;
  tri_detail::TScanSummary s;
  tri_detail::SummarizeLists(out, FScan.FirstPlace(Head), s);
  MergeHeadSummary(Head, s);
}

// The head's candidates join the search: its minima are merged as one scan
// in list order would merge them, candidate after candidate, into the
// running minima (a certified lower bound of criterion minus error; the
// error bounds themselves are worked out only where a tie is possible), and
// its list is kept or, for a deferred list, its place in the order.
inline void TTriangle::MergeHeadSummary(int32_t Head, const tri_detail::TScanSummary& S) {
  const int32_t first = CandidateCount();
  if (S.Low1 < FSearch.Low1 || FSearch.Low1Point == 0) {
    FSearch.Low2 = std::min(FSearch.Low1, S.Low2);
    FSearch.Low1 = S.Low1;
    FSearch.Low1Point = ItemAt(FScan.Id, S.Low1Place);
  } else {
    FSearch.Low2 = std::min(FSearch.Low2, S.Low1);
  }
  if (S.Best < FSearch.BestValue || FSearch.Best == 0) {
    FSearch.BestValue = S.Best;
    FSearch.Best = ItemAt(FScan.Id, S.BestPlace);
    FSearch.BestIndex = first + S.BestRank;
    FSearch.BestScan = S.BestPlace;
    FSearch.MinIndex = FSearch.BestIndex;
    FSearch.MinScan = FSearch.BestScan;
  }
  if (FSearch.DeferList) {
    FDeferredHeads.push_back(Head);
    FSearch.DeferredCount += static_cast<int32_t>(S.LeftCount);
  } else {
    AppendHeadCandidates(Head, S.LeftCount);
  }
}

// ScanHead for a deferred list: the head's minima straight from the kernel.
// False, nothing changed, where a doubtful sign needs the exact predicate.
bool TTriangle::SummarizeHead(int32_t Head) {
  const tri_detail::TEdgeFrame& frame = FFrame;
  const size_t begin = FScan.FirstPlace(Head);
  const size_t end = FScan.EndPlace(Head);
  const TPointXY* xy = FScan.XY.data();
  // The head's point numbers are read only for its best and least points:
  // their loading overlaps the kernel.
  if (end > begin) {
    __builtin_prefetch(&FScan.Id[begin]);
    __builtin_prefetch(&FScan.Id[end - 1]);
  }
  tri_detail::TScanOutput out{FScanLeft.data(), FScanUnsure.data(), FScanValue.data(),
                              FScanLow.data()};
  tri_detail::TScanSummary s;
  tri_detail::SummarizeTerms(xy, begin, end, frame, out, s);
  for (size_t i = 0; i < s.DoubtfulCount; ++i) {
    const TPointXY& p = xy[out.Doubtful[i]];
    const bool atEnd = (p.X == frame.xa && p.Y == frame.ya) || (p.X == frame.xb && p.Y == frame.yb);
    if (!atEnd) return false;
  }
  if (s.LeftCount > 0) MergeHeadSummary(Head, s);
  return true;
}

size_t TTriangle::ScanHeadTerms(int32_t Head) {
  const tri_detail::TEdgeFrame& frame = FFrame;
  const size_t begin = FScan.FirstPlace(Head);
  const size_t end = FScan.EndPlace(Head);
  const TPointXY* xy = FScan.XY.data();
  tri_detail::TScanOutput out{FScanLeft.data(), FScanUnsure.data(), FScanValue.data(),
                              FScanLow.data()};
  tri_detail::ScanTerms(xy, begin, end, frame, out);

  // The exact sign settles the doubtful ones; A and B themselves are among
  // them and never on the left. One that is on the left after all: the list
  // again in order, each point by the sign that holds.
  bool redo = false;
  for (size_t i = 0; i < out.DoubtfulCount && !redo; ++i) {
    const TPointXY& p = xy[out.Doubtful[i]];
    const bool atEnd = (p.X == frame.xa && p.Y == frame.ya) || (p.X == frame.xb && p.Y == frame.yb);
    redo = !atEnd && Orient2dSign(frame.xa, frame.ya, frame.xb, frame.yb, p.X, p.Y) > 0;
  }
  if (!redo) return out.LeftCount;
  size_t found = 0;
  for (size_t k = begin; k < end; ++k) {
    double cross = 0;
    const bool left =
        tri_detail::FloatSide(frame, xy[k].X, xy[k].Y, cross)
            ? cross > 0
            : Orient2dSign(frame.xa, frame.ya, frame.xb, frame.yb, xy[k].X, xy[k].Y) > 0;
    if (!left) continue;
    const tri_detail::TCriterion c = tri_detail::Criterion(frame, xy[k].X, xy[k].Y);
    out.Left[found++] = static_cast<int32_t>(k);
    out.Value[k - begin] = c.Value;
    out.Low[k - begin] = c.Low;
  }
  return found;
}

// One head's candidates, just scanned by ScanHeadTerms, join the list.
void TTriangle::AppendHeadCandidates(int32_t Head, size_t Found) {
  const size_t begin = FScan.FirstPlace(Head);
  TDoubleInt* entries = FScanEntries.data();
  for (size_t i = 0; i < Found; ++i) {
    const size_t k = static_cast<size_t>(FScanLeft[i]);
    entries[i] = TDoubleInt{FScan.Id[k], FScanValue[k - begin]};
  }
  FCandidates.AddRange(entries, static_cast<int32_t>(Found));
  FCandidateScan.insert(FCandidateScan.end(), FScanLeft.data(), FScanLeft.data() + Found);
  const size_t at = FCandidateLow.size();
  FCandidateLow.resize(at + Found);
  for (size_t i = 0; i < Found; ++i) {
    FCandidateLow[at + i] = FScanLow[static_cast<size_t>(FScanLeft[i]) - begin];
  }
}

// The deferred list as ScanHead would have built it: the same heads in the
// same order through the same arithmetic give the same entries.
void TTriangle::EnsureCandidateList() {
  if (!FSearch.ListRead) {
    FSearch.ListRead = true;
    ++FRun.ListsRead;
  }
  if (!FSearch.DeferList) return;
  FSearch.DeferList = false;
  FCandidates.Reset();
  FCandidateScan.clear();
  FCandidateLow.clear();
  for (const int32_t head : FDeferredHeads) AppendHeadCandidates(head, ScanHeadTerms(head));
  FDeferredHeads.clear();
}

// The error bound of the criterion of the candidate at place Scan as the tie
// rules use it, and a bound that holds without exception (infinite where
// none is known).
void TTriangle::CandidateBoundsAt(int32_t Scan, double& Error, double& Cert) const {
  const double xo = ItemAt(FScan.XY, Scan).X;
  const double yo = ItemAt(FScan.XY, Scan).Y;
  const tri_detail::TOrientTerms o = tri_detail::OrientTerms(FFrame, xo, yo);
  double error = kEmptyMin;  // the float cross has no correct digit
  double cert = kInfinity;
  if (o.W > o.Bound * kCriterionScale) {
    // Forward error bound of v: the numerator errs by NumError, the cross
    // product by its bound.
    const tri_detail::TRatioTerms r = tri_detail::RatioTerms(FFrame, xo, yo, o.W);
    const double v = r.V;
    error = (r.NumError / kCriterionScale +
             std::fabs(v) * (o.Bound + kOrientFilter * std::fabs(o.Cross))) /
                o.Cross +
            kOrientFilter * std::fabs(v);
    // With the cross product at least twice its bound the first-order bound
    // above is within a factor 2.01 of a strict one.
    if (o.Sum >= kOrientFilterFloor && o.Cross >= 2.0 * o.Bound && o.W >= 1e-20 &&
        std::fabs(v) < kEmptyMin) {
      cert = 3.0 * error + kUnderflowSlack;
    }
  }
  // No bound known: the criterion may lie anywhere, so the candidate is
  // always in a tie window and ranked by the exact sign.
  if (!(error < kEmptyMin)) error = kInfinity;
  if (!(error < kEmptyMin)) cert = kInfinity;
  Error = error;
  Cert = cert;
}

double TTriangle::BestValueError() {
  if (FSearch.MinIndex < 0) return 0;
  if (FSearch.MinErrorIndex != FSearch.MinIndex) {
    CandidateBoundsAt(FSearch.MinScan, FSearch.MinError, FSearch.MinCert);
    FSearch.MinErrorIndex = FSearch.MinIndex;
  }
  return FSearch.MinError;
}

// Among the candidates whose criterion may tie with the best one (within
// rounding, or within a relative 1e-9), the one that sees A->B under the
// exactly largest angle; of exactly equal ones the first found.
void TTriangle::ResolveTies(int32_t A, int32_t B) {
  if (CandidateCount() < 2 || FSearch.Best == 0) return;
  const double window =
      std::max(kTieWindow * (std::fabs(FSearch.BestValue) + 1e-3), BestValueError());
  const double limit = FSearch.BestValue + window;
  // Fewer than two candidates can be in the window: nothing to rank.
  if (!(FSearch.Low2 <= limit)) return;
  EnsureCandidateList();
  const int32_t count = FCandidates.Count();
  const TDoubleInt* items = FCandidates.Items();
  const double* low = FCandidateLow.data();
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  int32_t chosen = 0;
  int32_t chosenIndex = tri_detail::kNoListEntry;
  int32_t inWindow = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (low[k] > limit) continue;
    double error = 0, cert = 0;
    CandidateBounds(k, error, cert);
    if (!(items[k].Key - error <= limit)) continue;
    ++inWindow;
    const int32_t d = items[k].Num;
    if (chosen == 0) {
      chosen = d;
      chosenIndex = k;
      continue;
    }
    const TTriPoint& pc = PointAt(chosen);
    const TTriPoint& pd = PointAt(d);
    if (InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y) > 0) {
      chosen = d;
      chosenIndex = k;
    }
  }
  if (inWindow >= 2 && chosen != 0) {
    FSearch.Best = chosen;
    FSearch.BestIndex = chosenIndex;
    FSearch.BestScan = ItemAt(FCandidateScan, chosenIndex);
  }
}

}  // namespace varnel
