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
//
// Here: the step, the search's order of passes and its acceptance, and the
// crossing tests of the new sides. The candidate scan and its ranking live
// in candidate_search.cpp, the cells beyond the first pass in
// search_cells.cpp, the mesh's step in mesh_oracle.cpp.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"
#include "engine/candidate_scan.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace {

// Sign of the orientation of c against a->b: the float determinant where its
// error bound decides, the exact predicate otherwise.
int OrientSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const int sign =
      predicates_detail::OrientEstimateSign((bx - ax) * (cy - ay), (by - ay) * (cx - ax));
  return sign != 0 ? sign : Orient2dSign(ax, ay, bx, by, cx, cy);
}

// No bound known on a key.
constexpr double kNoKeyBound = std::numeric_limits<double>::infinity();

// Segments P->Q and M->L cross at one point inside both (touching at an
// end, passing through an end point and overlapping on one line do not
// count), the boxes of the two known to meet: four exact orientations.
inline bool ProperlyCrossesInBox(const TTriPoint& P, const TTriPoint& Q, const TTriPoint& M,
                                 const TTriPoint& L) {
  const int sm = OrientSign(P.X, P.Y, Q.X, Q.Y, M.X, M.Y);
  if (sm == 0) return false;
  const int sl = OrientSign(P.X, P.Y, Q.X, Q.Y, L.X, L.Y);
  if (sl == 0 || sl == sm) return false;
  const int sp = OrientSign(M.X, M.Y, L.X, L.Y, P.X, P.Y);
  if (sp == 0) return false;
  const int sq = OrientSign(M.X, M.Y, L.X, L.Y, Q.X, Q.Y);
  return sq != 0 && sq != sp;
}

// The same with the boxes compared first.
inline bool ProperlyCrosses(const TTriPoint& P, const TTriPoint& Q, const TTriPoint& M,
                            const TTriPoint& L) {
  if (std::max(M.X, L.X) < std::min(P.X, Q.X) || std::min(M.X, L.X) > std::max(P.X, Q.X) ||
      std::max(M.Y, L.Y) < std::min(P.Y, Q.Y) || std::min(M.Y, L.Y) > std::max(P.Y, Q.Y)) {
    return false;
  }
  return ProperlyCrossesInBox(P, Q, M, L);
}

}  // namespace

bool TTriangle::AdvanceEdge(int32_t Margin) {
  const int32_t e = FCurrentEdge;
  if (FEdgeCount < 1 || !IsEdge(e)) return false;
  const TTriEdge& edge = EdgeAt(e);
  if (edge.Done) return false;
  if (Margin >= 1 && TryTiedSide(e, Margin)) return true;
  if (Margin >= 1 && TryMeshApex(e, Margin)) return true;
  if (Margin >= 1 && TryConstrainedMeshApex(e, Margin)) return true;
  if (Margin >= 1 && TryMeshHullClose(e)) return false;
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
      TTriEdge& closed = EdgeAt(e);
      closed.Done = 1;
      closed.LeftApex = kApexNoCandidate;
      return false;
    }
    case TSearch::kAllRefused: {
      TTriEdge& closed = EdgeAt(e);
      closed.Done = 1;
      closed.LeftApex = kApexAllRefused;
      return false;
    }
    case TSearch::kAccepted:
      break;
  }
  if (apex == FSearch.Best && FSearch.BestScan >= 0 && ItemAt(FScan.Id, FSearch.BestScan) == apex) {
    RememberPlace(apex, FSearch.BestScan);
  }
  // Where the mesh's triangle is this one, the new sides' triangles on
  // their left lie across its other two sides.
  int32_t halfA = tri_detail::kNoHalf, halfB = tri_detail::kNoHalf;
  if (half >= 0 && FMeshOracle.ApexOf(half) == ScanPlaceOf(apex)) {
    halfA = FMeshOracle.AcrossFirstSide(half);
    halfB = FMeshOracle.AcrossSecondSide(half);
  }
  MakeTriangle(e, apex, halfA, halfB);
  return true;
}

// Record E's triangle with Apex: the two new sides (where known, with the
// mesh's half-edges on their left), then E closed.
void TTriangle::MakeTriangle(int32_t E, int32_t Apex, int32_t HalfA, int32_t HalfB,
                             bool Constrained) {
  VARNEL_ASSERT(IsPoint(Apex));
  const int32_t a = EdgeAt(E).FromPoint;
  const int32_t b = EdgeAt(E).ToPoint;
  // A tie's points beyond the new sides go with the sides' records.
  tri_detail::TTiedSides::TPending& tie = FTiedSides.Pending;
  const bool tied = FRun.DelaunayRun && tie.A == a && tie.B == b && tie.Apex == Apex;
  tie.A = 0;
  const auto remember = [&](int32_t Half) {
    if (Constrained) {
      FMeshOracle.RememberConstrained(FEdgeCount, Half, FCurrentEdge);
    } else {
      FMeshOracle.Remember(FEdgeCount, Half, FCurrentEdge);
    }
  };
  if (AddEdgeAndRegister(a, Apex, b)) {
    remember(HalfA);
    if (tied) FTiedSides.Keep(FEdgeCount, b, tie.BeyondA);
  }
  if (AddEdgeAndRegister(Apex, b, a)) {
    remember(HalfB);
    if (tied) FTiedSides.Keep(FEdgeCount, a, tie.BeyondB);
  }
  // The two edges may have grown the store: index the record again.
  TTriEdge& closed = EdgeAt(E);
  closed.Done = 1;
  closed.LeftApex = Apex;
  if (closed.RightApex != 0) ForgetClosedEdge(a, b);
  FRun.StrongStep = false;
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
    const TTriEdge& next = EdgeAt(n);
    if (next.Done) continue;
    ++fetched;
    // Its step ends by taking the closed edge out of the map.
    if (FRun.EdgeMapPruning && next.RightApex != 0)
      FEdgeMap.Prefetch(EdgeKey(next.FromPoint, next.ToPoint));
    const int32_t h = FMeshOracle.HalfOf(n);
    if (h >= 0) {
      // A mesh step: its triangle for the step after next, and for the next
      // one, whose triangle came in during this step, the apex's place.
      if (fetched == 2) {
        FMeshOracle.Prefetch(h);
      } else {
        const int32_t c = FMeshOracle.ApexOf(h);
        __builtin_prefetch(&ItemAt(FScan.XY, c));
        __builtin_prefetch(&ItemAt(FScan.Id, c));
      }
      continue;
    }
    const int32_t c = FMeshOracle.ConstrainedHalfOf(n);
    if (c >= 0) {
      // The same for a step of the constrained mesh.
      if (fetched == 2) {
        FMeshOracle.PrefetchConstrained(c);
      } else {
        const int32_t place = FMeshOracle.ConstrainedApex(c);
        __builtin_prefetch(&ItemAt(FScan.XY, place));
        __builtin_prefetch(&ItemAt(FScan.Id, place));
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
  FRun.StrongStep = false;
  int32_t ca = 0, ra = 0, cb = 0, rb = 0;
  if (!IsPoint(A) || !IsPoint(B)) return TSearch::kNoCells;
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  if (!CellOfXY(ca, ra, pa.X, pa.Y) || !CellOfXY(cb, rb, pb.X, pb.Y)) return TSearch::kNoCells;
  PrefetchEdgeCell(CellNumber(ca, ra));
  PrefetchEdgeCell(CellNumber(cb, rb));
  const tri_detail::TSearchArea firstPass = FirstPassArea({ca, ra}, {cb, rb}, Margin);
  const int32_t col1 = firstPass.Col1, col2 = firstPass.Col2;
  const int32_t row1 = firstPass.Row1, row2 = firstPass.Row2;
  // The coverage argument of the circle completion needs the first pass to
  // reach one cell beyond the edge's cells.
  if (Margin < 1) FRun.DelaunayRun = false;
  if (!IsPoint(RightApex) || !PointUsable(RightApex)) {
    RightApex = 0;
  }

  bool strong = false;
  if (FNarrowSearch && FRun.DelaunayRun && RightApex > 0 && Margin >= 1 &&
      NarrowSearch(A, B, RightApex, ca, ra, cb, rb, firstPass, Apex, strong)) {
    FRun.StrongStep = strong;
    return TSearch::kAccepted;
  }

  FScanned.Clear();
  FArea = {.CircleCovered = false, .Col1 = col1, .Col2 = col2, .Row1 = row1, .Row2 = row2};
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
    Apex = FSearch.Best;
    if (widen == 0 && FRun.DelaunayRun && RightApex > 0 && ApexCertified(A, B, RightApex)) {
      FRun.StrongStep = true;
      return TSearch::kAccepted;
    }
    if (ChooseApex(A, B, widen != 0, Apex)) {
      bool strict = false;
      if (FRun.DelaunayRun &&
          !(widen == 0 && AcceptedTriangleDelaunay(A, B, Apex, RightApex, strict))) {
        FRun.DelaunayRun = false;
      }
      FRun.StrongStep = FRun.DelaunayRun && strict;
      return TSearch::kAccepted;
    }
    if (widen != 0) return TSearch::kAllRefused;
  }
}

// The full search's first rectangle of cells for an edge from cell CellA to
// cell CellB: their rectangle grown by Margin, within the grid.
tri_detail::TSearchArea TTriangle::FirstPassArea(const TCellOf& CellA, const TCellOf& CellB,
                                                 int32_t Margin) const {
  // A margin beyond the grid's size reaches as far as the size itself.
  const int64_t span = int64_t{std::max(FGridCols, FGridRows)} + 1;
  const int64_t m = std::clamp<int64_t>(Margin, -span, span);
  return {
      .CircleCovered = false,
      .Col1 = static_cast<int32_t>(std::max<int64_t>(1, std::min(CellA.Col, CellB.Col) - m)),
      .Col2 =
          static_cast<int32_t>(std::min<int64_t>(FGridCols, std::max(CellA.Col, CellB.Col) + m)),
      .Row1 = static_cast<int32_t>(std::max<int64_t>(1, std::min(CellA.Row, CellB.Row) - m)),
      .Row2 =
          static_cast<int32_t>(std::min<int64_t>(FGridRows, std::max(CellA.Row, CellB.Row) + m))};
}

// The search of a Delaunay run, where the triangle on the right is known:
// only the end cells of A->B first (the cells around them on the left where
// those hold no candidate), then the circle completion. It answers only
// where the literal search is certain to reach the same apex (the best point
// is strictly the best of all points on the left and its circle is clear of
// the right apex, or TiedApex finds the full search's choice), whatever
// cells found it first, and returns false otherwise, for the full search.
// Strong: the triangle is strongly Delaunay.
bool TTriangle::NarrowSearch(int32_t A, int32_t B, int32_t RightApex, int32_t ColA, int32_t RowA,
                             int32_t ColB, int32_t RowB, const tri_detail::TSearchArea& FirstPass,
                             int32_t& Apex, bool& Strong) {
  Strong = false;
  FScanned.Clear();
  FArea = {.CircleCovered = false,
           .Col1 = std::min(ColA, ColB),
           .Col2 = std::max(ColA, ColB),
           .Row1 = std::min(RowA, RowB),
           .Row2 = std::max(RowA, RowB)};
  // One to four cells, most often one: their heads in the order CollectCells
  // gives them, without its stamps.
  if ((FArea.Col2 - FArea.Col1 + 1) * (FArea.Row2 - FArea.Row1 + 1) <= 4) {
    FCellList.Reset();
    for (int32_t r = FArea.Row1; r <= FArea.Row2; ++r) {
      for (int32_t c = FArea.Col1; c <= FArea.Col2; ++c) {
        const int32_t h = HeadOfCell(CellNumber(c, r));
        bool listed = false;
        for (int32_t i = 1; i <= FCellList.Count() && !listed; ++i) listed = FCellList.Get(i) == h;
        if (!listed) FCellList.Add(h);
      }
    }
  } else {
    static_cast<void>(CollectCells(FArea.Col1, FArea.Col2, FArea.Row1, FArea.Row2, 0));
  }
  if (FCellList.Count() < 1) return false;
  int32_t best = 0;
  FindCandidates(A, B, best, true);
  if (CandidateCount() == 0 && !ScanLeftRing(A, B, false)) return false;
  // The apex is seldom another point than this one; the lookups of the two
  // new sides then find their slots loaded.
  FEdgeMap.Prefetch(EdgeKey(A, FSearch.Best));
  FEdgeMap.Prefetch(EdgeKey(FSearch.Best, B));
  PrefetchEdgeCellEnd(CellNumber(ColA, RowA));
  PrefetchEdgeCellEnd(CellNumber(ColB, RowB));
  // A circle that needs more cells than the full search's first pass reads
  // (the cells around these) is not gathered from a far candidate: the cells
  // around on the left are read first, as that pass would read them, for a
  // nearer one, and then the circle is gathered whatever its size, as the
  // full search would gather it (slivers on few lines have huge circles).
  const int32_t cols = FArea.Col2 - FArea.Col1 + 3;
  const int32_t rows = FArea.Row2 - FArea.Row1 + 3;
  bool covered = CompleteCircle(A, B, cols * rows);
  if (!covered) {
    static_cast<void>(ScanLeftRing(A, B, true));
    covered = CompleteCircle(A, B, 0);
  }
  if (!covered) return false;
  Strong = ApexCertified(A, B, RightApex);
  if (Strong) {
    Apex = FSearch.Best;
    return true;
  }
  return TiedApex(A, B, RightApex, FirstPass, Apex);
}

// The apex the full search takes where ApexCertified fails only by points
// on the circle through A, B and the best candidate: the circle completion
// covered the left cap and no candidate lies strictly inside that circle,
// so every search ranks the same tied points first, and the right apex does
// not lie strictly inside, so the triangle is Delaunay (not strongly).
// False where ChooseTiedApex cannot tell the full search's choice.
bool TTriangle::TiedApex(int32_t A, int32_t B, int32_t RightApex,
                         const tri_detail::TSearchArea& FirstPass, int32_t& Apex) {
  if (!FArea.CircleCovered || FSearch.Best < 1) return false;
  // The equal-height rule chooses otherwise on such an edge.
  if (FEqualHeightMode && PointAt(A).Z == PointAt(B).Z) return false;
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const TPointXY pr = PointXY(RightApex);
  const TPointXY pc = BestXY();
  if (InCircleSign(pb.X, pb.Y, pa.X, pa.Y, pr.X, pr.Y, pc.X, pc.Y) > 0) return false;
  EnsureCandidateList();
  const int32_t count = FCandidates.Count();
  const int32_t bestIndex = FSearch.BestIndex;
  if (FCandidates.Sorted() || bestIndex < 0 || bestIndex >= count) return false;
  const TDoubleInt* items = FCandidates.Items();
  if (items[bestIndex].Num != FSearch.Best) return false;
  std::vector<tri_detail::TTiedCandidate>& tied = FTiedCandidates;
  tied.clear();
  double error = 0, cert = 0;
  CandidateBounds(bestIndex, error, cert);
  const double limit = items[bestIndex].Key + cert;
  for (int32_t k = 0; k < count; ++k) {
    if (k != bestIndex) {
      if (ItemAt(FCandidateLow, k) > limit) continue;
      CandidateBounds(k, error, cert);
      if (items[k].Key - cert > limit) continue;
      const TTriPoint& pd = PointAt(items[k].Num);
      const int sign = InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y);
      if (sign > 0) return false;
      if (sign < 0) continue;
    }
    tied.push_back({0, ItemAt(FCandidateScan, k), items[k].Num, items[k].Key});
  }
  return ChooseTiedApex(A, B, FirstPass, tied, Apex);
}

namespace {
// FirstListing's answer for a head that the area does not list.
constexpr int64_t kNotListed = std::numeric_limits<int64_t>::max();
}  // namespace

// Of the points that see A->B under the same, largest angle (Place and Key
// set; Tied is scratch), the one the full search takes: the one it lists
// first (its first pass lists the heads of FirstPass in cell order, each
// head's points in place order) when that one's sides cross no stored
// edge; otherwise the free one of least criterion, which its sorted choice
// meets first, where no other free one has the same criterion. False where
// the order is not known so.
bool TTriangle::ChooseTiedApex(int32_t A, int32_t B, const tri_detail::TSearchArea& FirstPass,
                               std::vector<tri_detail::TTiedCandidate>& Tied, int32_t& Apex) {
  using TTied = tri_detail::TTiedCandidate;
  if (Tied.empty()) return false;
  // A tied step is not strong, so making it puts every record back in the
  // point-pair map anyway (AddEdge); done first, the map answers the
  // crossing tests below (TiedSidesSurelyFree), which would otherwise list
  // every edge made so far in its cells.
  if (FRun.DelaunayRun) RestoreEdgeMap();
  for (TTied& t : Tied) {
    const TPointXY p = ItemAt(FScan.XY, t.Place);
    int32_t col = 0, row = 0;
    static_cast<void>(CellOfXY(col, row, p.X, p.Y));
    t.Listing = FirstListing(HeadOfCell(CellNumber(col, row)), FirstPass);
  }
  const auto listedBefore = [](const TTied& L, const TTied& R) {
    return L.Listing != R.Listing ? L.Listing < R.Listing : L.Place < R.Place;
  };
  auto first = std::min_element(Tied.begin(), Tied.end(), listedBefore);
  if (first->Listing == kNotListed && RingListings(A, B, FirstPass, Tied, kNotListed)) {
    first = std::min_element(Tied.begin(), Tied.end(), listedBefore);
  }
  if (first->Listing < 0 || first->Listing == kNotListed) return false;
  const auto sidesFree = [&](int32_t C) { return TiedTriangleSidesFree(A, B, C, Tied); };
  const int32_t listedFirst = first->Num;
  if (sidesFree(listedFirst)) {
    Apex = listedFirst;
    KeepTiedSplit(A, B, Apex, Tied);
    return true;
  }
  int32_t chosen = 0;
  double chosenKey = 0;
  bool unique = true;
  for (const TTied& t : Tied) {
    if (t.Num == listedFirst || (chosen != 0 && t.Key > chosenKey)) continue;
    if (!sidesFree(t.Num)) continue;
    unique = chosen == 0 || t.Key < chosenKey;
    chosen = t.Num;
    chosenKey = t.Key;
  }
  if (chosen == 0 || !unique) return false;
  Apex = chosen;
  KeepTiedSplit(A, B, Apex, Tied);
  return true;
}

// The tied points but Apex split by the sides A->Apex and Apex->B: those on
// the left of each, for the triangle the step makes (MakeTriangle).
void TTriangle::KeepTiedSplit(int32_t A, int32_t B, int32_t Apex,
                              const std::vector<tri_detail::TTiedCandidate>& Tied) {
  tri_detail::TTiedSides::TPending& pending = FTiedSides.Pending;
  pending.A = A;
  pending.B = B;
  pending.Apex = Apex;
  pending.BeyondA.clear();
  pending.BeyondB.clear();
  const TPointXY pa = PointXY(A), pb = PointXY(B), pc = PointXY(Apex);
  for (const tri_detail::TTiedCandidate& t : Tied) {
    if (t.Num == Apex) continue;
    const TPointXY p = ItemAt(FScan.XY, t.Place);
    if (Orient2dSign(pa.X, pa.Y, pc.X, pc.Y, p.X, p.Y) > 0) {
      pending.BeyondA.push_back(t.Place);
    } else if (Orient2dSign(pc.X, pc.Y, pb.X, pb.Y, p.X, p.Y) > 0) {
      pending.BeyondB.push_back(t.Place);
    } else {
      // Not on the circle's arc after all: keep nothing.
      pending.A = 0;
      return;
    }
  }
}

// The step of record E whose points on the left on its triangle's circle a
// tied step kept: a tie among them, as TiedApex would find it.
bool TTriangle::TryTiedSide(int32_t E, int32_t Margin) {
  if (FTiedSides.Empty()) return false;
  std::vector<int32_t>& places = FTiedPlaces;
  int32_t keptRight = 0;
  if (!FTiedSides.Take(E, places, keptRight)) return false;
  if (!FRun.DelaunayRun || !GridReady()) return false;
  const TTriEdge& edge = EdgeAt(E);
  const int32_t a = edge.FromPoint;
  const int32_t b = edge.ToPoint;
  const int32_t right = edge.RightApex;
  if (!IsPoint(a) || !IsPoint(b) || !EndsUsable(a, b)) return false;
  if (!IsPoint(right) || !PointUsable(right)) return false;
  if (FEqualHeightMode && PointAt(a).Z == PointAt(b).Z) return false;
  const TPointXY xa = PointXY(a), xb = PointXY(b), xr = PointXY(right);
  const TPointXY xc = ItemAt(FScan.XY, places.front());
  // The places lie exactly on the circle of the tie that kept them, whose
  // apex is the record's right one unless that changed since.
  if (right != keptRight && InCircleSign(xb.X, xb.Y, xa.X, xa.Y, xr.X, xr.Y, xc.X, xc.Y) > 0) {
    return false;
  }
  const tri_detail::TEdgeFrame frame = tri_detail::EdgeFrame(xa.X, xa.Y, xb.X, xb.Y);
  std::vector<tri_detail::TTiedCandidate>& tied = FTiedCandidates;
  tied.clear();
  for (const int32_t place : places) {
    const TPointXY xy = ItemAt(FScan.XY, place);
    tied.push_back(
        {0, place, ItemAt(FScan.Id, place), tri_detail::Criterion(frame, xy.X, xy.Y).Value});
  }
  return StepToTiedApex(E, xa, xb, Margin, tri_detail::kNoHalf);
}

bool TTriangle::StepToTiedApex(int32_t E, TPointXY XA, TPointXY XB, int32_t Margin, int32_t H) {
  const TTriEdge& edge = EdgeAt(E);
  TCellOf cellA, cellB;
  static_cast<void>(CellOfXY(cellA.Col, cellA.Row, XA.X, XA.Y));
  static_cast<void>(CellOfXY(cellB.Col, cellB.Row, XB.X, XB.Y));
  int32_t apex = 0;
  if (!ChooseTiedApex(edge.FromPoint, edge.ToPoint, FirstPassArea(cellA, cellB, Margin),
                      FTiedCandidates, apex)) {
    return false;
  }
  PrefetchQueue(E);
  // As for one cell searched.
  if (FMessagePump) FMessagePump();
  FRun.StrongStep = false;
  const bool meshApex = H != tri_detail::kNoHalf && ItemAt(FScan.Id, FMeshOracle.ApexOf(H)) == apex;
  MakeTriangle(E, apex, meshApex ? FMeshOracle.AcrossFirstSide(H) : tri_detail::kNoHalf,
               meshApex ? FMeshOracle.AcrossSecondSide(H) : tri_detail::kNoHalf);
  return true;
}

// The stored edges that the sides A-C and C-B of a tied point C cross,
// without the crossing tests. In a Delaunay run every stored edge is a side
// of a triangle whose circle holds no point inside, and no two of them
// cross (unless a side was taken untested); such an edge that properly
// crosses a chord of another such circle has both ends on that circle (at
// the crossing point the powers of both circles agree only so). Its ends
// lie on the left arc (the stored A->B is crossed otherwise): one between A
// and C, the other beyond C up to B, for A-C; one from A up to C, the other
// between C and B, for C-B. False where that is not shown, or where a side
// crosses more than one (which of them a test meets first depends on the
// cells).
bool TTriangle::TiedSideCrossings(int32_t A, int32_t B, int32_t C,
                                  const std::vector<tri_detail::TTiedCandidate>& Tied,
                                  int32_t& First, int32_t& Second) const {
  constexpr size_t kMaxTied = 8;
  First = kUnknownCrossing;
  Second = kUnknownCrossing;
  if (!FRun.DelaunayRun || FRun.UntestedCrossing || Tied.size() > kMaxTied) return false;
  const TPointXY pa = PointXY(A), pb = PointXY(B), pc = PointXY(C);
  int32_t nearA[kMaxTied + 1] = {A}, nearB[kMaxTied + 1] = {B};
  size_t countA = 1, countB = 1;
  for (const tri_detail::TTiedCandidate& t : Tied) {
    if (t.Num == C) continue;
    const TPointXY p = ItemAt(FScan.XY, t.Place);
    if (Orient2dSign(pa.X, pa.Y, pc.X, pc.Y, p.X, p.Y) > 0) {
      nearA[countA++] = t.Num;
    } else if (Orient2dSign(pc.X, pc.Y, pb.X, pb.Y, p.X, p.Y) > 0) {
      nearB[countB++] = t.Num;
    } else {
      return false;
    }
  }
  int32_t first = kNoEdge, second = kNoEdge;
  for (size_t i = 0; i < countA; ++i) {
    for (size_t j = 0; j < countB; ++j) {
      if (i == 0 && j == 0) continue;
      bool known = false;
      const int32_t e = StoredEdgeNumber(nearA[i], nearB[j], known);
      if (!known) return false;
      if (e == kNoEdge) continue;
      if (i > 0) {
        if (first != kNoEdge) return false;
        first = e;
      }
      if (j > 0) {
        if (second != kNoEdge) return false;
        second = e;
      }
    }
  }
  First = first;
  Second = second;
  return true;
}

// TriangleSidesFree for a tied point, with the crossings read from the
// edges between the tied points where they are known: a side that crosses a
// stored edge is refused by its test, which lists that edge and the edge
// A->B in the cells it reads (no test passes a side untested then).
bool TTriangle::TiedTriangleSidesFree(int32_t A, int32_t B, int32_t C,
                                      const std::vector<tri_detail::TTiedCandidate>& Tied) {
  int32_t first = kUnknownCrossing, second = kUnknownCrossing;
  if (!TiedSideCrossings(A, B, C, Tied, first, second)) return TriangleSidesFree(A, B, C);
  if (first == kNoEdge && second == kNoEdge) return true;
  return TriangleSidesFree(A, B, C, first, second);
}

// The first place of Head in the list CollectCells makes of Area (its
// cells row by row, each by its head): the row-major index of the first
// cell of Area that Head lists. kNotListed where none does, -1 where the
// cells to look through are too many to tell cheaply.
int64_t TTriangle::FirstListing(int32_t Head, const tri_detail::TSearchArea& Area) const {
  // The tied points of consecutive steps lie in the same few cells: the
  // head's entry found last is tried before the search. Heads are unique,
  // so an entry that names Head is its entry, whatever was rebuilt since.
  size_t& known = FHeadEntries[static_cast<uint32_t>(Head) % FHeadEntries.size()];
  auto it = FScan.Heads.begin() + static_cast<std::ptrdiff_t>(std::min(known, FScan.Heads.size()));
  if (it == FScan.Heads.end() || it->Cell != Head) {
    it = std::lower_bound(FScan.Heads.begin(), FScan.Heads.end(), Head,
                          [](const tri_detail::THead& h, int32_t n) { return h.Cell < n; });
    if (it == FScan.Heads.end() || it->Cell != Head) return -1;
    known = static_cast<size_t>(it - FScan.Heads.begin());
  }
  const int32_t c1 = std::max(Area.Col1, it->Col1), c2 = std::min(Area.Col2, it->Col2);
  const int32_t r1 = std::max(Area.Row1, it->Row1), r2 = std::min(Area.Row2, it->Row2);
  constexpr int32_t kMaxLook = 4096;
  int32_t looked = 0;
  const int64_t width = int64_t{Area.Col2} - Area.Col1 + 1;
  for (int32_t r = r1; r <= r2; ++r) {
    for (int32_t c = c1; c <= c2; ++c) {
      if (HeadOfCell(CellNumber(c, r)) == Head) return (r - Area.Row1) * width + (c - Area.Col1);
      if (++looked > kMaxLook) return -1;
    }
  }
  return kNotListed;
}

// The best candidate is certified as the apex of a Delaunay run's triangle
// on A->B: the circle completion covered the left cap, the best is strictly
// the best, and it lies strictly outside the (empty) circle of the triangle
// on the right. Every other point then lies strictly outside circle(A, B,
// best), so both new sides are strongly Delaunay and cross no stored edge.
bool TTriangle::ApexCertified(int32_t A, int32_t B, int32_t RightApex) const {
  if (!FArea.CircleCovered || FSearch.Best < 1 || !BestIsStrictlyUnique()) return false;
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const TPointXY pr = PointXY(RightApex);
  const TPointXY pc = BestXY();
  return InCircleSign(pb.X, pb.Y, pa.X, pa.Y, pr.X, pr.Y, pc.X, pc.Y) < 0;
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
  if (FArea.CircleCovered && C == FSearch.Best && FSearch.BestIndex >= 0 &&
      FSearch.BestIndex < FCandidates.Count() && !FCandidates.Sorted()) {
    const TDoubleInt* items = FCandidates.Items();
    double error = 0, cert = 0;
    CandidateBounds(FSearch.BestIndex, error, cert);
    const double limit = items[FSearch.BestIndex].Key + cert;
    for (int32_t k = 0; k < FCandidates.Count(); ++k) {
      if (k == FSearch.BestIndex || ItemAt(FCandidateLow, k) > limit) continue;
      CandidateBounds(k, error, cert);
      if (items[k].Key - cert > limit) continue;
      const TTriPoint& pd = PointAt(items[k].Num);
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
  // A refused best leaves an apex on the best one's circle: its covered cap
  // is the same cap, and no candidate lies strictly inside.
  if (FArea.CircleCovered && RightApex > 0 && FSearch.Best > 0 && C != FSearch.Best) {
    const TPointXY pbest = BestXY();
    if (InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pbest.X, pbest.Y, pc.X, pc.Y) == 0) {
      const TDoubleInt* items = FCandidates.Items();
      for (int32_t k = 0; k < FCandidates.Count(); ++k) {
        const TTriPoint& pd = PointAt(items[k].Num);
        if (items[k].Num != C && InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y) > 0)
          return false;
      }
      return true;
    }
  }
  // The mesh knows the circle of each of its triangles, also where no
  // triangle lies on the right (the seed's) or the cap was not covered.
  if (MeshTriangleDelaunay(A, B, C, Strict)) return true;
  if (FRun.FullChecksLeft <= 0) return false;
  --FRun.FullChecksLeft;
  for (int32_t p = 1; p <= FPoints.Count; ++p) {
    const TTriPoint& pd = PointAt(p);
    if (pd.Num <= 0 || p == A || p == B || p == C) continue;
    const int sign = InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y);
    if (sign > 0) return false;
    onCircle = onCircle || sign == 0;
  }
  Strict = !onCircle;
  return true;
}

// Beyond the best, the free candidate that sees A->B under the largest
// angle, the candidates taken in order of their keys: sorted, or where no
// two keys are equal (the order of a sort among equal keys would decide)
// drawn one at a time from a heap, which draws the same ones in the same
// order without sorting the many that come after the answer.
bool TTriangle::PickApex(int32_t A, int32_t B, int32_t& Apex) {
  // The list is read only where the best is refused.
  if (TriangleSidesFree(A, B, Apex)) return true;
  EnsureCandidateList();
  // The largest amount by which a candidate's key exceeds its certified
  // lower bound, read while the bounds still lie in list order.
  double slack = kNoKeyBound;
  bool ordered = false;  // every key a number: a heap orders them as a sort
  if (!FCandidates.Sorted()) {
    slack = 0;
    ordered = true;
    const TDoubleInt* listed = FCandidates.Items();
    for (int32_t k = 0; k < FCandidates.Count(); ++k) {
      const double key = listed[k].Key;
      ordered = ordered && key == key;
      const double gap = key - ItemAt(FCandidateLow, k);
      slack = gap <= slack ? slack : gap < kNoKeyBound ? gap : kNoKeyBound;
    }
  }
  const int32_t refused = Apex;
  if (ordered) {
    const TDoubleInt* items = FCandidates.Items();
    std::vector<int32_t>& heap = FKeyOrder;
    heap.resize(static_cast<size_t>(FCandidates.Count()));
    for (size_t k = 0; k < heap.size(); ++k) heap[k] = static_cast<int32_t>(k);
    const auto later = [items](int32_t U, int32_t V) { return items[U].Key > items[V].Key; };
    std::make_heap(heap.begin(), heap.end(), later);
    size_t left = heap.size();
    bool tie = false;
    double previous = 0;
    const auto next = [&]() -> int32_t {
      if (left == 0) return -1;
      std::pop_heap(heap.begin(), heap.begin() + static_cast<std::ptrdiff_t>(left), later);
      const int32_t k = heap[--left];
      if (left + 1 < heap.size() && items[k].Key == previous) {
        tie = true;
        return -1;
      }
      previous = items[k].Key;
      return k;
    };
    const int32_t chosen = PickInKeyOrder(A, B, refused, slack, items, next);
    if (!tie) {
      if (chosen == 0) return false;
      Apex = chosen;
      return true;
    }
  }
  if (!FCandidates.Sorted()) static_cast<void>(FCandidates.Sort());
  const int32_t count = FCandidates.Count();
  int32_t k = 0;
  const int32_t chosen = PickInKeyOrder(A, B, refused, slack, FCandidates.Items(),
                                        [&] { return k < count ? k++ : -1; });
  if (chosen == 0) return false;
  Apex = chosen;
  return true;
}

// Next() gives the candidates' indices in Items in order of their keys, -1
// after the last. Slack bounds every key's excess over its certified lower
// bound.
template <class TNext>
int32_t TTriangle::PickInKeyOrder(int32_t A, int32_t B, int32_t Refused, double Slack,
                                  const TDoubleInt* Items, TNext&& Next) {
  int32_t chosen = 0;
  int32_t k = -1;
  while (chosen == 0 && (k = Next()) >= 0) {
    const int32_t c = Items[k].Num;
    if (c != Refused && TriangleSidesFree(A, B, c)) chosen = c;
  }
  if (chosen == 0) return 0;
  // The order of the keys is not the order of the angles where the keys are
  // clamped or within rounding of each other (nearly collinear points): of
  // the free candidates take the one that sees A->B under the exactly
  // largest angle, or a refused best leaves a non-Delaunay triangle. The
  // angle order is total, so one pass that moves to every better free
  // candidate ends on the best one. It ends early where the keys prove the
  // rest worse than the chosen one: a candidate whose lower bound exceeds
  // the chosen one's key by more than its error sees A->B under a strictly
  // smaller angle, and so does every later one in key order.
  const auto ceiling = [&](int32_t Index) {
    const int32_t place = ScanPlaceOf(Items[Index].Num);
    if (place < 0 || static_cast<size_t>(place) >= FScan.Id.size() ||
        FScan.Id[static_cast<size_t>(place)] != Items[Index].Num) {
      return kNoKeyBound;
    }
    double error = 0, cert = 0;
    CandidateBoundsAt(place, error, cert);
    return Items[Index].Key + cert;
  };
  double worseFrom = ceiling(k) + Slack;
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  while ((k = Next()) >= 0) {
    if (Items[k].Key > worseFrom) break;
    const int32_t d = Items[k].Num;
    if (d == Refused) continue;
    const TTriPoint& pc = PointAt(chosen);
    const TTriPoint& pd = PointAt(d);
    if (InCircleSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y, pd.X, pd.Y) > 0 &&
        TriangleSidesFree(A, B, d)) {
      chosen = d;
      worseFrom = ceiling(k) + Slack;
    }
  }
  return chosen;
}

bool TTriangle::TriangleSidesFree(int32_t A, int32_t B, int32_t C, int32_t CrossingFirst,
                                  int32_t CrossingSecond) {
  if (!IsPoint(A) || !IsPoint(B) || !IsPoint(C)) return false;
  // The edges that refused the last candidates most often refuse this one
  // too: each is read once for both sides.
  const TTriPoint& pa = PointAt(A);
  const TTriPoint& pb = PointAt(B);
  const TTriPoint& pc = PointAt(C);
  for (const int32_t e : FRecentCrossed) {
    if (!IsEdge(e)) continue;
    const TTriEdge& edge = EdgeAt(e);
    const int32_t m = edge.FromPoint;
    const int32_t l = edge.ToPoint;
    if (!IsPoint(m) || !IsPoint(l)) continue;
    const TTriPoint& pm = PointAt(m);
    const TTriPoint& pl = PointAt(l);
    if ((m != A && l != C && m != C && l != A && ProperlyCrosses(pa, pc, pm, pl)) ||
        (m != C && l != B && m != B && l != C && ProperlyCrosses(pc, pb, pm, pl))) {
      FLastCrossed = e;
      return false;
    }
  }
  FLastCrossed = 0;
  // Every stored edge was made with its crossing tests passed (or as a
  // constraint, crossing-free): a side that is one already crosses none.
  const auto free = [this](int32_t P, int32_t Q, int32_t Crossing) {
    if (StoredEdgeBetween(P, Q)) return true;
    if (Crossing == kUnknownCrossing) return SideFree(P, Q);
    if (Crossing != kNoEdge) FLastCrossed = Crossing;
    return Crossing == kNoEdge;
  };
  if (free(A, C, CrossingFirst) && free(C, B, CrossingSecond)) return true;
  if (FLastCrossed != 0) {
    std::copy_backward(FRecentCrossed.begin(), FRecentCrossed.end() - 1, FRecentCrossed.end());
    FRecentCrossed[0] = FLastCrossed;
  }
  return false;
}

bool TTriangle::SegmentFree(int32_t A, int32_t B) {
  if (FNearEdges.Count() <= 1) {
    // Passed untested; whether it crosses the one edge is only noted.
    const int32_t lastCrossed = FLastCrossed;
    if (FNearEdges.Count() == 1 && !SegmentClear(A, B)) FRun.UntestedCrossing = true;
    FLastCrossed = lastCrossed;
    return true;
  }
  return SegmentClear(A, B);
}

// Only proper crossings count: touching at an end, passing through an end
// point and overlapping on one line do not. The four orientations are exact,
// so nearly collinear edges are neither taken for crossings nor missed.
bool TTriangle::SegmentClear(int32_t A, int32_t B) const {
  return SegmentClearOf(A, B, FNearEdges.Items(), FNearEdges.Count());
}

bool TTriangle::SegmentClearOf(int32_t A, int32_t B, const int32_t* Numbers, int32_t Count) const {
  return SegmentClearOfIf(A, B, Numbers, Count, [](int32_t) { return false; });
}

void TTriangle::BeginSideTest() {
  const size_t needed = static_cast<size_t>(std::max(FEdgeCount, 0)) + 1;
  if (FSideTested.Size() < needed) FSideTested.Resize(2 * needed);
  FSideTested.Clear();
}

// Long edges cross many cells of a long side's band (on a plus sign most
// edges span a quadrant): each is tested at its first listing only, which
// gives the same answer and the same first crossing.
bool TTriangle::SegmentClearOfUntested(int32_t A, int32_t B, const int32_t* Numbers,
                                       int32_t Count) {
  return SegmentClearOfIf(A, B, Numbers, Count, [this](int32_t En) {
    if (FSideTested.Contains(En)) return true;
    FSideTested.Insert(En);
    return false;
  });
}

template <typename TSkip>
bool TTriangle::SegmentClearOfIf(int32_t A, int32_t B, const int32_t* Numbers, int32_t Count,
                                 TSkip&& Skip) const {
  if (!IsPoint(A) || !IsPoint(B)) return false;
  const TTriPoint& p = PointAt(A);
  const TTriPoint& q = PointAt(B);
  const double loX = std::min(p.X, q.X), hiX = std::max(p.X, q.X);
  const double loY = std::min(p.Y, q.Y), hiY = std::max(p.Y, q.Y);
  for (int32_t i = 0; i < Count; ++i) {
    const int32_t en = Numbers[i];
    if (!IsEdge(en) || Skip(en)) continue;
    const TTriEdge& e = EdgeAt(en);
    const int32_t m = e.FromPoint;
    const int32_t l = e.ToPoint;
    if (!IsPoint(m) || !IsPoint(l)) continue;
    if (m == A || l == B || m == B || l == A) continue;
    const TTriPoint& pm = PointAt(m);
    const TTriPoint& pl = PointAt(l);
    // A proper crossing point lies in both bounding boxes; most listed
    // edges miss the side's box, and the comparisons are exact.
    if (std::max(pm.X, pl.X) < loX || std::min(pm.X, pl.X) > hiX || std::max(pm.Y, pl.Y) < loY ||
        std::min(pm.Y, pl.Y) > hiY) {
      continue;
    }
    if (!ProperlyCrossesInBox(p, q, pm, pl)) continue;
    FLastCrossed = en;
    return false;
  }
  return true;
}

}  // namespace varnel
