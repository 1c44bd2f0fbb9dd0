#pragma once
// The mesh oracle: a certified Delaunay mesh of the run's points that the
// front asks for an apex before it searches.
//
// The mesh is not the output. The product of a run is the edge records the
// front makes, in the front's order, with the front's outcomes (refused and
// reversed edges, the seed's right side, the boundary pass); the mesh only
// answers "which point is the apex here" for a step where its answer is
// provably the one the search would reach: a strict triangle of a run whose
// triangles are all Delaunay so far. Everywhere else the front searches, and
// the records come out the same either way.

#include <cstdint>
#include <vector>

#include "base/containers.hpp"
#include "engine/constrained_mesh.hpp"
#include "engine/delaunay_mesh.hpp"

namespace varnel::tri_detail {

// For the records not stepped yet, the half-edge of a mesh whose triangle
// lies on the record's left: a ring by record number, which holds little
// more than the queue between the cursor and the last record.
class THalfRing {
 public:
  void Start() { FSlots.assign(size_t{1} << 12, TSlot{}); }
  void Clear() { std::vector<TSlot>().swap(FSlots); }
  [[nodiscard]] THalfEdge HalfOf(int32_t E) const {
    if (FSlots.empty() || E < 1) return kNoHalf;
    const TSlot& slot = FSlots[static_cast<size_t>(E) & (FSlots.size() - 1)];
    return slot.Edge == E ? slot.Half : kNoHalf;
  }
  // Leaves Half for record E; records below Cursor are never read again.
  void Remember(int32_t E, THalfEdge Half, int32_t Cursor);

 private:
  struct TSlot {
    int32_t Edge = 0;
    THalfEdge Half = kNoHalf;
  };
  std::vector<TSlot> FSlots;  // 0 or a power of two entries
};

// The mesh over the places of the scan arrays, and the ring of its
// half-edges by record; the same for the constrained mesh where one was made.
class TMeshOracle {
 public:
  // The mesh of Xy[0 .. Count - 1] swept from place First (see
  // TDelaunayMesh::Build); false, the oracle empty, where none came out.
  bool Build(const TPointXY* Xy, int32_t Count, int32_t First, int32_t Slabs, bool Always);
  void Clear();
  void SetThreads(int32_t Threads) { FMesh.SetThreads(Threads); }
  void SetInsertionFrom(int32_t Points) { FMesh.SetInsertionFrom(Points); }
  [[nodiscard]] bool Empty() const { return FMesh.Empty(); }
  // Made as one mesh of all the points (no slabs asked for), so that every
  // triangle, strict or not, has no point strictly inside its circle.
  [[nodiscard]] bool Whole() const { return FWhole && !FMesh.Empty(); }

  // The half-edge left for record E (kNoHalf: none), and the same only where it
  // runs from place From to place To.
  [[nodiscard]] THalfEdge HalfOf(int32_t E) const { return FEdgeHalves.HalfOf(E); }
  [[nodiscard]] THalfEdge HalfOf(int32_t E, int32_t From, int32_t To) const;
  // Leaves Half for record E; records below Cursor are never read again.
  void Remember(int32_t E, THalfEdge Half, int32_t Cursor) {
    if (!FMesh.Empty()) FEdgeHalves.Remember(E, Half, Cursor);
  }

  // Whether half-edge H's triangle is strict (no other point on or inside
  // its circle), and the half-edge From -> To of From's slab, or kNoHalf.
  [[nodiscard]] bool Strict(THalfEdge H) const { return FMesh.Strict(H); }
  [[nodiscard]] THalfEdge Find(int32_t From, int32_t To) const { return FMesh.Find(From, To); }
  // Half-edge H's triangle: its vertices' places, and the half-edges on the
  // far side of its two other sides (the triangles on the left of the new
  // sides From -> Apex and Apex -> To).
  [[nodiscard]] int32_t Origin(THalfEdge H) const { return FMesh.Origin(H); }
  [[nodiscard]] int32_t ApexOf(THalfEdge H) const { return FMesh.Origin(TDelaunayMesh::Prev(H)); }
  [[nodiscard]] int32_t EndOf(THalfEdge H) const { return FMesh.Origin(TDelaunayMesh::Next(H)); }
  [[nodiscard]] THalfEdge Twin(THalfEdge H) const { return FMesh.Twin(H); }
  [[nodiscard]] THalfEdge AcrossFirstSide(THalfEdge H) const {
    return FMesh.Twin(TDelaunayMesh::Prev(H));
  }
  [[nodiscard]] THalfEdge AcrossSecondSide(THalfEdge H) const {
    return FMesh.Twin(TDelaunayMesh::Next(H));
  }
  // Whether no point lies strictly on the left of From -> To: To follows
  // From clockwise along the hull of all the points.
  [[nodiscard]] bool OutsideHull(int32_t From, int32_t To) const {
    return From >= 0 && To >= 0 && FMesh.HullNext(To) == From;
  }
  void Prefetch(THalfEdge H) const { FMesh.Prefetch(H); }

  // The constrained Delaunay mesh of the same points with the segments
  // (pairs of places) as edges, made from the mesh where that is one mesh
  // of all the points; false, none kept, where it could not be made.
  bool BuildConstrained(const TPointXY* Xy, int32_t Count,
                        const std::vector<std::pair<int32_t, int32_t>>& Segments);
  // The constrained mesh's half-edge From -> To, the one left for record E
  // where that is it (E 0: none left), and whether its triangle is strict
  // on its left (see TConstrainedMesh).
  [[nodiscard]] THalfEdge ConstrainedHalf(int32_t E, int32_t From, int32_t To) const {
    THalfEdge h = FConstrainedHalves.HalfOf(E);
    if (h < 0 || FConstrained.Origin(h) != From ||
        FConstrained.Origin(TDelaunayMesh::Next(h)) != To) {
      h = FConstrained.Find(From, To);
    }
    return h;
  }
  [[nodiscard]] bool ConstrainedStrict(THalfEdge H) const { return FConstrained.Strict(H); }
  [[nodiscard]] int32_t ConstrainedApex(THalfEdge H) const { return FConstrained.ApexOf(H); }
  // The half-edges across H's two other sides (kNoHalf on the hull), for the
  // records of the new sides From -> Apex and Apex -> To.
  [[nodiscard]] THalfEdge ConstrainedAcrossFirst(THalfEdge H) const {
    return FConstrained.Twin(TDelaunayMesh::Prev(H));
  }
  [[nodiscard]] THalfEdge ConstrainedAcrossSecond(THalfEdge H) const {
    return FConstrained.Twin(TDelaunayMesh::Next(H));
  }
  [[nodiscard]] THalfEdge ConstrainedHalfOf(int32_t E) const {
    return FConstrainedHalves.HalfOf(E);
  }
  void PrefetchConstrained(THalfEdge H) const { FConstrained.Prefetch(H); }
  void RememberConstrained(int32_t E, THalfEdge Half, int32_t Cursor) {
    if (!FConstrained.Empty()) FConstrainedHalves.Remember(E, Half, Cursor);
  }
  [[nodiscard]] bool HasConstrained() const { return !FConstrained.Empty(); }

 private:
  TDelaunayMesh FMesh;
  TConstrainedMesh FConstrained;
  bool FWhole = false;
  THalfRing FEdgeHalves;
  THalfRing FConstrainedHalves;
};

}  // namespace varnel::tri_detail
