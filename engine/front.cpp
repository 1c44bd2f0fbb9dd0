// The front step: find the apex of the triangle on the left of the edge at
// the cursor, make its two other sides and close the edge.
//
//            apex
//            /  \          the apex sees A->B under the largest angle of all
//   new side/    \new side usable points on the left; its two new sides must
//          /      \        cross no edge listed near them
//         A ------> B
//
// The search gathers the cells around the edge (merged blocks replaced by
// their head), then, when those hold no point on the left, the remaining
// heads ring by ring; and it always completes the circle through A, B and the
// best point so far, since a point inside that circle's left part would see
// the edge under a larger angle. In a Delaunay run most steps search nothing:
// the certified mesh of the points names the apex wherever its triangle has
// no fourth point on its circle, which makes that apex the search's answer.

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
using tri_detail::kFilterFloor;
using tri_detail::kOrientFilter;
using tri_detail::kUnderflowSlack;

// Candidates whose criterion lies this close (relative) to the best one are
// ranked by the exact in-circle sign.
constexpr double kTieWindow = 1e-9;
// Relative growth of the completion circle and slack of its side tests.
constexpr double kCircleSlack = 1e-9;
constexpr double kEps = 0x1p-53;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Sign of the orientation of c against a->b: the float determinant where its
// error bound decides, the exact predicate otherwise.
int OrientSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const double l = (bx - ax) * (cy - ay);
  const double r = (by - ay) * (cx - ax);
  const double det = l - r;
  const double sum = std::fabs(l) + std::fabs(r);
  const double bound = kOrientFilter * sum;
  if (sum >= kFilterFloor) {
    if (det > bound) return 1;
    if (det < -bound) return -1;
  }
  return Orient2dSign(ax, ay, bx, by, cx, cy);
}

}  // namespace

void TTriangle::NewSearchEpoch() {
  if (++FScanEpoch == 0) {
    std::fill(FScanStamp.begin(), FScanStamp.end(), 0u);
    FScanEpoch = 1;
  }
}

bool TTriangle::AdvanceEdge(int32_t Margin) {
  const int32_t e = FCurrentEdge;
  if (FEdgeCount < 1 || e < 1 || e > FEdgeCount) return false;
  const TTriEdge& edge = FEdges[static_cast<size_t>(e)];
  if (edge.Done) return false;
  if (Margin >= 1 && TryMeshApex(e)) return true;
  const int32_t a = edge.FromPoint;
  const int32_t b = edge.ToPoint;
  if (!GridReady()) return false;
  EnsureScanIndex();
  if (!EndsUsable(a, b)) return false;
  PrefetchQueue(e);

  const int32_t half = FMeshOracle.HalfOf(e, ScanPlaceOf(a), ScanPlaceOf(b));
  int32_t apex = 0;
  switch (SearchApex(a, b, edge.RightApex, Margin, apex)) {
    case TSearch::kNoCells:
      return false;
    case TSearch::kNoCandidateSmallMargin:
      ++FCurrentEdge;
      return false;
    case TSearch::kNoCandidate: {
      TTriEdge& closed = FEdges[static_cast<size_t>(e)];
      closed.Done = 1;
      closed.LeftApex = kApexNoCandidate;
      return false;
    }
    case TSearch::kAllRefused: {
      TTriEdge& closed = FEdges[static_cast<size_t>(e)];
      closed.Done = 1;
      closed.LeftApex = kApexAllRefused;
      return false;
    }
    case TSearch::kAccepted:
      break;
  }
  TCellOf cellApex;
  if (apex == FBest) {
    if (FBestScan >= 0 && FScanId[static_cast<size_t>(FBestScan)] == apex) {
      RememberPlace(apex, FBestScan);
    }
    const TPointXY p = BestXY();
    static_cast<void>(CellOfXY(cellApex.Col, cellApex.Row, p.X, p.Y));
  } else {
    const TPointXY p = PointXY(apex);
    static_cast<void>(CellOfXY(cellApex.Col, cellApex.Row, p.X, p.Y));
  }
  // Where the mesh's triangle is this one, the new sides' triangles on
  // their left lie across its other two sides.
  int32_t halfA = -1, halfB = -1;
  if (half >= 0 && FMeshOracle.ApexOf(half) == ScanPlaceOf(apex)) {
    halfA = FMeshOracle.AcrossFirstSide(half);
    halfB = FMeshOracle.AcrossSecondSide(half);
  }
  MakeTriangle(e, apex, FSearchCellA, cellApex, FSearchCellB, halfA, halfB);
  return true;
}

// Record E's triangle with Apex: the two new sides (their end cells and, where
// known, the mesh's half-edges on their left), then E closed.
void TTriangle::MakeTriangle(int32_t E, int32_t Apex, const TCellOf& CellA, const TCellOf& CellApex,
                             const TCellOf& CellB, int32_t HalfA, int32_t HalfB) {
  const int32_t a = FEdges[static_cast<size_t>(E)].FromPoint;
  const int32_t b = FEdges[static_cast<size_t>(E)].ToPoint;
  if (AddEdgeAndRegister(a, Apex, b, CellA, CellApex)) FMeshOracle.Remember(FEdgeCount, HalfA, FCurrentEdge);
  if (AddEdgeAndRegister(Apex, b, a, CellApex, CellB)) FMeshOracle.Remember(FEdgeCount, HalfB, FCurrentEdge);
  // The two edges may have grown the store: index the record again.
  TTriEdge& closed = FEdges[static_cast<size_t>(E)];
  closed.Done = 1;
  closed.LeftApex = Apex;
  if (closed.RightApex != 0) ForgetClosedEdge(a, b);
  FStrongStep = false;
}

// The queue's next open edges are searched next: their ends and the apex on
// their right lie far from this edge's data in memory, so their loading
// starts now. About a third of the queue is closed before its turn (the
// triangle on its left came from another edge), often by this very step, so
// the two next open ones are fetched.
void TTriangle::PrefetchQueue(int32_t E) {
  if (E < 1) return;
  // The queue's own records, well ahead: between two steps the front reads
  // too much elsewhere for the processor to keep streaming them.
  if (E + 16 <= FEdgeCount) __builtin_prefetch(&FEdges[static_cast<size_t>(E) + 16]);
  const int32_t last = std::min(FEdgeCount, E + 6);
  int32_t fetched = 0;
  for (int32_t n = E + 1; n <= last && fetched < 2; ++n) {
    const TTriEdge& next = FEdges[static_cast<size_t>(n)];
    if (next.Done) continue;
    ++fetched;
    // Its step ends by taking the closed edge out of the map.
    if (FEdgeMapPruning && next.RightApex != 0) FEdgeMap.Prefetch(EdgeKey(next.FromPoint, next.ToPoint));
    const int32_t h = FMeshOracle.HalfOf(n);
    if (h >= 0) {
      // A mesh step: its triangle for the step after next, and for the next
      // one, whose triangle came in during this step, the apex's place.
      if (fetched == 2) {
        FMeshOracle.Prefetch(h);
      } else {
        const int32_t c = FMeshOracle.ApexOf(h);
        __builtin_prefetch(&FScanXY[static_cast<size_t>(c)]);
        __builtin_prefetch(&FScanId[static_cast<size_t>(c)]);
      }
      continue;
    }
    PrefetchPoint(next.FromPoint);
    PrefetchPoint(next.ToPoint);
    PrefetchPoint(next.RightApex);
  }
}

TTriangle::TSearch TTriangle::SearchApex(int32_t A, int32_t B, int32_t RightApex, int32_t Margin,
                                         int32_t& Apex) {
  Apex = 0;
  FStrongStep = false;
  int32_t ca = 0, ra = 0, cb = 0, rb = 0;
  if (A < 1 || B < 1 || A > FPoints.Count || B > FPoints.Count) return TSearch::kNoCells;
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  if (!CellOfXY(ca, ra, pa.X, pa.Y) || !CellOfXY(cb, rb, pb.X, pb.Y)) return TSearch::kNoCells;
  FSearchCellA = {ca, ra};
  FSearchCellB = {cb, rb};
  PrefetchEdgeCell(CellNumber(ca, ra));
  PrefetchEdgeCell(CellNumber(cb, rb));
  // A margin beyond the grid's size reaches as far as the size itself.
  const int64_t span = int64_t{std::max(FGridCols, FGridRows)} + 1;
  const int64_t m = std::clamp<int64_t>(Margin, -span, span);
  const int32_t col1 = static_cast<int32_t>(std::max<int64_t>(1, std::min(ca, cb) - m));
  const int32_t row1 = static_cast<int32_t>(std::max<int64_t>(1, std::min(ra, rb) - m));
  const int32_t col2 = static_cast<int32_t>(std::min<int64_t>(FGridCols, std::max(ca, cb) + m));
  const int32_t row2 = static_cast<int32_t>(std::min<int64_t>(FGridRows, std::max(ra, rb) + m));
  // The coverage argument of the circle completion needs the first pass to
  // reach one cell beyond the edge's cells.
  if (Margin < 1) FDelaunayRun = false;
  if (RightApex < 1 || RightApex > FPoints.Count || !PointUsable(RightApex)) {
    RightApex = 0;
  }

  if (FNarrowSearch && FDelaunayRun && RightApex > 0 && Margin >= 1 &&
      NarrowSearch(A, B, RightApex, ca, ra, cb, rb, Apex)) {
    FStrongStep = true;
    return TSearch::kAccepted;
  }

  NewSearchEpoch();
  FCircleCovered = false;
  FFirstCol1 = col1;
  FFirstCol2 = col2;
  FFirstRow1 = row1;
  FFirstRow2 = row2;
  for (int32_t widen = 0;; widen = 1) {
    static_cast<void>(CollectCells(col1, col2, row1, row2, widen));
    if (FCellList.Count() < 1) return TSearch::kNoCells;
    int32_t best = 0;
    FindCandidates(A, B, best, true);
    if (widen == 0) {
      if (CandidateCount() == 0) SearchRemainingHeads(A, B, col1, col2, row1, row2);
      if (CandidateCount() > 0) static_cast<void>(CompleteCircle(A, B, 0));
    } else {
      ResolveTies(A, B);
    }
    if (CandidateCount() == 0) {
      return Margin >= 1 ? TSearch::kNoCandidate : TSearch::kNoCandidateSmallMargin;
    }
    Apex = FBest;
    if (widen == 0 && FDelaunayRun && RightApex > 0 && ApexCertified(A, B, RightApex)) {
      FStrongStep = true;
      return TSearch::kAccepted;
    }
    // Edges of equal height take the plain rule too while the equal-height
    // rule is not part of the engine.
    if (PickApex(A, B, Apex)) {
      bool strict = false;
      if (FDelaunayRun &&
          !(widen == 0 && AcceptedTriangleDelaunay(A, B, Apex, RightApex, strict))) {
        FDelaunayRun = false;
      }
      FStrongStep = FDelaunayRun && strict;
      return TSearch::kAccepted;
    }
    if (widen != 0) return TSearch::kAllRefused;
  }
}

// The search of a Delaunay run, where the triangle on the right is known:
// only the end cells of A->B first (the cells around them on the left where
// those hold no candidate), then the circle completion. It answers only
// where the literal search is certain to reach the same apex (the best point
// is strictly the best of all points on the left and its circle is clear of
// the right apex), whatever cells found it first, and returns false
// otherwise, for the full search.
bool TTriangle::NarrowSearch(int32_t A, int32_t B, int32_t RightApex, int32_t ColA, int32_t RowA,
                             int32_t ColB, int32_t RowB, int32_t& Apex) {
  NewSearchEpoch();
  FCircleCovered = false;
  FFirstCol1 = std::min(ColA, ColB);
  FFirstCol2 = std::max(ColA, ColB);
  FFirstRow1 = std::min(RowA, RowB);
  FFirstRow2 = std::max(RowA, RowB);
  // One to four cells, most often one: their heads in the order CollectCells
  // gives them, without its stamps.
  if ((FFirstCol2 - FFirstCol1 + 1) * (FFirstRow2 - FFirstRow1 + 1) <= 4) {
    FCellList.Reset();
    for (int32_t r = FFirstRow1; r <= FFirstRow2; ++r) {
      for (int32_t c = FFirstCol1; c <= FFirstCol2; ++c) {
        const int32_t h = HeadOfCell(CellNumber(c, r));
        bool listed = false;
        for (int32_t i = 1; i <= FCellList.Count() && !listed; ++i) listed = FCellList.Get(i) == h;
        if (!listed) FCellList.Add(h);
      }
    }
  } else {
    static_cast<void>(CollectCells(FFirstCol1, FFirstCol2, FFirstRow1, FFirstRow2, 0));
  }
  if (FCellList.Count() < 1) return false;
  int32_t best = 0;
  FindCandidates(A, B, best, true);
  if (CandidateCount() == 0 && !ScanLeftRing(A, B, false)) return false;
  // The apex is seldom another point than this one; the lookups of the two
  // new sides then find their slots loaded.
  FEdgeMap.Prefetch(EdgeKey(A, FBest));
  FEdgeMap.Prefetch(EdgeKey(FBest, B));
  PrefetchEdgeCellEnd(CellNumber(ColA, RowA));
  PrefetchEdgeCellEnd(CellNumber(ColB, RowB));
  // A circle that needs more cells than the full search's first pass reads
  // (the cells around these) is not gathered from a far candidate: the cells
  // around on the left are read first, as that pass would read them, for a
  // nearer one, and a circle still that large is left to the full search.
  const int32_t cols = FFirstCol2 - FFirstCol1 + 3;
  const int32_t rows = FFirstRow2 - FFirstRow1 + 3;
  bool covered = CompleteCircle(A, B, cols * rows);
  if (!covered) {
    static_cast<void>(ScanLeftRing(A, B, true));
    covered = CompleteCircle(A, B, cols * rows);
  }
  if (!covered || !ApexCertified(A, B, RightApex)) return false;
  Apex = FBest;
  return true;
}

// The best candidate is certified as the apex of a Delaunay run's triangle
// on A->B: the circle completion covered the left cap, the best is strictly
// the best, and it lies strictly outside the (empty) circle of the triangle
// on the right. Every other point then lies strictly outside circle(A, B,
// best), so both new sides are strongly Delaunay and cross no stored edge.
bool TTriangle::ApexCertified(int32_t A, int32_t B, int32_t RightApex) const {
  if (!FCircleCovered || FBest < 1 || !BestIsStrictlyUnique()) return false;
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const TPointXY pr = PointXY(RightApex);
  const TPointXY pc = BestXY();
  return InCircleSign(pb.X, pb.Y, pa.X, pa.Y, pr.X, pr.Y, pc.X, pc.Y) < 0;
}

// The best candidate's coordinates from the scan arrays, which the search has
// just read, rather than from its point record elsewhere in memory.
TPointXY TTriangle::BestXY() const {
  if (FBestScan >= 0 && static_cast<size_t>(FBestScan) < FScanId.size()) {
    const size_t k = static_cast<size_t>(FBestScan);
    if (FScanId[k] == FBest) return FScanXY[k];
  }
  const TTriPoint& p = FPoints.Items[static_cast<size_t>(FBest)];
  return {p.X, p.Y};
}

// The best candidate sees A->B under an angle strictly larger than every
// other candidate's, by error bounds that hold without exception.
bool TTriangle::BestIsStrictlyUnique() const {
  if (FBestIndex < 0 || FBestIndex >= CandidateCount()) return false;
  double error = 0;
  double cert = 0;
  // The best is most often the candidate with the smallest criterion, whose
  // bounds the tie window needed already.
  if (FBestIndex == FMinErrorIndex) {
    cert = FMinCert;
  } else {
    CandidateBoundsAt(FBestScan, error, cert);
  }
  if (!(cert < kInfinity)) return false;
  const double other = FLow1Point == FBest ? FLow2 : FLow1;
  // A deferred list has only ever had the least criterion as its best.
  const double best = FDeferList ? FBestValue : FCandidates.Items()[FBestIndex].Key;
  return other > best + cert;
}

// True when no usable point lies strictly inside the circle through A, B and
// the accepted apex C. The left part is settled by the gathered candidates
// (exact signs where the criterion cannot separate them); the right part lies
// inside the empty circle of the triangle on the right. Where either argument
// is missing (no triangle on the right, as for the seed; a circle whose
// completion is not certified, as for slivers out to far points; an apex
// other than the best) the whole cloud is checked, a few times a run.
bool TTriangle::AcceptedTriangleDelaunay(int32_t A, int32_t B, int32_t C, int32_t RightApex,
                                         bool& Strict) {
  Strict = false;
  EnsureCandidateList();
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const TPointXY pc = PointXY(C);
  // Strict: no other point on the circle either, which no sign of 0 shows.
  bool onCircle = false;
  if (FCircleCovered && C == FBest && FBestIndex >= 0 && FBestIndex < FCandidates.Count() &&
      !FCandidates.Sorted()) {
    MaterializeBounds();
    const TDoubleInt* items = FCandidates.Items();
    const double limit = items[FBestIndex].Key + FCandidateCert[static_cast<size_t>(FBestIndex)];
    for (int32_t k = 0; k < FCandidates.Count(); ++k) {
      if (k == FBestIndex) continue;
      if (items[k].Key - FCandidateCert[static_cast<size_t>(k)] > limit) continue;
      const TTriPoint& pd = FPoints.Items[static_cast<size_t>(items[k].Num)];
      const int sign = InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y);
      if (sign > 0) return false;
      onCircle = onCircle || sign == 0;
    }
    if (RightApex > 0) {
      // The right part of the circle lies strictly inside the empty circle
      // on the right when C lies strictly outside that one.
      const TPointXY pr = PointXY(RightApex);
      Strict = !onCircle && InCircleSign(pb.X, pb.Y, pa.X, pa.Y, pr.X, pr.Y, pc.X, pc.Y) < 0;
      return true;
    }
  }
  if (FFullChecksLeft <= 0) return false;
  --FFullChecksLeft;
  for (int32_t p = 1; p <= FPoints.Count; ++p) {
    const TTriPoint& pd = FPoints.Items[static_cast<size_t>(p)];
    if (pd.Num <= 0 || p == A || p == B || p == C) continue;
    const int sign = InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y);
    if (sign > 0) return false;
    onCircle = onCircle || sign == 0;
  }
  Strict = !onCircle;
  return true;
}

bool TTriangle::CollectCells(int32_t Col1, int32_t Col2, int32_t Row1, int32_t Row2,
                             int32_t Widen) {
  FCellList.Reset();
  if (Col1 < 1 || Row1 < 1 || Col2 > FGridCols || Row2 > FGridRows || Col1 > Col2 ||
      Row1 > Row2) {
    return false;
  }
  if (!GridReady()) return false;
  if (++FCellSetEpoch == 0) {
    std::fill(FCellSetStamp.begin(), FCellSetStamp.end(), 0u);
    FCellSetEpoch = 1;
  }
  const int64_t widen = std::clamp<int64_t>(Widen, 0, int64_t{std::max(FGridCols, FGridRows)} + 1);
  int64_t c1 = Col1, c2 = Col2, r1 = Row1, r2 = Row2;
  if (widen > 0) {
    for (int32_t r = Row1; r <= Row2; ++r) {
      for (int32_t c = Col1; c <= Col2; ++c) {
        const int32_t h = FCells[static_cast<size_t>(CellNumber(c, r))].Owner;
        if (h < 1 || h > FCellCount) continue;
        const TPointCell& head = FCells[static_cast<size_t>(h)];
        c1 = std::min<int64_t>(c1, head.BlockCol1 - widen);
        c2 = std::max<int64_t>(c2, head.BlockCol2 + widen);
        r1 = std::min<int64_t>(r1, head.BlockRow1 - widen);
        r2 = std::max<int64_t>(r2, head.BlockRow2 + widen);
      }
    }
  }
  c1 = std::max<int64_t>(c1, 1);
  c2 = std::min<int64_t>(c2, FGridCols);
  r1 = std::max<int64_t>(r1, 1);
  r2 = std::min<int64_t>(r2, FGridRows);
  for (int64_t r = r1 - widen; r <= r2 + widen; ++r) {
    if (r < 1 || r > FGridRows) continue;
    for (int64_t c = c1 - widen; c <= c2 + widen; ++c) {
      if (c < 1 || c > FGridCols) continue;
      if (widen > 0 && r >= Row1 && r <= Row2 && c >= Col1 && c <= Col2) continue;
      const int32_t n = HeadOfCell(CellNumber(static_cast<int32_t>(c), static_cast<int32_t>(r)));
      if (FCellSetStamp[static_cast<size_t>(n)] == FCellSetEpoch) continue;
      FCellSetStamp[static_cast<size_t>(n)] = FCellSetEpoch;
      FCellList.Add(n);
    }
  }
  return true;
}

void TTriangle::FindCandidates(int32_t A, int32_t B, int32_t& Best, bool DeferList) {
  FCandidates.Reset();
  FCandidateScan.clear();
  FCandidateError.clear();
  FCandidateCert.clear();
  FDeferList = DeferList;
  FDeferredCount = 0;
  FDeferredHeads.clear();
  FBest = 0;
  FBestIndex = -1;
  FMinIndex = -1;
  FBestScan = -1;
  FMinScan = -1;
  FMinErrorIndex = -1;
  FBestValue = kEmptyMin;
  FLow1 = kInfinity;
  FLow2 = kInfinity;
  FLow1Point = 0;
  Best = 0;
  if (A < 1 || B < 1 || A > FPoints.Count || B > FPoints.Count) return;
  // The edge's terms, once per search: every head of it is scanned with them.
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  FFrame = EdgeFrame(pa.X, pa.Y, pb.X, pb.Y);
  EnsureScanIndex();
  for (int32_t i = 1; i <= FCellList.Count(); ++i) {
    const int32_t n = FCellList.Get(i);
    if (n < 1 || n > FCellCount || !HeadHoldsPoints(n)) continue;
    ScanHead(n);
  }
  Best = FBest;
}

void TTriangle::ScanHead(int32_t Head) {
  if (FMessagePump) FMessagePump();
  FScanStamp[static_cast<size_t>(Head)] = FScanEpoch;
  if (FDeferList && SummarizeHead(Head)) return;
  tri_detail::TScanOutput out{FScanLeft.data(), FScanUnsure.data(), FScanValue.data(),
                              FScanLow.data()};
  out.LeftCount = ScanHeadTerms(Head);
  if (out.LeftCount == 0) return;
  tri_detail::TScanSummary s;
  tri_detail::SummarizeLists(out, static_cast<size_t>(FScanStart[static_cast<size_t>(Head)]), s);
  MergeHeadSummary(Head, s);
}

// The head's candidates join the search: its minima are merged as one scan
// in list order would merge them, candidate after candidate, into the
// running minima (a certified lower bound of criterion minus error; the
// error bounds themselves are worked out only where a tie is possible), and
// its list is kept or, for a deferred list, its place in the order.
inline void TTriangle::MergeHeadSummary(int32_t Head, const tri_detail::TScanSummary& S) {
  const int32_t first = CandidateCount();
  if (S.Low1 < FLow1 || FLow1Point == 0) {
    FLow2 = std::min(FLow1, S.Low2);
    FLow1 = S.Low1;
    FLow1Point = FScanId[static_cast<size_t>(S.Low1Place)];
  } else {
    FLow2 = std::min(FLow2, S.Low1);
  }
  if (S.Best < FBestValue || FBest == 0) {
    FBestValue = S.Best;
    FBest = FScanId[static_cast<size_t>(S.BestPlace)];
    FBestIndex = first + S.BestRank;
    FBestScan = S.BestPlace;
    FMinIndex = FBestIndex;
    FMinScan = FBestScan;
  }
  if (FDeferList) {
    FDeferredHeads.push_back(Head);
    FDeferredCount += static_cast<int32_t>(S.LeftCount);
  } else {
    AppendHeadCandidates(Head, S.LeftCount);
  }
}

// ScanHead for a deferred list: the head's minima straight from the kernel.
// False, nothing changed, where a doubtful sign needs the exact predicate.
bool TTriangle::SummarizeHead(int32_t Head) {
  const tri_detail::TEdgeFrame& frame = FFrame;
  const size_t begin = static_cast<size_t>(FScanStart[static_cast<size_t>(Head)]);
  const size_t end = static_cast<size_t>(FScanStart[static_cast<size_t>(Head) + 1]);
  const TPointXY* xy = FScanXY.data();
  // The head's point numbers are read only for its best and least points:
  // their loading overlaps the kernel.
  if (end > begin) {
    __builtin_prefetch(&FScanId[begin]);
    __builtin_prefetch(&FScanId[end - 1]);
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
  const size_t begin = static_cast<size_t>(FScanStart[static_cast<size_t>(Head)]);
  const size_t end = static_cast<size_t>(FScanStart[static_cast<size_t>(Head) + 1]);
  const TPointXY* xy = FScanXY.data();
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
    const bool left = tri_detail::FloatSide(frame, xy[k].X, xy[k].Y, cross)
                          ? cross > 0
                          : Orient2dSign(frame.xa, frame.ya, frame.xb, frame.yb, xy[k].X,
                                         xy[k].Y) > 0;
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
  const size_t begin = static_cast<size_t>(FScanStart[static_cast<size_t>(Head)]);
  TDoubleInt* entries = FScanEntries.data();
  for (size_t i = 0; i < Found; ++i) {
    const size_t k = static_cast<size_t>(FScanLeft[i]);
    entries[i] = TDoubleInt{FScanId[k], FScanValue[k - begin]};
  }
  FCandidates.AddRange(entries, static_cast<int32_t>(Found));
  FCandidateScan.insert(FCandidateScan.end(), FScanLeft.data(), FScanLeft.data() + Found);
}

// The deferred list as ScanHead would have built it: the same heads in the
// same order through the same arithmetic give the same entries.
void TTriangle::EnsureCandidateList() {
  if (!FDeferList) return;
  FDeferList = false;
  FCandidates.Reset();
  FCandidateScan.clear();
  for (const int32_t head : FDeferredHeads) AppendHeadCandidates(head, ScanHeadTerms(head));
  FDeferredHeads.clear();
}

// The error bound of the criterion of the candidate at place Scan as the tie
// rules use it, and a bound that holds without exception (infinite where
// none is known).
void TTriangle::CandidateBoundsAt(int32_t Scan, double& Error, double& Cert) const {
  const auto [xa, ya, xb, yb, dX, dY, S, D, edgeMagnitude] = FFrame;
  const size_t k = static_cast<size_t>(Scan);
  const double xo = FScanXY[k].X;
  const double yo = FScanXY[k].Y;
  const double dl = (yo - ya) * dX;
  const double dr = (xo - xa) * dY;
  const double cross = dl - dr;
  const double sum = std::fabs(dl) + std::fabs(dr);
  const double bound = kOrientFilter * sum;
  const double w = cross * 1000.0;
  double error = kEmptyMin;  // the float cross has no correct digit
  double cert = kInfinity;
  if (w > bound * 1000.0) {
    const double gx = xa - xo;
    const double gy = ya - yo;
    const double t1 = (D + yo - xo) * gx;
    const double t2 = (S - yo - xo) * gy;
    const double num = t1 + t2;
    const double v = num / w;
    // Forward error bound of v: the sums D + yo - xo and S - yo - xo err by
    // a few units of the coordinates' magnitude, the cross product by bound.
    const double magnitude = std::max({edgeMagnitude, std::fabs(xo), std::fabs(yo)});
    const double numError =
        kOrientFilter * (8.0 * magnitude * (std::fabs(gx) + std::fabs(gy)) +
                         std::fabs(t1) + std::fabs(t2));
    error = (numError / 1000.0 + std::fabs(v) * (bound + kOrientFilter * std::fabs(cross))) /
                cross + kOrientFilter * std::fabs(v);
    // With the cross product at least twice its bound the first-order bound
    // above is within a factor 2.01 of a strict one.
    if (sum >= kFilterFloor && cross >= 2.0 * bound && w >= 1e-20 && std::fabs(v) < kEmptyMin) {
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

void TTriangle::MaterializeBounds() {
  EnsureCandidateList();
  const size_t count = FCandidateScan.size();
  if (FCandidateError.size() == count) return;
  FCandidateError.resize(count);
  FCandidateCert.resize(count);
  for (size_t i = 0; i < count; ++i) {
    CandidateBounds(static_cast<int32_t>(i), FCandidateError[i], FCandidateCert[i]);
  }
}

double TTriangle::BestValueError() {
  if (FMinIndex < 0) return 0;
  if (FMinErrorIndex != FMinIndex) {
    CandidateBoundsAt(FMinScan, FMinError, FMinCert);
    FMinErrorIndex = FMinIndex;
  }
  return FMinError;
}

// Among the candidates whose criterion may tie with the best one (within
// rounding, or within a relative 1e-9), the one that sees A->B under the
// exactly largest angle; of exactly equal ones the first found.
void TTriangle::ResolveTies(int32_t A, int32_t B) {
  if (CandidateCount() < 2 || FBest == 0) return;
  const double window = std::max(kTieWindow * (std::fabs(FBestValue) + 1e-3), BestValueError());
  const double limit = FBestValue + window;
  // Fewer than two candidates can be in the window: nothing to rank.
  if (!(FLow2 <= limit)) return;
  MaterializeBounds();
  const int32_t count = FCandidates.Count();
  const TDoubleInt* items = FCandidates.Items();
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  int32_t chosen = 0;
  int32_t chosenIndex = -1;
  int32_t inWindow = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (!(items[k].Key - FCandidateError[static_cast<size_t>(k)] <= limit)) continue;
    ++inWindow;
    const int32_t d = items[k].Num;
    if (chosen == 0) {
      chosen = d;
      chosenIndex = k;
      continue;
    }
    const TTriPoint& pc = FPoints.Items[static_cast<size_t>(chosen)];
    const TTriPoint& pd = FPoints.Items[static_cast<size_t>(d)];
    if (InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y) > 0) {
      chosen = d;
      chosenIndex = k;
    }
  }
  if (inWindow >= 2 && chosen != 0) {
    FBest = chosen;
    FBestIndex = chosenIndex;
    FBestScan = FCandidateScan[static_cast<size_t>(chosenIndex)];
  }
}

// The first pass found no point on the left: search the heads not gathered
// yet that reach the closed left side, nearest ring first, and stop at the
// first ring that yields a candidate.
void TTriangle::SearchRemainingHeads(int32_t A, int32_t B, int32_t Col1, int32_t Col2,
                                     int32_t Row1, int32_t Row2) {
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const double xa = pa.X, ya = pa.Y;
  const double dX = pb.X - xa, dY = pb.Y - ya;
  const double scale = std::fabs(dX) + std::fabs(dY);
  FRingOrder.clear();
  const bool narrowed = HeadsReachingLeft(xa, ya, dX, dY, kCircleSlack * scale, FReachingHeads);
  const size_t count = narrowed ? FReachingHeads.size() : FHeads.size();
  for (size_t j = 0; j < count; ++j) {
    const size_t i = narrowed ? static_cast<size_t>(FReachingHeads[j]) : j;
    const tri_detail::THead& h = FHeads[i];
    if (FScanStamp[static_cast<size_t>(h.Cell)] == FScanEpoch) continue;
    const double x0 = (h.Col1 - 1) * FCellWidth + FMinX;
    const double x1 = h.Col2 * FCellWidth + FMinX;
    const double y0 = (h.Row1 - 1) * FCellHeight + FMinY;
    const double y1 = h.Row2 * FCellHeight + FMinY;
    const double xs[4] = {x0, x1, x1, x0};
    const double ys[4] = {y0, y0, y1, y1};
    bool reaches = false;
    for (int q = 0; q < 4 && !reaches; ++q) {
      const double cross = (ys[q] - ya) * dX - (xs[q] - xa) * dY;
      const double tol =
          kCircleSlack * scale * (std::fabs(xs[q] - xa) + std::fabs(ys[q] - ya));
      reaches = cross >= -tol;
    }
    if (!reaches) continue;
    const int32_t dist = std::max({0, h.Col1 - Col2, Col1 - h.Col2, h.Row1 - Row2, Row1 - h.Row2});
    FRingOrder.emplace_back(dist, static_cast<int32_t>(i));
  }
  std::sort(FRingOrder.begin(), FRingOrder.end());
  size_t g = 0;
  while (g < FRingOrder.size()) {
    const int32_t dist = FRingOrder[g].first;
    for (; g < FRingOrder.size() && FRingOrder[g].first == dist; ++g) {
      ScanHead(FHeads[static_cast<size_t>(FRingOrder[g].second)].Cell);
    }
    if (CandidateCount() > 0) break;
  }
}

// The heads whose rectangle may have a corner (x, y) with
//   (y - Ya) * DX - (x - Xa) * DY >= -Slack * (|x - Xa| + |y - Ya|)
// as SearchRemainingHeads evaluates it, rounding included: every head that
// test passes and some more, in no particular order. Row by row, each line
// of cell corners is cut where the test can no longer pass (its right side
// bounded by the largest slack over the grid), so that only the cells on the
// left are visited instead of every head. False, Heads untouched, where no
// such bound is known: the caller then tests every head.
bool TTriangle::HeadsReachingLeft(double Xa, double Ya, double DX, double DY, double Slack,
                                  std::vector<int32_t>& Heads) const {
  if (!FGridCertifiable || !std::isfinite(Xa) || !std::isfinite(Ya) || !std::isfinite(DX) ||
      !std::isfinite(DY) || !std::isfinite(Slack) || FCellCols < 1 || FCellRows < 1) {
    return false;
  }
  const int32_t cols = FCellCols;
  const int32_t rows = FCellRows;
  const double xFirst = FMinX, xLast = cols * FCellWidth + FMinX;
  const double yFirst = FMinY, yLast = rows * FCellHeight + FMinY;
  const double xSpan = std::max(std::fabs(xFirst - Xa), std::fabs(xLast - Xa));
  const double ySpan = std::max(std::fabs(yFirst - Ya), std::fabs(yLast - Ya));
  // The test's slack at its largest, and the rounding of its cross product
  // and slack, generously: a corner the test passes satisfies
  // (y - Ya) * DX - (x - Xa) * DY >= -margin exactly.
  const double margin = Slack * (xSpan + ySpan) * (1.0 + 1e-6) +
                        8.0 * kEps * (ySpan * std::fabs(DX) + xSpan * std::fabs(DY)) + 1e-300;
  if (!std::isfinite(margin)) return false;
  // Corner line j (y = j * height + MinY): the corner indices k (x = k *
  // width + MinX) that may pass, [lo, hi], empty when lo > hi.
  const auto lineRange = [&](int32_t j, int32_t& lo, int32_t& hi) {
    const double t = (j * FCellHeight + FMinY - Ya) * DX;
    lo = 0;
    hi = cols;
    if (DY == 0) {
      if (!(t + margin >= 0)) hi = -1;
      return;
    }
    // DY > 0: passing corners lie at x <= bound; DY < 0: at x >= bound. Two
    // corners of room cover the rounding of bound and of the index.
    const double q = (Xa + (t + margin) / DY - FMinX) / FCellWidth;
    if (!std::isfinite(q)) {
      if (q != q) return;
      if ((q > 0) != (DY > 0)) hi = -1;
      return;
    }
    const double k = std::floor(std::clamp(q, -4.0, cols + 4.0));
    if (DY > 0) {
      hi = std::min(cols, static_cast<int32_t>(k) + 2);
    } else {
      lo = std::max(0, static_cast<int32_t>(k) - 2);
    }
  };
  Heads.clear();
  int32_t loBelow = 0, hiBelow = 0;
  lineRange(0, loBelow, hiBelow);
  for (int32_t r = 1; r <= rows; ++r) {
    int32_t loAbove = 0, hiAbove = 0;
    lineRange(r, loAbove, hiAbove);
    // Cell c has corners c - 1 and c on both of its lines.
    int32_t c1 = cols + 1, c2 = 0;
    if (loBelow <= hiBelow) {
      c1 = std::min(c1, std::max(1, loBelow));
      c2 = std::max(c2, std::min(cols, hiBelow + 1));
    }
    if (loAbove <= hiAbove) {
      c1 = std::min(c1, std::max(1, loAbove));
      c2 = std::max(c2, std::min(cols, hiAbove + 1));
    }
    loBelow = loAbove;
    hiBelow = hiAbove;
    if (c1 > c2) continue;
    const int32_t first = CellNumber(c1, r);
    const int32_t last = CellNumber(c2, r);
    auto it = std::lower_bound(FHeads.begin(), FHeads.end(), first,
                               [](const tri_detail::THead& h, int32_t n) { return h.Cell < n; });
    for (; it != FHeads.end() && it->Cell <= last; ++it) {
      // A merged block's corners lie away from its head's cell: those come below.
      if (it->Col1 != it->Col2 || it->Row1 != it->Row2) continue;
      Heads.push_back(static_cast<int32_t>(it - FHeads.begin()));
    }
  }
  Heads.insert(Heads.end(), FBlockHeads.begin(), FBlockHeads.end());
  return true;
}

// Whether the cell [X0, X1] x [Y0, Y1] may reach the left side of the edge
// from (Xa, Ya) by (Bx, By), with room for the rounding of the cell sides
// near A (LineSlack): a cell it rejects holds no point on the left, up to
// points within a few ulp of the line.
bool TTriangle::CellReachesLeft(double X0, double X1, double Y0, double Y1, double Xa, double Ya,
                                double Bx, double By, double LineSlack) {
  const double blen = std::fabs(Bx) + std::fabs(By);
  const double xs[4] = {X0, X1, X1, X0};
  const double ys[4] = {Y0, Y0, Y1, Y1};
  for (int q = 0; q < 4; ++q) {
    const double cross = (ys[q] - Ya) * Bx - (xs[q] - Xa) * By;
    if (cross >= -kCircleSlack * blen * (std::fabs(xs[q] - Xa) + std::fabs(ys[q] - Ya)) - LineSlack) {
      return true;
    }
  }
  return false;
}

// The cells around the narrow search's first pass that reach the left side:
// for a first candidate where that pass found none (the cells beside its
// sides, the corners only where those hold nothing; false when none holds
// one), or with Whole, all of them for a better one.
bool TTriangle::ScanLeftRing(int32_t A, int32_t B, bool Whole) {
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const double xa = pa.X, ya = pa.Y;
  const double bx = pb.X - xa, by = pb.Y - ya;
  const double lineSlack = 64.0 * kEps * (std::fabs(bx) + std::fabs(by)) * FBoxMagnitude;
  const int32_t col1 = std::max(1, FFirstCol1 - 1), col2 = std::min(FGridCols, FFirstCol2 + 1);
  const int32_t row1 = std::max(1, FFirstRow1 - 1), row2 = std::min(FGridRows, FFirstRow2 + 1);
  // The cells beside the first pass's sides first, the corners only where
  // those hold nothing on the left.
  for (const bool corners : {false, true}) {
    for (int32_t r = row1; r <= row2; ++r) {
      const double y0 = (r - 1) * FCellHeight + FMinY;
      const double y1 = r * FCellHeight + FMinY;
      const bool rowInside = r >= FFirstRow1 && r <= FFirstRow2;
      for (int32_t c = col1; c <= col2; ++c) {
        const bool colInside = c >= FFirstCol1 && c <= FFirstCol2;
        const bool corner = !rowInside && !colInside;
        if ((rowInside && colInside) || corner != corners) continue;
        const int32_t h = HeadOfCell(CellNumber(c, r));
        if (FScanStamp[static_cast<size_t>(h)] == FScanEpoch || !HeadHoldsPoints(h)) continue;
        const double x0 = (c - 1) * FCellWidth + FMinX;
        const double x1 = c * FCellWidth + FMinX;
        if (!CellReachesLeft(x0, x1, y0, y1, xa, ya, bx, by, lineSlack)) continue;
        ScanHead(h);
      }
    }
    if (!Whole && CandidateCount() > 0) return true;
  }
  return CandidateCount() > 0;
}

// Gathers every head that reaches the left part of the circle through A, B
// and the best candidate, until the best candidate no longer changes. With
// MaxCells above 0 it gives up (false) on a rectangle of more cells.
bool TTriangle::CompleteCircle(int32_t A, int32_t B, int32_t MaxCells) {
  ResolveTies(A, B);
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const double xa = pa.X, ya = pa.Y;
  const double bx = pb.X - xa, by = pb.Y - ya;
  const double blen = std::fabs(bx) + std::fabs(by);
  for (;;) {
    const int32_t best = FBest;
    if (best < 1) return true;
    const TPointXY pc = BestXY();
    const double cx = pc.X - xa, cy = pc.Y - ya;
    const double d = 2.0 * (bx * cy - by * cx);
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / d;
    const double uy = (bx * c2 - cx * b2) / d;
    const double radius = std::sqrt(ux * ux + uy * uy) * (1.0 + kCircleSlack);
    const double ox = xa + ux, oy = ya + uy;
    // The rounding of d (relative), of the numerators and of the differences
    // they are formed of moves the centre by up to centreError, the cell
    // sides by a few ulp of the box: the disc gathered covers both, and a
    // circle whose d is not known to a quarter bounds nothing.
    const double span = std::max({std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});
    const double relD = 32.0 * kEps * span * span / std::fabs(d);
    const double centreError = 64.0 * kEps * span * span * span / std::fabs(d) +
                               4.0 * relD * std::max(std::fabs(ux), std::fabs(uy)) +
                               64.0 * kEps * std::max({FBoxMagnitude, std::fabs(ox), std::fabs(oy)});
    // Where the radius' own growth covers the error already, it stays as is.
    const double reach =
        2.0 * centreError <= 0.5 * kCircleSlack * radius ? radius : radius + 2.0 * centreError;
    const bool whole = !(d != 0) || !std::isfinite(ox) || !std::isfinite(oy) ||
                       !std::isfinite(reach) || !(relD <= 0.25);
    // The disc gathered. A best point that sees A->B under an obtuse angle
    // bounds the cap without its circle: every point that sees the edge
    // under a still larger angle lies in the disc on A->B as diameter.
    bool gatherAll = whole;
    bool thales = false;
    double gox = ox, goy = oy, greach = reach;
    if (whole) {
      const double ux0 = xa - pc.X, uy0 = ya - pc.Y, vx0 = pb.X - pc.X, vy0 = pb.Y - pc.Y;
      const double dot = ux0 * vx0 + uy0 * vy0;
      const double scale = (std::fabs(ux0) + std::fabs(uy0)) * (std::fabs(vx0) + std::fabs(vy0));
      if (std::isfinite(scale) && dot < -1e-6 * scale) {
        thales = true;
        gatherAll = false;
        gox = xa + 0.5 * bx;
        goy = ya + 0.5 * by;
        greach = 0.5 * std::sqrt(bx * bx + by * by) * (1.0 + kCircleSlack) + 64.0 * kEps * FBoxMagnitude;
      }
    }
    // The cells gathered cover the exact left cap when the rounding of the
    // centre and of the cell sides stays far inside the radius' growth (at
    // this scale 1e-9 of the radius exceeds many units of the coordinates'
    // last place). A cell wrongly taken as wholly right of A->B can only hold
    // points within about 32 ulp of the coordinates from the line; inside the
    // disc those lie near the edge or within delta * 2r / |AB| of an end, in
    // the first pass's cells when that is below half a cell.
    {
      const double l = std::max({std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});
      const double mag = std::max({FBoxMagnitude, std::fabs(ox), std::fabs(oy)});
      const double delta = 32.0 * kEps * FBoxMagnitude;
      const double abLength = std::sqrt(bx * bx + by * by);
      const bool conditioned = FGridCertifiable && l >= 1e-90 && std::fabs(d) >= 1e-10 * l * l &&
                               64.0 * kEps * l * l * l <= 2.5e-10 * radius * std::fabs(d);
      FCircleCovered =
          whole || (conditioned && 64.0 * kEps * mag <= 2.5e-10 * radius &&
                    delta * (1.0 + 2.0 * radius / abLength) <= 0.5 * std::min(FCellWidth, FCellHeight));
      if (!FCircleCovered && conditioned) {
        // A circle too small for the relative growth to cover the rounding
        // of the coordinates: covered when its disc, grown by every error
        // term, lies in the first pass's rectangle, whose cells were all read.
        const double margin = 64.0 * kEps * (mag + l * l * l / std::fabs(d)) + 2e-9 * radius;
        int32_t discCol1 = 0, discRow1 = 0, discCol2 = 0, discRow2 = 0;
        static_cast<void>(CellOfXY(discCol1, discRow1, std::min({ox - radius, xa, pb.X}) - margin,
                                   std::min({oy - radius, ya, pb.Y}) - margin));
        static_cast<void>(CellOfXY(discCol2, discRow2, std::max({ox + radius, xa, pb.X}) + margin,
                                   std::max({oy + radius, ya, pb.Y}) + margin));
        FCircleCovered = discCol1 >= FFirstCol1 && discCol2 <= FFirstCol2 &&
                         discRow1 >= FFirstRow1 && discRow2 <= FFirstRow2;
      }
    }
    int32_t colLo = 1, rowLo = 1, colHi = FGridCols, rowHi = FGridRows;
    if (!gatherAll) {
      double minX = std::min(xa, pb.X), maxX = std::max(xa, pb.X);
      double minY = std::min(ya, pb.Y), maxY = std::max(ya, pb.Y);
      const double ex[4] = {gox - greach, gox + greach, gox, gox};
      const double ey[4] = {goy, goy, goy - greach, goy + greach};
      for (int q = 0; q < 4; ++q) {
        const double cross = (ey[q] - ya) * bx - (ex[q] - xa) * by;
        // A disc that is not the circle through A and B (grown, or the one
        // on A->B as diameter) may reach past every extreme on the left.
        if (thales || greach > radius || cross >= -kCircleSlack * blen * greach) {
          minX = std::min(minX, ex[q]);
          maxX = std::max(maxX, ex[q]);
          minY = std::min(minY, ey[q]);
          maxY = std::max(maxY, ey[q]);
        }
      }
      static_cast<void>(CellOfXY(colLo, rowLo, minX, minY));
      static_cast<void>(CellOfXY(colHi, rowHi, maxX, maxY));
    }
    if (MaxCells > 0 && (gatherAll || int64_t{colHi - colLo + 1} * (rowHi - rowLo + 1) > MaxCells)) {
      return false;
    }
    // Every head of the first pass's rectangle was read by that pass.
    if (colLo >= FFirstCol1 && colHi <= FFirstCol2 && rowLo >= FFirstRow1 && rowHi <= FFirstRow2) {
      return true;
    }
    const double r2 = greach * greach;
    // A point of a cell lies within about 32 ulp of the box magnitude of the
    // cell's computed sides and a corner's cross product errs by a few ulp
    // more: a cell is passed over only when it lies right of A->B beyond
    // both, so that no cell is wrongly taken as wholly right, near an end of
    // the edge included, whichever cells the first pass read.
    const double lineSlack = 64.0 * kEps * blen * FBoxMagnitude;
    bool scanned = false;
    for (int32_t r = rowLo; r <= rowHi; ++r) {
      const double y0 = (r - 1) * FCellHeight + FMinY;
      const double y1 = r * FCellHeight + FMinY;
      for (int32_t c = colLo; c <= colHi; ++c) {
        const int32_t h = HeadOfCell(CellNumber(c, r));
        if (FScanStamp[static_cast<size_t>(h)] == FScanEpoch) continue;
        if (!HeadHoldsPoints(h)) continue;
        const double x0 = (c - 1) * FCellWidth + FMinX;
        const double x1 = c * FCellWidth + FMinX;
        if (!gatherAll) {
          const double gx = std::max({x0 - gox, 0.0, gox - x1});
          const double gy = std::max({y0 - goy, 0.0, goy - y1});
          if (gx * gx + gy * gy > r2) continue;
        }
        // Without a disc, still only the cells that reach the left side.
        if (!CellReachesLeft(x0, x1, y0, y1, xa, ya, bx, by, lineSlack)) continue;
        ScanHead(h);
        scanned = true;
      }
    }
    // The ranking depends on the candidates alone: without new ones it stands.
    if (!scanned) return true;
    ResolveTies(A, B);
    if (FBest == best) return true;
  }
}

bool TTriangle::PickApex(int32_t A, int32_t B, int32_t& Apex) {
  EnsureCandidateList();
  if (TriangleSidesFree(A, B, Apex)) return true;
  if (!FCandidates.Sorted()) static_cast<void>(FCandidates.Sort());
  const int32_t count = FCandidates.Count();
  const TDoubleInt* items = FCandidates.Items();
  const int32_t refused = Apex;
  int32_t chosen = 0;
  int32_t k = 0;
  for (; k < count && chosen == 0; ++k) {
    const int32_t c = items[k].Num;
    if (c != refused && TriangleSidesFree(A, B, c)) chosen = c;
  }
  if (chosen == 0) return false;
  // The order of the keys is not the order of the angles where the keys are
  // clamped or within rounding of each other (nearly collinear points): of
  // the free candidates take the one that sees A->B under the exactly
  // largest angle, or a refused best leaves a non-Delaunay triangle. The
  // angle order is total, so one pass that moves to every better free
  // candidate ends on the best one.
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  for (; k < count; ++k) {
    const int32_t d = items[k].Num;
    if (d == refused) continue;
    const TTriPoint& pc = FPoints.Items[static_cast<size_t>(chosen)];
    const TTriPoint& pd = FPoints.Items[static_cast<size_t>(d)];
    if (InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y) > 0 && TriangleSidesFree(A, B, d)) {
      chosen = d;
    }
  }
  Apex = chosen;
  return true;
}

bool TTriangle::TriangleSidesFree(int32_t A, int32_t B, int32_t C) {
  return CollectEdgesNearPoints(A, C) && SegmentFree(A, C) && CollectEdgesNearPoints(C, B) &&
         SegmentFree(C, B);
}

bool TTriangle::SegmentFree(int32_t A, int32_t B) {
  if (FNearEdges.Count() <= 1) return true;
  return SegmentClear(A, B);
}

// Only proper crossings count: touching at an end, passing through an end
// point and overlapping on one line do not. The four orientations are exact,
// so nearly collinear edges are neither taken for crossings nor missed.
bool TTriangle::SegmentClear(int32_t A, int32_t B) const {
  if (A < 1 || B < 1 || A > FPoints.Count || B > FPoints.Count) return false;
  const TTriPoint& p = FPoints.Items[static_cast<size_t>(A)];
  const TTriPoint& q = FPoints.Items[static_cast<size_t>(B)];
  const int32_t count = FNearEdges.Count();
  const int32_t* numbers = FNearEdges.Items();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t en = numbers[i];
    if (en < 1 || en > FEdgeCount) continue;
    const TTriEdge& e = FEdges[static_cast<size_t>(en)];
    const int32_t m = e.FromPoint;
    const int32_t l = e.ToPoint;
    if (m <= 0 || l <= 0 || m > FPoints.Count || l > FPoints.Count) continue;
    if (m == A || l == B || m == B || l == A) continue;
    const TTriPoint& pm = FPoints.Items[static_cast<size_t>(m)];
    const TTriPoint& pl = FPoints.Items[static_cast<size_t>(l)];
    const int sm = OrientSign(p.X, p.Y, q.X, q.Y, pm.X, pm.Y);
    if (sm == 0) continue;
    const int sl = OrientSign(p.X, p.Y, q.X, q.Y, pl.X, pl.Y);
    if (sl == 0 || sl == sm) continue;
    const int sp = OrientSign(pm.X, pm.Y, pl.X, pl.Y, p.X, p.Y);
    if (sp == 0) continue;
    const int sq = OrientSign(pm.X, pm.Y, pl.X, pl.Y, q.X, q.Y);
    if (sq == 0 || sq == sp) continue;
    return false;
  }
  return true;
}

}  // namespace varnel
