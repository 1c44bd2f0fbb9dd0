#pragma once
// The Delaunay triangulation of a point set, made by a sweep around a seed
// triangle (each point, in order of distance from the seed's circumcentre,
// joins the hull edges it sees and the new sides are flipped until locally
// Delaunay) with exact signs, which keep every triangle counter-clockwise,
// and certified before anyone reads it: neighbours consistent, the hull one
// convex loop, 2n - 2 - h triangles, and every pair of neighbours locally
// Delaunay by the exact in-circle sign. Those together make it the Delaunay
// triangulation. A triangle whose neighbours all lie strictly outside its
// circle is strict: no other point lies on or inside its circle.

#include <cstdint>
#include <vector>

#include "base/containers.hpp"
#include "base/huge_page_allocator.hpp"

namespace varnel::tri_detail {

class TDelaunayMesh {
 public:
  // The vertices are the indices 0 .. Count - 1 of Xy. The sweep starts at
  // First (the point nearest the middle where that is no index), and the
  // triangles lie in memory in the order it makes them, nearest First
  // first. False, and the mesh empty, where no certified triangulation came
  // out: fewer than three points, all on one line, a repeated or non-finite
  // point, or a sweep the checks refuse.
  bool Build(const TPointXY* Xy, int32_t Count, int32_t First = -1);
  void Clear();
  [[nodiscard]] bool Empty() const { return FTriangles.empty(); }

  // Half-edge H runs from Origin(H) to Origin(Next(H)) with its triangle,
  // H / 3, on its left; Twin(H) is the opposite half-edge, -1 on the hull.
  [[nodiscard]] int32_t Origin(int32_t H) const { return FTriangles[static_cast<size_t>(H)]; }
  [[nodiscard]] int32_t Twin(int32_t H) const { return FTwins[static_cast<size_t>(H)]; }
  [[nodiscard]] static int32_t Next(int32_t H) { return H % 3 == 2 ? H - 2 : H + 1; }
  [[nodiscard]] static int32_t Prev(int32_t H) { return H % 3 == 0 ? H + 2 : H - 1; }
  [[nodiscard]] bool Strict(int32_t H) const {
    const size_t t = static_cast<size_t>(H / 3);
    return (FNotStrict[t / 64] >> (t % 64) & 1u) == 0;
  }
  [[nodiscard]] int32_t HalfEdgeCount() const { return static_cast<int32_t>(FTriangles.size()); }
  // The half-edge From -> To, or -1; reads every half-edge.
  [[nodiscard]] int32_t Find(int32_t From, int32_t To) const;
  void Prefetch(int32_t H) const {
    __builtin_prefetch(&FTriangles[static_cast<size_t>(H)]);
    __builtin_prefetch(&FTwins[static_cast<size_t>(H)]);
    __builtin_prefetch(&FNotStrict[static_cast<size_t>(H / 3) / 64]);
  }

 private:
  static bool SweepOrder(const TPointXY* Xy, int32_t Count, int32_t First,
                         std::vector<int32_t>& Order, double& CentreX, double& CentreY);
  bool Sweep(const TPointXY* Xy, int32_t Count, double CentreX, double CentreY);
  bool Certify(const TPointXY* Xy, int32_t Count);
  int32_t AddTriangle(int32_t I0, int32_t I1, int32_t I2, int32_t T0, int32_t T1, int32_t T2);
  void Link(int32_t H, int32_t Twin);
  void Legalize(const TPointXY* Xy, int32_t H);

  THugeVector<int32_t> FTriangles;  // three vertices a triangle, counter-clockwise
  THugeVector<int32_t> FTwins;
  std::vector<uint64_t> FNotStrict;  // a bit a triangle
  // The sweep's hull: a vertex's neighbours along it (Next[v] == v once v
  // left it) and the half-edge from v to Next[v].
  std::vector<int32_t> FHullNext, FHullPrev, FHullEdge;
  int32_t FHullStart = -1;
  std::vector<int32_t> FStack;
  int64_t FWork = 0;  // flips and hull steps of this sweep
};

}  // namespace varnel::tri_detail
