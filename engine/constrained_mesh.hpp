#pragma once
// The constrained Delaunay triangulation of a point set and a set of
// segments between its points, made from the certified Delaunay mesh of the
// points: each segment that is no edge yet is recovered by flipping the
// edges it crosses, then every edge that is no segment is flipped until it
// is locally Delaunay. Exact signs throughout, and the triangles the flips
// touched are checked again at the end (counter-clockwise, neighbours
// consistent, locally Delaunay across every side that is no segment).
//
// It answers which point is the apex of the triangle on the left of an edge
// A -> B and whether that triangle is strict there: every point on the left
// of A -> B that is visible from inside it (through no segment) lies
// strictly outside its circle. Such a point's line of sight leaves the
// triangle through one of its two other sides; across a side that is no
// segment the neighbour's far vertex lies strictly outside, and with all
// the other edges locally Delaunay, the power of the point falls strictly
// at that side and never rises after, so the point lies outside.

#include <cstdint>
#include <vector>

#include "base/containers.hpp"
#include "engine/delaunay_mesh.hpp"

namespace varnel::tri_detail {

class TConstrainedMesh {
 public:
  // The mesh of Xy[0 .. Count - 1] from Delaunay, a mesh of those points
  // made as one (no slabs), with the segments (pairs of indices into Xy)
  // as edges. False, and the mesh empty, where a segment passes through a
  // point, crosses another, or the flips do not settle.
  bool Build(const TPointXY* Xy, int32_t Count, const TDelaunayMesh& Delaunay,
             const std::vector<std::pair<int32_t, int32_t>>& Segments);
  void Clear();
  [[nodiscard]] bool Empty() const { return FHalves.empty(); }

  // The half-edge From -> To, or kNoHalf.
  [[nodiscard]] THalfEdge Find(int32_t From, int32_t To) const;
  [[nodiscard]] int32_t ApexOf(THalfEdge H) const { return ItemAt(FHalves, Prev(H)).Origin; }
  // Whether the triangle on the left of H is strict for the points on the
  // left of H (see above).
  [[nodiscard]] bool Strict(THalfEdge H) const;
  void Prefetch(THalfEdge H) const {
    __builtin_prefetch(&ItemAt(FHalves, H - H % 3));
    __builtin_prefetch(&ItemAt(FSegment, H));
  }
  [[nodiscard]] bool IsSegment(THalfEdge H) const { return ItemAt(FSegment, H) != 0; }
  // Half-edge H runs from Origin(H) to Origin(Next(H)) with its triangle
  // on its left; Twin(H) is kNoHalf on the hull.
  [[nodiscard]] int32_t HalfEdgeCount() const { return static_cast<int32_t>(FHalves.size()); }
  [[nodiscard]] int32_t Origin(THalfEdge H) const { return ItemAt(FHalves, H).Origin; }
  [[nodiscard]] THalfEdge Twin(THalfEdge H) const { return ItemAt(FHalves, H).Twin; }

 private:
  [[nodiscard]] static THalfEdge Next(THalfEdge H) { return TDelaunayMesh::Next(H); }
  [[nodiscard]] static THalfEdge Prev(THalfEdge H) { return TDelaunayMesh::Prev(H); }
  bool Recover(int32_t A, int32_t B);
  [[nodiscard]] bool Convex(THalfEdge H) const;
  void Flip(THalfEdge H);
  bool Legalize();
  [[nodiscard]] bool Certify() const;
  [[nodiscard]] bool OutsideCircle(THalfEdge H, int32_t D, bool Strictly) const;
  void MarkSegment(THalfEdge H);

  const TPointXY* FXy = nullptr;
  // By half-edge, three a triangle: origin and twin side by side, as a
  // step reads both (twin kNoHalf on the hull).
  std::vector<TDelaunayMesh::THalf> FHalves;
  std::vector<uint8_t> FSegment;                    // by half-edge: it lies on a segment
  std::vector<THalfEdge> FVertexHalf;               // by vertex: a half-edge from it
  std::vector<uint8_t> FTouched;                    // by triangle: a flip rewrote it
  std::vector<THalfEdge> FPending;                  // sides to make locally Delaunay
  int64_t FLegalizeFlipsLeft = 0;                   // the flips Legalize may still make
  std::vector<std::pair<int32_t, int32_t>> FQueue;  // a recovery's crossed edges
};

}  // namespace varnel::tri_detail
