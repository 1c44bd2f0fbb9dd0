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

// The mesh over the places of the scan arrays, and for the records not
// stepped yet the half-edge whose triangle lies on the record's left: a ring
// by record number, which holds little more than the queue between the
// cursor and the last record.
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
  [[nodiscard]] THalfEdge HalfOf(int32_t E) const {
    if (FEdgeHalves.empty() || E < 1) return kNoHalf;
    const TEdgeHalf& slot = FEdgeHalves[static_cast<size_t>(E) & (FEdgeHalves.size() - 1)];
    return slot.Edge == E ? slot.Half : kNoHalf;
  }
  [[nodiscard]] THalfEdge HalfOf(int32_t E, int32_t From, int32_t To) const;
  // Leaves Half for record E; records below Cursor are never read again.
  void Remember(int32_t E, THalfEdge Half, int32_t Cursor);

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
  // The apex place of the constrained mesh's triangle on the left of From
  // -> To where that triangle is strict (see TConstrainedMesh), else -1.
  [[nodiscard]] int32_t StrictConstrainedApex(int32_t From, int32_t To) const {
    const THalfEdge h = FConstrained.Find(From, To);
    return h >= 0 && FConstrained.Strict(h) ? FConstrained.ApexOf(h) : -1;
  }
  [[nodiscard]] bool HasConstrained() const { return !FConstrained.Empty(); }

 private:
  struct TEdgeHalf {
    int32_t Edge = 0;
    THalfEdge Half = kNoHalf;
  };
  TDelaunayMesh FMesh;
  TConstrainedMesh FConstrained;
  bool FWhole = false;
  std::vector<TEdgeHalf> FEdgeHalves;  // 0 or a power of two entries
};

}  // namespace varnel::tri_detail
