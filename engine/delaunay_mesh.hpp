#pragma once
// The Delaunay triangulation of a point set, made by a sweep around a seed
// triangle (each point, in order of distance from the seed's circumcentre,
// joins the hull edges it sees and the new sides are flipped until locally
// Delaunay) or, for large sets and where the sweep gives up, by insertion in
// a space-filling order (each point located by a walk, its triangle split
// and the new sides flipped), with exact signs, which keep every triangle
// counter-clockwise, and certified before anyone reads it: neighbours
// consistent, the hull one convex loop, 2n - 2 - h triangles, and every pair
// of neighbours locally Delaunay by the exact in-circle sign. Those together
// make it the Delaunay triangulation. A triangle whose neighbours all lie
// strictly outside its circle is strict: no other point lies on or inside
// its circle; where points share a circle, which of their triangulations
// comes out is left open, and no triangle of them is strict.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/containers.hpp"
#include "base/huge_page_allocator.hpp"

namespace varnel::tri_detail {

// A half-edge of the mesh, 0 .. HalfEdgeCount() - 1, three a triangle (its
// triangle is H / 3); kNoHalf for none: the hull's far side, none found.
using THalfEdge = int32_t;
inline constexpr THalfEdge kNoHalf = -1;

// The strictness flags hold a bit a triangle in 64-bit words: one word
// covers the triangles of this many half-edges.
inline constexpr int32_t kHalvesPerFlagWord = 3 * 64;

class TDelaunayMesh {
 public:
  TDelaunayMesh();
  // A half-edge's origin and twin side by side: a step reads both for each
  // side of its triangle, which then lie in one or two cache lines instead
  // of two to four.
  struct THalf {
    int32_t Origin;
    int32_t Twin;
  };

  // The vertices are the indices 0 .. Count - 1 of Xy. The sweep starts at
  // First (the point nearest the middle where that is no index), and the
  // triangles lie in memory in the order it makes them, nearest First
  // first; an insertion's lie near their points' place along its curve.
  // False, and the mesh empty, where no certified triangulation came out:
  // fewer than three points, all on one line, a repeated or non-finite
  // point, or a mesh the checks refuse.
  //
  // Slabs > 1 cuts the points across the longer side of their box into that
  // many slabs (64 at most) of about equal counts, each widened by a band of its
  // neighbours' points, and meshes the slabs side by side on up to as many
  // threads. A slab's triangle counts as strict only where its circle also
  // stays clear of every point outside the slab, which makes it strict in
  // the mesh of all the points. A slab that cannot be meshed leaves its
  // room empty; false only where none could. Where slabs would not pay (a
  // strip a few spacings across, or bands holding over a quarter of the
  // points) one mesh is made instead, unless Always.
  bool Build(const TPointXY* Xy, int32_t Count, int32_t First = -1, int32_t Slabs = 1,
             bool Always = false);
  void Clear();
  // The threads a build may run on, this one included: 0 (the default) as
  // many as the machine has, up to one a slab.
  void SetThreads(int32_t Threads) { FThreads = std::max(Threads, 0); }
  // A slab of this many points or more is meshed by insertion in a
  // space-filling order, a smaller one by the sweep (and by insertion where
  // the sweep gives up); the default (or a count below 0) is where
  // insertion starts to pay.
  void SetInsertionFrom(int32_t Points);
  [[nodiscard]] bool Empty() const { return FHalves.empty(); }

  // Half-edge H runs from Origin(H) to Origin(Next(H)) with its triangle,
  // H / 3, on its left; Twin(H) is the opposite half-edge, kNoHalf on the
  // hull. The room a slab left empty holds half-edges of no triangle:
  // Origin -1.
  [[nodiscard]] const THalf& HalfAt(THalfEdge H) const { return ItemAt(FHalves, H); }
  [[nodiscard]] int32_t Origin(THalfEdge H) const { return HalfAt(H).Origin; }
  [[nodiscard]] THalfEdge Twin(THalfEdge H) const { return HalfAt(H).Twin; }
  [[nodiscard]] static THalfEdge Next(THalfEdge H) { return H % 3 == 2 ? H - 2 : H + 1; }
  [[nodiscard]] static THalfEdge Prev(THalfEdge H) { return H % 3 == 0 ? H + 2 : H - 1; }
  [[nodiscard]] bool Strict(THalfEdge H) const {
    const size_t t = static_cast<size_t>(H / 3);
    return (FNotStrict[t / 64] >> (t % 64) & 1u) == 0;
  }
  [[nodiscard]] int32_t HalfEdgeCount() const { return static_cast<int32_t>(FHalves.size()); }
  // The half-edge From -> To in the mesh of From's own slab, or kNoHalf: a
  // walk around From, given up past a thousand steps.
  [[nodiscard]] THalfEdge Find(int32_t From, int32_t To) const;
  // The point after Vertex counter-clockwise along the hull of all the
  // points (points along a side included), or -1 where Vertex is not on its
  // boundary or the hull is not known (a slab left empty).
  [[nodiscard]] int32_t HullNext(int32_t Vertex) const;
  void Prefetch(THalfEdge H) const {
    __builtin_prefetch(&HalfAt(H));
    __builtin_prefetch(&FNotStrict[static_cast<size_t>(H / 3) / 64]);
  }

 private:
  struct TSlab;
  void OrderSlab(const TPointXY* Xy, TSlab& Slab) const;
  static void Renumber(const TPointXY* Points, const std::vector<int32_t>& Order, TSlab& Slab);
  void SweepSlab(TSlab& Slab, int Axis);
  void NameSlab(TSlab& Slab);
  void NameHull(const TPointXY* Xy, std::vector<TSlab>& Slabs);

  // A slab's room starts at a multiple of 64 triangles, so that no two
  // slabs share a word of FNotStrict.
  int32_t FThreads = 0;
  int32_t FInsertFrom;
  TUnsetHugeVector<THalf> FHalves;   // three a triangle, counter-clockwise
  std::vector<uint64_t> FNotStrict;  // a bit a triangle
  TUnsetHugeVector<THalfEdge>
      FVertexHalf;  // by vertex: a half-edge from it in its own slab, or kNoHalf
  std::vector<std::pair<int32_t, int32_t>> FHullNext;  // (vertex, next along the hull), by vertex
};

}  // namespace varnel::tri_detail
