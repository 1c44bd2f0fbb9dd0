// The edge store: directed edge records in order of creation (also the
// front's queue), the point-pair map, edge registration in the edge cells,
// the near-edge query and the two exclusion steps of the grid build.

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"
#include "engine/segment_cells.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace tri_detail {

void TEdgeKeyMap::Rehash(size_t capacity) {
  THugeVector<TSlot> slots(capacity);
  slots.swap(FSlots);
  FMask = capacity - 1;
  for (const TSlot& old : slots) {
    if (old.Free()) continue;
    size_t s = SlotOf(old.Key());
    while (!FSlots[s].Free()) s = (s + 1) & FMask;
    FSlots[s] = old;
  }
}

void TEdgeKeyMap::Reserve(int64_t count) {
  if (count < 1) return;
  size_t capacity = 16;
  while (static_cast<double>(capacity) * kMaxLoad < static_cast<double>(count)) capacity *= 2;
  if (capacity > FSlots.size()) Rehash(capacity);
}

bool TEdgeKeyMap::Insert(int64_t key, int32_t value) {
  if (key == 0) return false;
  if (NeedsRoom()) Rehash(FSlots.empty() ? 16 : FSlots.size() * 2);
  size_t s = SlotOf(key);
  while (!FSlots[s].Free()) {
    if (FSlots[s].Holds(key)) return false;
    s = (s + 1) & FMask;
  }
  Put(s, key, value);
  ++FCount;
  return true;
}

bool TEdgeKeyMap::FindOrInsert(int64_t key, int32_t value, int32_t& stored) {
  stored = 0;
  if (key == 0) return false;
  if (NeedsRoom()) Rehash(FSlots.empty() ? 16 : FSlots.size() * 2);
  size_t s = SlotOf(key);
  while (!FSlots[s].Free()) {
    if (FSlots[s].Holds(key)) {
      stored = FSlots[s].Value;
      return true;
    }
    s = (s + 1) & FMask;
  }
  Put(s, key, value);
  ++FCount;
  return false;
}

bool TEdgeKeyMap::Find(int64_t key, int32_t& value) const {
  if (FSlots.empty() || key == 0) return false;
  for (size_t s = SlotOf(key);; s = (s + 1) & FMask) {
    if (FSlots[s].Holds(key)) {
      value = FSlots[s].Value;
      return true;
    }
    if (FSlots[s].Free()) return false;
  }
}

bool TEdgeKeyMap::Delete(int64_t key) {
  if (FSlots.empty() || key == 0) return false;
  size_t s = SlotOf(key);
  while (!FSlots[s].Holds(key)) {
    if (FSlots[s].Free()) return false;
    s = (s + 1) & FMask;
  }
  // Backward shift: move later entries of the probe run into the hole when
  // their home slot does not lie cyclically in (hole, their slot].
  size_t hole = s;
  for (size_t j = (hole + 1) & FMask; !FSlots[j].Free(); j = (j + 1) & FMask) {
    const size_t home = SlotOf(FSlots[j].Key());
    const bool stays = (hole <= j) ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    FSlots[hole] = FSlots[j];
    hole = j;
  }
  FSlots[hole] = TSlot{};
  --FCount;
  return true;
}

void TEdgeKeyMap::Clear() {
  THugeVector<TSlot>().swap(FSlots);
  FMask = 0;
  FCount = 0;
}

}  // namespace tri_detail

bool PointNearSegment(double PX, double PY, double AX, double AY, double BX, double BY) {
  const double h = 1e-6 * std::sqrt((AX - BX) * (AX - BX) + (AY - BY) * (AY - BY));
  if (std::min(AX, BX) - h > PX || std::max(AX, BX) + h < PX) return false;
  if (std::min(AY, BY) - h > PY || std::max(AY, BY) + h < PY) return false;
  if (!(h > 0)) return false;
  // Where h is below half an ulp of P's coordinates the square rounds to P
  // itself and separates nothing: a point exactly on the segment must still
  // count, so that is decided exactly first.
  if (std::min(AX, BX) <= PX && PX <= std::max(AX, BX) && std::min(AY, BY) <= PY &&
      PY <= std::max(AY, BY) && Orient2dSign(AX, AY, BX, BY, PX, PY) == 0) {
    return true;
  }
  const double qx[4] = {PX + h, PX - h, PX - h, PX + h};
  const double qy[4] = {PY + h, PY + h, PY - h, PY - h};
  // The line through A and B must separate two corners of the square: some
  // corner strictly on each side. Signs, not products, which could underflow.
  bool negative = false;
  bool positive = false;
  for (int i = 0; i < 4; ++i) {
    const double c = CrossProduct(qx[i], qy[i], AX, AY, BX, BY);
    if (c < 0) negative = true;
    if (c > 0) positive = true;
  }
  return negative && positive;
}

bool TTriangle::ReserveEdges(int32_t N) {
  if (N < FEdgeCapacity) return false;
  FEdgeCapacity = N;
  // The room is the store's capacity from now on, but it is taken only when
  // more records come than the store holds (EnsureEdgeRoom): a run takes it
  // once its mesh is built, whose own room then comes first. Room only: a
  // record's memory is first written when the record is made, so the part
  // the run never fills is never touched.
  FEdges.reserve(static_cast<size_t>(std::min(N, kEdgeRoomStart)) + 1);
  if (FEdges.empty()) FEdges.emplace_back();
  // A pruned map holds little more than the front; one that is not grows
  // as it fills.
  FEdgeMap.Reserve(std::min(N, kEdgeMapStart));
  return true;
}

void TTriangle::EnsureEdgeRoom() {
  if (FEdges.capacity() < static_cast<size_t>(FEdgeCapacity) + 1) {
    FEdges.reserve(static_cast<size_t>(FEdgeCapacity) + 1);
  }
}

// While a Delaunay run makes only strongly Delaunay triangles (every other
// point strictly outside the circle), no new side can meet an edge that has
// triangles on both sides: one of them would lie on the new triangle's side
// of it, with the new apex on or inside its empty circle. Such an edge
// leaves the map then, which so holds little more than the front. Any other
// use of the map first puts every record back (RestoreEdgeMap).
void TTriangle::ForgetClosedEdge(int32_t A, int32_t B) {
  if (!FRun.StrongStep || !FRun.EdgeMapPruning || !FRun.DelaunayRun) return;
  if (FEdgeMap.Delete(EdgeKey(A, B))) FEdgeMapPartial = true;
}

// A hull edge closed for want of points on its outer side: nothing is ever
// made there, and a strongly Delaunay triangle on its inner side would have
// the apex of the Delaunay triangle already there strictly outside its
// circle, which two triangles on one side of an edge cannot both keep. A
// step that is not strong puts every record back first, as above.
void TTriangle::ForgetHullEdge(int32_t A, int32_t B) {
  if (!FRun.EdgeMapPruning || !FRun.DelaunayRun) return;
  if (FEdgeMap.Delete(EdgeKey(A, B))) FEdgeMapPartial = true;
}

void TTriangle::RestoreEdgeMap() {
  if (!FEdgeMapPartial) return;
  FEdgeMapPartial = false;
  // Rebuilt once a run at most: a run that needs the whole map again keeps it.
  FRun.EdgeMapPruning = false;
  FEdgeMap.Clear();
  FEdgeMap.Reserve(FEdgeCount);
  for (int32_t n = 1; n <= FEdgeCount; ++n) {
    const TTriEdge& e = EdgeAt(n);
    if (e.FromPoint > 0 && e.ToPoint > 0)
      static_cast<void>(FEdgeMap.Insert(EdgeKey(e.FromPoint, e.ToPoint), n));
  }
}

bool TTriangle::AddEdge(int32_t A, int32_t B, int32_t RightApex, int32_t Poly) {
  if (A < 1 || B < 1 || A == B || A > FPoints.Count || B > FPoints.Count) return false;
  if (!FRun.StrongStep) RestoreEdgeMap();
  const int64_t key = EdgeKey(A, B);
  int32_t stored = 0;
  // The key goes in with the number the new record will have; the store
  // grows right after, so the map never names a missing record for long.
  const bool present = FEdgeCount == INT32_MAX ? FEdgeMap.Find(key, stored)
                                               : FEdgeMap.FindOrInsert(key, FEdgeCount + 1, stored);
  if (present) {
    TTriEdge& e = EdgeAt(stored);
    if (B == e.FromPoint) {
      e.Done = 1;
      e.LeftApex = kApexReverseMade;
      e.TwinApex = RightApex;
      if (e.RightApex != 0) ForgetClosedEdge(A, B);
    } else {
      // A second triangle on a side that had one: the front is no longer Delaunay.
      if (e.RightApex != 0) {
        FRun.DelaunayRun = false;
        FRun.StrongStep = false;
      }
      e.RightApex = RightApex;
    }
    return false;
  }
  if (FEdgeCount == INT32_MAX) return false;
  const int32_t number = FEdgeCount + 1;
  int32_t newCapacity = 0;
  if (number > FEdgeCapacity && GrowCapacity(number, FEdgeCapacity, newCapacity, 1.0, 100000, 10)) {
    FEdges.reserve(static_cast<size_t>(newCapacity) + 1);
    FEdgeCapacity = newCapacity;
  }
  if (FEdges.size() == FEdges.capacity()) EnsureEdgeRoom();
  // Slot 0 stands for no edge; records 1..FEdgeCount follow it.
  if (FEdges.empty()) FEdges.emplace_back();
  FEdgeCount = number;
  TTriEdge& e = FEdges.emplace_back();
  e.FromPoint = A;
  e.ToPoint = B;
  e.RightApex = RightApex;
  e.Poly = Poly;
  e.Used = 1;
  FEdgesChanged = true;
  return true;
}

// A new edge waits to be listed in its cells until something reads them
// (ListWaitingEdges): a run whose steps all come from the mesh never does,
// and a long edge passes many cells. The lists come out the same, as the
// edges are listed in the order they were made, with the same cells.
bool TTriangle::AddEdgeAndRegister(int32_t A, int32_t B, int32_t RightApex) {
  if (!AddEdge(A, B, RightApex, 0)) return false;
  return EdgeListable(FEdgeCount);
}

void TTriangle::ListWaitingEdges() {
  // A run whose steps nearly all come from a mesh lists its edges at its
  // few searches, a great many at once, whose ends lie all over the point
  // store: those a few edges ahead are fetched meanwhile.
  constexpr int32_t kAhead = 8;
  while (FListedEdges < FEdgeCount) {
    const int32_t e = ++FListedEdges;
    if (e + kAhead <= FEdgeCount) {
      const TTriEdge& ahead = EdgeAt(e + kAhead);
      if (IsPoint(ahead.FromPoint)) __builtin_prefetch(&PointAt(ahead.FromPoint));
      if (IsPoint(ahead.ToPoint)) __builtin_prefetch(&PointAt(ahead.ToPoint));
    }
    TCellOf cellA, cellB;
    static_cast<void>(CellOfPoint(EdgeAt(e).FromPoint, cellA.Col, cellA.Row));
    static_cast<void>(CellOfPoint(EdgeAt(e).ToPoint, cellB.Col, cellB.Row));
    static_cast<void>(ListEdgeIn(e, cellA, cellB));
  }
}

bool TTriangle::RegisterEdge(int32_t Edge) {
  ListWaitingEdges();
  if (!IsEdge(Edge)) return false;
  TCellOf cellA, cellB;
  static_cast<void>(CellOfPoint(EdgeAt(Edge).FromPoint, cellA.Col, cellA.Row));
  static_cast<void>(CellOfPoint(EdgeAt(Edge).ToPoint, cellB.Col, cellB.Row));
  return RegisterEdgeIn(Edge, cellA, cellB);
}

bool TTriangle::RegisterEdgeIn(int32_t Edge, const TCellOf& CellA, const TCellOf& CellB) {
  ListWaitingEdges();
  return ListEdgeIn(Edge, CellA, CellB);
}

bool TTriangle::ListEdgeIn(int32_t Edge, const TCellOf& CellA, const TCellOf& CellB) {
  if (!IsEdge(Edge)) return false;
  const int32_t a = EdgeAt(Edge).FromPoint;
  const int32_t b = EdgeAt(Edge).ToPoint;
  if (!IsPoint(a) || !IsPoint(b)) return false;
  if (FEdgeCellCount < 1 || FGridCols < 1) return false;
  const int32_t ca = CellA.Col, ra = CellA.Row, cb = CellB.Col, rb = CellB.Row;
  const int32_t c1 = std::min(ca, cb);
  const int32_t c2 = std::max(ca, cb);
  const int32_t r1 = std::min(ra, rb);
  const int32_t r2 = std::max(ra, rb);
  if (c1 == c2 && r1 == r2) {
    static_cast<void>(AddEdgeToCell(Edge, CellNumber(c1, r1)));
    return true;
  }
  // Two cells side by side are the two end cells, and each end cell takes
  // the edge once whatever the side tests below say.
  if (c2 - c1 + r2 - r1 == 1) {
    static_cast<void>(AddEdgeToCell(Edge, CellNumber(ca, ra)));
    static_cast<void>(AddEdgeToCell(Edge, CellNumber(cb, rb)));
    return true;
  }
  // Ends in one column (or row): CellOfXY puts every point of the edge in
  // that column, so it passes each cell between its end cells. The side
  // tests below could miss some where the edge runs along the column's
  // computed side (the grid's last side lies below its largest coordinate
  // by rounding, and points there are put in the last column).
  if (c1 == c2 || r1 == r2) {
    for (int32_t r = r1; r <= r2; ++r) {
      for (int32_t c = c1; c <= c2; ++c) static_cast<void>(AddEdgeToCell(Edge, CellNumber(c, r)));
    }
    return true;
  }
  const TPointXY pa = PointXY(a);
  const TPointXY pb = PointXY(b);
  const TPointXY s1 = pa;
  const TPointXY s2 = pb;
  bool listedA = false;
  bool listedB = false;
  const double dx = pb.X - pa.X;
  const double dy = pb.Y - pa.Y;
  for (int32_t r = r1; r <= r2; ++r) {
    const double y0 = (r - 1) * FCellHeight + FMinY;
    const double y1 = r * FCellHeight + FMinY;
    // Only the columns the segment reaches within this row's band, one more
    // on either side, can pass a side test: on a certifiable grid the tests'
    // rounding stays far below a cell, so the others would fail anyway.
    int32_t cLo = c1, cHi = c2;
    const double ylo = std::max(y0, std::min(pa.Y, pb.Y));
    const double yhi = std::min(y1, std::max(pa.Y, pb.Y));
    if (FGridCertifiable && c2 - c1 > 2 && dy != 0 && ylo <= yhi) {
      const double xp = pa.X + (ylo - pa.Y) / dy * dx;
      const double xq = pa.X + (yhi - pa.Y) / dy * dx;
      cLo = std::max(c1, CellIndex((std::min(xp, xq) - FMinX) / FCellWidth, FGridCols) - 1);
      cHi = std::min(c2, CellIndex((std::max(xp, xq) - FMinX) / FCellWidth, FGridCols) + 1);
    }
    for (int32_t c = cLo; c <= cHi; ++c) {
      const double x0 = (c - 1) * FCellWidth + FMinX;
      const double x1 = c * FCellWidth + FMinX;
      const TPointXY p00{x0, y0}, p10{x1, y0}, p11{x1, y1}, p01{x0, y1};
      if (SegmentsCross(s1, s2, p00, p10) || SegmentsCross(s1, s2, p10, p11) ||
          SegmentsCross(s1, s2, p11, p01) || SegmentsCross(s1, s2, p01, p00)) {
        static_cast<void>(AddEdgeToCell(Edge, CellNumber(c, r)));
        if (c == ca && r == ra) listedA = true;
        if (c == cb && r == rb) listedB = true;
      }
    }
  }
  // Rounding can put an end on a cell side one way here and the other way in
  // CellOfXY; the crossing tests need the edge in both end cells.
  if (!listedA) static_cast<void>(AddEdgeToCell(Edge, CellNumber(ca, ra)));
  if (!listedB) static_cast<void>(AddEdgeToCell(Edge, CellNumber(cb, rb)));
  return true;
}

// A long slanted segment passes few of its rectangle's cells: on a
// certifiable grid only the columns it reaches in each row, one more on
// either side, are read, as ListEdgeIn lists an edge. An edge that meets the
// segment is listed in a cell at the meeting point, so the crossing tests
// see the same edges.
template <class TVisit>
bool TTriangle::VisitNearCells(double X1, double Y1, double X2, double Y2, bool& Band,
                               TVisit&& Visit) const {
  if (FEdgeCellCount < 1 || FGridCols < 1) {
    static_cast<void>(VisitSegmentCells(X1, Y1, X2, Y2, Band, [](int32_t) { return false; }));
    return true;
  }
  return VisitSegmentCells(X1, Y1, X2, Y2, Band,
                           [&](int32_t N) { return !IsEdgeCell(N) || Visit(EdgeCellAt(N)); });
}

bool TTriangle::CollectEdgesNear(double X1, double Y1, double X2, double Y2) {
  ListWaitingEdges();
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  EndCellRange(X1, Y1, X2, Y2, c1, r1, c2, r2);
  int32_t t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  FNearEdges.GetTags(t1, t2, t3, t4);
  if (FNearValid && !FEdgesChanged && t1 == c1 && t2 == r1 && t3 == c2 && t4 == r2) return true;
  FNearEdges.Reset();
  bool band = false;
  static_cast<void>(VisitNearCells(X1, Y1, X2, Y2, band, [this](const TEdgeCell& cell) {
    for (int32_t k = 0; k < cell.Count; ++k) FNearEdges.Add(ItemAt(cell.Items, k));
    return true;
  }));
  FNearEdges.SetTags(c1, r1, c2, r2);
  FEdgesChanged = false;
  // A band's list depends on the segment, not only on its end cells.
  FNearValid = !band;
  return true;
}

// A band is tested cell by cell, which stops at the first crossing without
// gathering the rest; a rectangle goes through the kept list.
// Whether the store holds an edge between A and B, either way (false
// where a pruned map no longer lists it).
bool TTriangle::StoredEdgeBetween(int32_t A, int32_t B) const {
  bool known = false;
  return StoredEdgeNumber(A, B, known) != kNoEdge;
}

int32_t TTriangle::StoredEdgeNumber(int32_t A, int32_t B, bool& Known) const {
  Known = !FEdgeMapPartial;
  int32_t n = 0;
  if (!FEdgeMap.Find(EdgeKey(A, B), n) || !IsEdge(n)) return kNoEdge;
  const TTriEdge& e = EdgeAt(n);
  if ((e.FromPoint != A || e.ToPoint != B) && (e.FromPoint != B || e.ToPoint != A)) return kNoEdge;
  Known = true;
  return n;
}

bool TTriangle::SideFree(int32_t A, int32_t B) {
  if (!IsPoint(A) || !IsPoint(B)) return false;
  const TTriPoint& pa = PointAt(A);
  const TTriPoint& pb = PointAt(B);
  int32_t ca = 0, ra = 0, cb = 0, rb = 0;
  static_cast<void>(CellOfXY(ca, ra, pa.X, pa.Y));
  static_cast<void>(CellOfXY(cb, rb, pb.X, pb.Y));
  const bool band =
      FGridCertifiable && std::abs(ca - cb) > 2 && std::abs(ra - rb) > 2 && pa.Y != pb.Y;
  if (!band) return CollectEdgesNearPoints(A, B) && SegmentFree(A, B);
  ListWaitingEdges();
  // SegmentFree passes a list of at most one edge.
  int64_t listed = 0;
  bool unused = false;
  static_cast<void>(
      VisitNearCells(pa.X, pa.Y, pb.X, pb.Y, unused, [&listed](const TEdgeCell& cell) {
        listed += cell.Count;
        return listed <= 1;
      }));
  if (listed <= 1) {
    // Passed untested; whether it crosses the one edge is only noted.
    if (listed == 1) {
      const int32_t lastCrossed = FLastCrossed;
      static_cast<void>(VisitNearCells(pa.X, pa.Y, pb.X, pb.Y, unused, [&](const TEdgeCell& cell) {
        if (!SegmentClearOf(A, B, cell.Items.data(), cell.Count)) FRun.UntestedCrossing = true;
        return true;
      }));
      FLastCrossed = lastCrossed;
    }
    return true;
  }
  BeginSideTest();
  return VisitNearCells(pa.X, pa.Y, pb.X, pb.Y, unused, [this, A, B](const TEdgeCell& cell) {
    return SegmentClearOfUntested(A, B, cell.Items.data(), cell.Count);
  });
}

bool TTriangle::CollectEdgesNearPoints(int32_t A, int32_t B) {
  if (!IsPoint(A) || !IsPoint(B)) return false;
  const TTriPoint& pa = PointAt(A);
  const TTriPoint& pb = PointAt(B);
  return CollectEdgesNear(pa.X, pa.Y, pb.X, pb.Y);
}

bool TTriangle::RemovePointsOnEdges(int32_t& Count) {
  Count = 0;
  if (FEdgeCount < 1 || FPoints.Count < 1) return false;
  FOnEdgePoints.Reset();
  for (int32_t n = 1; n <= FCellCount; ++n) {
    const int32_t listed = CellAt(n).Count;
    for (int32_t k = 0; k < listed; ++k) {
      const int32_t p = ItemAt(CellAt(n).Items, k);
      if (!IsPoint(p)) continue;
      TTriPoint& point = PointAt(p);
      if (point.Poly != 0 || point.Num <= 0) continue;
      static_cast<void>(CollectEdgesNearPoints(p, p));
      for (int32_t i = 1; i <= FNearEdges.Count(); ++i) {
        const TTriEdge& e = EdgeAt(FNearEdges.Get(i));
        if (e.FromPoint <= 0 || e.ToPoint <= 0) continue;
        const TTriPoint& m = PointAt(e.FromPoint);
        const TTriPoint& l = PointAt(e.ToPoint);
        if (PointNearSegment(point.X, point.Y, m.X, m.Y, l.X, l.Y)) {
          point.Num = 0;
          ++Count;
          FOnEdgePoints.Add(p);
          break;
        }
      }
    }
  }
  InvalidateScanIndex();
  return true;
}

bool TTriangle::RemoveDuplicatePoints(int32_t& Count) {
  RestoreEdgeMap();
  int64_t pairs = 0;
  std::vector<int32_t> order;
  std::unordered_map<int32_t, std::vector<int32_t>> incident;  // point -> live edges, built on need
  for (int32_t n = 1; n <= FCellCount; ++n) {
    PrefetchCellPoints(n);
    const int32_t listed = CellAt(n).Count;
    if (listed < 2) continue;
    bool allFree = true;
    for (int32_t k = 0; k < listed && allFree; ++k) {
      const int32_t p = ItemAt(CellAt(n).Items, k);
      allFree = IsPoint(p) && PointAt(p).Poly == 0;
    }
    if (allFree) {
      // Free points only: every usable point of a group at one place meets
      // each later one once and goes, the last one of the list stays. Same
      // outcome as the pairwise walk below, without its quadratic cost.
      const std::vector<int32_t>& items = CellAt(n).Items;
      const auto& pts = FPoints.Items;
      // A cell holds some twenty points: their places are sorted by
      // insertion (stable) on a copy of the coordinates, a longer list by a
      // stable sort that reads the points.
      constexpr int32_t kSmallCell = 32;
      if (listed <= kSmallCell) {
        struct TKeyed {
          double X, Y;
          int32_t K;
        };
        std::array<TKeyed, kSmallCell> keyed;
        size_t m = 0;
        for (int32_t k = 0; k < listed; ++k) {
          const TTriPoint& p = PointAt(ItemAt(items, k));
          if (p.Num <= 0) continue;
          const TKeyed key{p.X, p.Y, k};
          size_t j = m++;
          for (; j > 0 &&
                 (key.X < keyed[j - 1].X || (key.X == keyed[j - 1].X && key.Y < keyed[j - 1].Y));
               --j) {
            keyed[j] = keyed[j - 1];
          }
          keyed[j] = key;
        }
        order.resize(m);
        for (size_t k = 0; k < m; ++k) order[k] = keyed[k].K;
      } else {
        order.clear();
        for (int32_t k = 0; k < listed; ++k) {
          if (PointAt(ItemAt(items, k)).Num > 0) order.push_back(k);
        }
        std::stable_sort(order.begin(), order.end(), [&](int32_t u, int32_t v) {
          const TTriPoint& pu = ItemAt(pts, ItemAt(items, u));
          const TTriPoint& pv = ItemAt(pts, ItemAt(items, v));
          if (pu.X != pv.X) return pu.X < pv.X;
          return pu.Y < pv.Y;
        });
      }
      size_t g = 0;
      while (g < order.size()) {
        const TTriPoint& first = ItemAt(pts, ItemAt(items, order[g]));
        size_t h = g + 1;
        while (h < order.size()) {
          const TTriPoint& q = ItemAt(pts, ItemAt(items, order[h]));
          if (q.X != first.X || q.Y != first.Y) break;
          ++h;
        }
        const int64_t m = static_cast<int64_t>(h - g);
        pairs += m * (m - 1) / 2;
        // Stable sort keeps list order inside the group: all but the last go.
        for (size_t i = g; i + 1 < h; ++i) {
          PointAt(ItemAt(items, order[i])).Num = 0;
        }
        g = h;
      }
      continue;
    }
    for (int32_t j = 0; j + 1 < listed; ++j) {
      const int32_t p = ItemAt(CellAt(n).Items, j);
      if (!IsPoint(p) || PointAt(p).Num <= 0) continue;
      for (int32_t k = j + 1; k < listed; ++k) {
        const int32_t q = ItemAt(CellAt(n).Items, k);
        if (!IsPoint(q)) continue;
        const TTriPoint& pp = PointAt(p);
        const TTriPoint& pq = PointAt(q);
        if (pq.Num <= 0 || pq.X != pp.X || pq.Y != pp.Y) continue;
        ++pairs;
        const int32_t going = pp.Poly == 0 ? p : q;
        const int32_t staying = going == p ? q : p;
        PointAt(going).Num = 0;
        if (PointAt(going).Poly == 0 || FEdgeCount <= 0) continue;
        // A constraint point gives way: its edges move to the staying point.
        // They are found by their ends: an edge is not always listed in
        // the cell its end falls in (a vertex within rounding of a side).
        if (incident.empty()) {
          for (int32_t en = 1; en <= FEdgeCount; ++en) {
            const TTriEdge& e = EdgeAt(en);
            if (e.FromPoint <= 0 || e.ToPoint <= 0) continue;
            incident[e.FromPoint].push_back(en);
            incident[e.ToPoint].push_back(en);
          }
        }
        std::vector<int32_t> moving;
        if (const auto it = incident.find(going); it != incident.end()) moving.swap(it->second);
        for (const int32_t en : moving) {
          TTriEdge& e = EdgeAt(en);
          if (e.FromPoint != going && e.ToPoint != going) continue;
          incident[staying].push_back(en);
          static_cast<void>(FEdgeMap.Delete(EdgeKey(e.FromPoint, e.ToPoint)));
          if (e.FromPoint == going) e.FromPoint = staying;
          if (e.ToPoint == going) e.ToPoint = staying;
          if (e.FromPoint == e.ToPoint) {
            e.FromPoint = 0;
            e.ToPoint = 0;
            e.Done = 1;
          } else if (!FEdgeMap.Insert(EdgeKey(e.FromPoint, e.ToPoint), en)) {
            e.FromPoint = 0;
            e.ToPoint = 0;
            e.Done = 1;
          }
        }
      }
    }
  }
  Count = SaturateToInt32(pairs);
  InvalidateScanIndex();
  return true;
}

}  // namespace varnel
