// The front's mesh oracle: the mesh of a Delaunay run's points, built once
// the seed is known, and the step that takes its apex where it is certified.

#include "engine/mesh_oracle.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "base/huge_page_allocator.hpp"
#include "base/robust_predicates.hpp"
#include "engine/candidate_scan.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace tri_detail {

bool TMeshOracle::Build(const TPointXY* Xy, int32_t Count, int32_t First, int32_t Slabs,
                        bool Always) {
  Clear();
  if (!FMesh.Build(Xy, Count, First, Slabs, Always)) return false;
  FWhole = Slabs <= 1;
  FEdgeHalves.Start();
  return true;
}

bool TMeshOracle::BuildConstrained(const TPointXY* Xy, int32_t Count,
                                   const std::vector<std::pair<int32_t, int32_t>>& Segments) {
  FConstrained.Clear();
  FConstrainedHalves.Clear();
  if (!Whole() || !FConstrained.Build(Xy, Count, FMesh, Segments)) return false;
  FConstrainedHalves.Start();
  return true;
}

void TMeshOracle::Clear() {
  FMesh.Clear();
  FConstrained.Clear();
  FWhole = false;
  FEdgeHalves.Clear();
  FConstrainedHalves.Clear();
}

THalfEdge TMeshOracle::HalfOf(int32_t E, int32_t From, int32_t To) const {
  const THalfEdge h = HalfOf(E);
  if (h < 0 || FMesh.Origin(h) != From || FMesh.Origin(TDelaunayMesh::Next(h)) != To)
    return kNoHalf;
  return h;
}

// A slot may be taken over from a record the cursor has passed (never read
// again); one still waiting doubles the ring first.
void THalfRing::Remember(int32_t E, THalfEdge Half, int32_t Cursor) {
  if (FSlots.empty() || E < 1) return;
  for (;;) {
    TSlot& slot = FSlots[static_cast<size_t>(E) & (FSlots.size() - 1)];
    if (slot.Edge == 0 || slot.Edge < Cursor || slot.Edge == E) {
      slot = {E, Half};
      return;
    }
    if (FSlots.size() >= (size_t{1} << 30)) return;
    std::vector<TSlot> ring(2 * FSlots.size());
    for (const TSlot& old : FSlots) {
      if (old.Edge >= Cursor) ring[static_cast<size_t>(old.Edge) & (ring.size() - 1)] = old;
    }
    FSlots.swap(ring);
  }
}

}  // namespace tri_detail

void TTriangle::BuildMesh() {
  ReleaseMesh();
  if (!GridReady()) return;
  EnsureScanIndex();
  // A constrained run has no seed: its first constraint edge stands for it.
  const int32_t first = FSeedEdge >= 1 ? FSeedEdge : 1;
  if (first > FEdgeCount) return;
  // Its ends by value: the store's room may be taken below.
  const int32_t seedFrom = EdgeAt(first).FromPoint;
  const int32_t seedTo = EdgeAt(first).ToPoint;
  // Swept from the seed edge out, the seed's slab of the mesh lies in memory
  // much in the order the front reaches its triangles.
  const int32_t places = static_cast<int32_t>(FScan.XY.size());
  constexpr int32_t kPointsPerSlab = 1 << 15;
  int32_t slabs = FMeshSlabs > 0 ? FMeshSlabs : std::clamp(places / kPointsPerSlab, 1, 8);
  // More slabs than threads would only cost their bands.
  if (FMeshSlabs == 0 && FThreads > 0) slabs = std::min(slabs, FThreads);
  // The constrained mesh is made from one mesh of all the points.
  const bool constrained = ConstrainedMeshWanted();
  if (FMeshSlabs == 0 && constrained) slabs = 1;
  FMeshOracle.SetThreads(FThreads);
  FMeshOracle.SetInsertionFrom(FMeshInsertionFrom);
  // Where a thread is to spare, the edge store's room, which the front
  // fills right after, is taken now and gets its pages on that thread
  // meanwhile; otherwise it is taken after the mesh.
  struct TJoined {
    std::thread Thread;
    ~TJoined() {
      if (Thread.joinable()) Thread.join();
    }
  } prefault;
  const bool spareThread = slabs > 1 && (FThreads == 0 || slabs < FThreads);
  if (spareThread) EnsureEdgeRoom();
  if (spareThread && FEdges.capacity() > FEdges.size()) {
    try {
      prefault.Thread =
          std::thread(PrefaultPages, static_cast<void*>(FEdges.data() + FEdges.size()),
                      (FEdges.capacity() - FEdges.size()) * sizeof(TTriEdge));
    } catch (const std::system_error&) {
      // No thread to spare: the pages come with the first writes.
    }
  }
  if (!FMeshOracle.Build(FScan.XY.data(), places, ScanPlaceOf(seedFrom), slabs, FMeshSlabs > 0)) {
    return;
  }
  FMeshOracle.Remember(first, FMeshOracle.Find(ScanPlaceOf(seedFrom), ScanPlaceOf(seedTo)),
                       FCurrentEdge);
  if (constrained) BuildConstrainedMesh();
}

// The constraints the front never crosses are exactly the loaded edges; the
// mesh that holds them answers the steps beside and between them, where
// the Delaunay mesh has no such edge. Not made where an edge's end is no
// point of the scan arrays (a repeated point the grid left out).
bool TTriangle::ConstrainedMeshWanted() const {
  return FRun.ConstrainedMesh && FConstrained.Noded && !FEqualHeightMode;
}

void TTriangle::BuildConstrainedMesh() {
  std::vector<std::pair<int32_t, int32_t>> segments;
  segments.reserve(FConstrained.Edges.size());
  for (const int32_t e : FConstrained.Edges) {
    const TTriEdge& edge = EdgeAt(e);
    const int32_t from = ScanPlaceOf(edge.FromPoint);
    const int32_t to = ScanPlaceOf(edge.ToPoint);
    if (from < 0 || to < 0 || ItemAt(FScan.Id, from) != edge.FromPoint ||
        ItemAt(FScan.Id, to) != edge.ToPoint) {
      return;
    }
    segments.emplace_back(from, to);
  }
  static_cast<void>(FMeshOracle.BuildConstrained(
      FScan.XY.data(), static_cast<int32_t>(FScan.XY.size()), segments));
}

void TTriangle::ReleaseMesh() { FMeshOracle.Clear(); }

// The one place that decides whether step E may take the mesh's apex: only
// in a run whose triangles are all Delaunay so far, on a record with a
// triangle on its right (the search it stands for requires one), or on the
// seed of a Delaunay run, whose search takes the strictly best point as
// well (no other edge is stored that a new side could cross). A step the
// mesh cannot speak for answers false here and is searched.
bool TTriangle::MeshMayAnswer(const TTriEdge& Edge) const {
  if (!(FRun.DelaunayRun || FRun.ConstrainedMesh) || FMeshOracle.Empty()) return false;
  if (Edge.RightApex >= 1) return true;
  return FRun.DelaunayRun && FEdgeCount == 1 && IsEdge(FSeedEdge) &&
         Edge.FromPoint == EdgeAt(FSeedEdge).FromPoint && Edge.ToPoint == EdgeAt(FSeedEdge).ToPoint;
}

// Whether the search of A->B would take the mesh's strict apex too. It
// would find it as its best candidate (no other point sees A->B under as
// large an angle); a constrained run then takes the best unless the
// equal-height rule chooses for this edge or a new side crosses a stored
// edge, which is exactly the test its choice makes first. A Delaunay run's
// strict apex crosses nothing (see TRunMode).
//
// Without the equal-height rule, and with no two constraints crossing (the
// index of their cells is built only then), every stored edge is a
// constraint or a side of a constrained Delaunay triangle, so an edge of a
// constrained Delaunay triangulation. A side of a strict triangle has a circle through its ends
// with every other point strictly outside; where it crosses no constraint,
// no such edge crosses it either (its ends would see the crossing point
// along the side, one of them on or inside the other edge's circle). So
// the constraint edges alone decide there.
bool TTriangle::MeshApexStands(int32_t A, int32_t B, int32_t Apex) {
  if (FRun.DelaunayRun) return true;
  if (FEqualHeightMode && PointAt(A).Z == PointAt(B).Z) {
    return false;
  }
  if (!FEqualHeightMode && !FConstrained.CellFirst.empty()) {
    return SegmentClearOfConstraints(A, Apex) && SegmentClearOfConstraints(Apex, B);
  }
  return TriangleSidesFree(A, B, Apex);
}

// The step of an open edge whose mesh triangle on the left is strict (in a
// constrained run, only where MeshApexStands): no other point lies on or
// inside its circle, so its apex sees the edge under a strictly larger
// angle than every other point on the left, which makes it the apex every
// search of such a run certifies, and the triangle strongly Delaunay. The
// mesh holds exactly the points of the scan arrays, which are the points
// every search reads. The ends and the apex come from the mesh and the scan
// arrays instead of the point store. False, nothing changed, for any other
// edge.
bool TTriangle::TryMeshApex(int32_t E, int32_t Margin) {
  const TTriEdge& edge = EdgeAt(E);
  if (!MeshMayAnswer(edge)) return false;
  // A strict triangle that no constraint crosses is one of the constrained
  // mesh, strict there too: where that mesh was made, it answers instead,
  // without the crossing tests.
  if (FMeshOracle.HasConstrained() && ConstrainedMeshWanted()) return false;
  const int32_t a = edge.FromPoint;
  const int32_t b = edge.ToPoint;
  // The half-edge the step that made the record left for it; where there is
  // none (a searched step made it) or its triangle is not strict (it may be
  // in another slab's mesh), the one of A's own slab.
  tri_detail::THalfEdge h = FMeshOracle.HalfOf(E);
  if (h < 0 || !FMeshOracle.Strict(h)) {
    // A whole mesh has one half-edge from A to B, which the record's is
    // where its ends are A and B (TryMeshTiedApex checks them).
    if (h < 0 || !FMeshOracle.Whole()) h = FMeshOracle.Find(ScanPlaceOf(a), ScanPlaceOf(b));
    if (h < 0 || !FMeshOracle.Strict(h)) return TryMeshTiedApex(E, h, Margin);
  }
  const tri_detail::TScanPlace pa = FMeshOracle.Origin(h);
  const tri_detail::TScanPlace pb = FMeshOracle.EndOf(h);
  const tri_detail::TScanPlace pc = FMeshOracle.ApexOf(h);
  if (ItemAt(FScan.Id, pa) != a || ItemAt(FScan.Id, pb) != b || !GridReady()) return false;
  PrefetchQueue(E);
  const int32_t apex = ItemAt(FScan.Id, pc);
  if (!MeshApexStands(a, b, apex)) return false;
  // The new sides wait for their cells until a search reads them: the step
  // touches no cell, only the map of point pairs.
  FEdgeMap.Prefetch(EdgeKey(a, apex));
  FEdgeMap.Prefetch(EdgeKey(apex, b));
  // The step reads one cell's point, the apex's: the window gets its
  // messages once, as for one cell searched.
  if (FMessagePump) FMessagePump();
  FRun.StrongStep = FRun.DelaunayRun;
  MakeTriangle(E, apex, FMeshOracle.AcrossFirstSide(h), FMeshOracle.AcrossSecondSide(h));
  return true;
}

// The apex the search of A->B with Margin takes in a constrained run, from
// the constrained mesh, where its triangle on the left of A->B is strict
// (every point that sees the triangle's inside past no constraint lies
// strictly outside its circle) and its apex lies in a cell the search
// reads before it may refuse. The front makes a constrained Delaunay
// triangulation, every stored edge an edge of it: such a triangle is one of
// every constrained Delaunay triangulation, and every point that sees A->B
// under a larger angle is hidden by a constraint that one of its sides
// crosses. A search that takes any candidate with free sides refines it to
// the free one of largest angle, this apex; one whose first rectangle of
// cells has none widens it by a ring of cells at least, and there this
// apex is a candidate. An apex beyond that ring may be missed, and the
// search refuses the edge for now. False where the mesh cannot tell.
bool TTriangle::ConstrainedMeshApex(int32_t A, int32_t B, int32_t Margin, int32_t E,
                                    int32_t& Apex, tri_detail::THalfEdge& Half) {
  if (Margin < 1 || !ConstrainedMeshWanted() || !FMeshOracle.HasConstrained() || !GridReady()) {
    return false;
  }
  const tri_detail::TScanPlace pa = ScanPlaceOf(A);
  const tri_detail::TScanPlace pb = ScanPlaceOf(B);
  if (pa < 0 || pb < 0 || ItemAt(FScan.Id, pa) != A || ItemAt(FScan.Id, pb) != B) return false;
  const tri_detail::THalfEdge h = FMeshOracle.ConstrainedHalf(E, pa, pb);
  if (h < 0 || !FMeshOracle.ConstrainedStrict(h)) return false;
  const int32_t pc = FMeshOracle.ConstrainedApex(h);
  const TPointXY xa = ItemAt(FScan.XY, pa), xb = ItemAt(FScan.XY, pb), xc = ItemAt(FScan.XY, pc);
  TCellOf cellA, cellB, cellC;
  if (!CellOfXY(cellA.Col, cellA.Row, xa.X, xa.Y) || !CellOfXY(cellB.Col, cellB.Row, xb.X, xb.Y) ||
      !CellOfXY(cellC.Col, cellC.Row, xc.X, xc.Y)) {
    return false;
  }
  const tri_detail::TSearchArea area = FirstPassArea(cellA, cellB, Margin + 1);
  if (cellC.Col < area.Col1 || cellC.Col > area.Col2 || cellC.Row < area.Row1 ||
      cellC.Row > area.Row2) {
    return false;
  }
  Apex = ItemAt(FScan.Id, pc);
  Half = h;
  return true;
}

bool TTriangle::TryConstrainedMeshApex(int32_t E, int32_t Margin) {
  const TTriEdge& edge = EdgeAt(E);
  int32_t apex = 0;
  tri_detail::THalfEdge h = tri_detail::kNoHalf;
  if (!ConstrainedMeshApex(edge.FromPoint, edge.ToPoint, Margin, E, apex, h)) return false;
  PrefetchQueue(E);
  // The step reads one cell's point, the apex's: the window gets its
  // messages once, as for one cell searched.
  if (FMessagePump) FMessagePump();
  FRun.StrongStep = false;
  MakeTriangle(E, apex, FMeshOracle.ConstrainedAcrossFirst(h),
               FMeshOracle.ConstrainedAcrossSecond(h), true);
  return true;
}

// The step of an open edge of a Delaunay run whose mesh triangle on the
// left, half-edge H, has other points on its circle: those on the left of
// the edge are the vertices of the mesh's triangles on that circle, which
// lie next to each other (the mesh of all the points has no point strictly
// inside any circle), and the search would take the one ChooseTiedApex
// names. False, nothing changed, where that is not known.
bool TTriangle::TryMeshTiedApex(int32_t E, int32_t H, int32_t Margin) {
  if (H < 0 || !FRun.DelaunayRun || !FMeshOracle.Whole() || !GridReady()) return false;
  const TTriEdge& edge = EdgeAt(E);
  const int32_t a = edge.FromPoint;
  const int32_t b = edge.ToPoint;
  const int32_t right = edge.RightApex;
  if (!IsPoint(right) || !PointUsable(right)) return false;
  if (FEqualHeightMode && PointAt(a).Z == PointAt(b).Z) return false;
  const tri_detail::TScanPlace pa = FMeshOracle.Origin(H);
  const tri_detail::TScanPlace pb = FMeshOracle.EndOf(H);
  if (ItemAt(FScan.Id, pa) != a || ItemAt(FScan.Id, pb) != b) return false;
  const TPointXY xa = ItemAt(FScan.XY, pa), xb = ItemAt(FScan.XY, pb);
  const TPointXY xc = ItemAt(FScan.XY, FMeshOracle.ApexOf(H));
  const TPointXY xr = PointXY(right);
  if (InCircleSign(xb.X, xb.Y, xa.X, xa.Y, xr.X, xr.Y, xc.X, xc.Y) > 0) return false;
  // The triangles on the circle, from H's across every side but A->B.
  constexpr size_t kMaxTriangles = 64;
  std::vector<tri_detail::THalfEdge>& triangles = FTiedTriangles;
  triangles.assign(1, H);
  for (size_t t = 0; t < triangles.size(); ++t) {
    const tri_detail::THalfEdge first = triangles[t];
    for (tri_detail::THalfEdge side :
         {first, tri_detail::TDelaunayMesh::Next(first), tri_detail::TDelaunayMesh::Prev(first)}) {
      if (side == H) continue;
      const tri_detail::THalfEdge across = FMeshOracle.Twin(side);
      if (across < 0) continue;
      const tri_detail::THalfEdge far = tri_detail::TDelaunayMesh::Prev(across);
      bool seen = false;
      for (const tri_detail::THalfEdge k : triangles) seen = seen || k / 3 == across / 3;
      if (seen) continue;
      const TPointXY xd = ItemAt(FScan.XY, FMeshOracle.Origin(far));
      const int sign = InCircleSign(xa.X, xa.Y, xb.X, xb.Y, xc.X, xc.Y, xd.X, xd.Y);
      if (sign > 0) return false;
      if (sign < 0) continue;
      if (triangles.size() >= kMaxTriangles) return false;
      triangles.push_back(across);
    }
  }
  // Their vertices but A and B, each once.
  const tri_detail::TEdgeFrame frame = tri_detail::EdgeFrame(xa.X, xa.Y, xb.X, xb.Y);
  std::vector<tri_detail::TTiedCandidate>& tied = FTiedCandidates;
  tied.clear();
  for (const tri_detail::THalfEdge first : triangles) {
    for (tri_detail::THalfEdge k :
         {first, tri_detail::TDelaunayMesh::Next(first), tri_detail::TDelaunayMesh::Prev(first)}) {
      const tri_detail::TScanPlace place = FMeshOracle.Origin(k);
      if (place == pa || place == pb) continue;
      bool listed = false;
      for (const tri_detail::TTiedCandidate& t : tied) listed = listed || t.Place == place;
      if (listed) continue;
      const TPointXY xy = ItemAt(FScan.XY, place);
      if (Orient2dSign(xa.X, xa.Y, xb.X, xb.Y, xy.X, xy.Y) <= 0) return false;
      tied.push_back(
          {0, place, ItemAt(FScan.Id, place), tri_detail::Criterion(frame, xy.X, xy.Y).Value});
    }
  }
  return StepToTiedApex(E, xa, xb, Margin, H);
}

// The mesh holds exactly the usable points, and a mesh made whole is their
// Delaunay triangulation: none of its triangles has a point strictly inside
// its circle. One that is strict has none on it either, in a slab's mesh as
// well (its circle stays clear of the points outside the slab). A strict
// triangle's circle holds no other point; one that is not has a neighbour on
// its circle, a point of the cocircular polygon it lies in.
bool TTriangle::MeshTriangleDelaunay(int32_t A, int32_t B, int32_t C, bool& Strict) const {
  Strict = false;
  if (FMeshOracle.Empty() || !FScan.Valid) return false;
  const tri_detail::TScanPlace pa = ScanPlaceOf(A), pb = ScanPlaceOf(B), pc = ScanPlaceOf(C);
  for (const auto& [place, point] : {std::pair{pa, A}, std::pair{pb, B}, std::pair{pc, C}}) {
    if (place < 0 || static_cast<size_t>(place) >= FScan.Id.size() ||
        ItemAt(FScan.Id, place) != point) {
      return false;
    }
  }
  const tri_detail::THalfEdge h = FMeshOracle.Find(pa, pb);
  if (h < 0 || FMeshOracle.ApexOf(h) != pc) return false;
  Strict = FMeshOracle.Strict(h);
  return Strict || FMeshOracle.Whole();
}

// A hull edge's outer side holds no point, so the search of any run (of
// margin 1 or more) finds no candidate there and closes the edge with -1;
// the mesh's hull says the same without reading the cells on that side.
bool TTriangle::TryMeshHullClose(int32_t E) {
  if (FMeshOracle.Empty()) return false;
  TTriEdge& edge = EdgeAt(E);
  if (!FMeshOracle.OutsideHull(ScanPlaceOf(edge.FromPoint), ScanPlaceOf(edge.ToPoint))) {
    return false;
  }
  // The window gets its messages once, as for one cell searched.
  if (FMessagePump) FMessagePump();
  FRun.StrongStep = false;
  edge.Done = 1;
  edge.LeftApex = kApexNoCandidate;
  if (edge.RightApex != 0) ForgetHullEdge(edge.FromPoint, edge.ToPoint);
  return true;
}

}  // namespace varnel
