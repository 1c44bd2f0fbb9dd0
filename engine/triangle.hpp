#pragma once
// TTriangle: the triangulator. It owns the point cloud, the edges made from it
// and every working structure of a run. Its operations live in several files
// by concern: triangle.cpp (object, parameters, point store), cell_grid.cpp,
// edge_store.cpp, front.cpp and driver.cpp.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/containers.hpp"
#include "base/geometry.hpp"
#include "base/keyed_maps.hpp"
#include "engine/progress.hpp"
#include "engine/tri_types.hpp"

namespace varnel {

class TTriangle {
 public:
  // Called where a run lets its client process pending messages; none set:
  // nothing is called.
  using TMessagePump = std::function<void()>;

  TTriangle();
  ~TTriangle();
  TTriangle(const TTriangle&) = delete;
  TTriangle& operator=(const TTriangle&) = delete;

  // --- parameters and point store ---
  bool SetParams(int32_t PointsPerCell, int32_t CellMargin, bool EqualHeightMode,
                 bool ClipToBoundary, bool ResolveCrossings);
  bool GetParams(int32_t& PointsPerCell, int32_t& CellMargin, bool& EqualHeightMode,
                 bool& ClipToBoundary, bool& ResolveCrossings) const;
  void ClearPoints();
  void ClearEdges();
  bool AddPoint(double X, double Y, double Z);
  [[nodiscard]] const TTriPointList& GetPoints() const { return FPoints; }
  void GetEdges(TTriEdgeList& Snapshot) const;
  // The triangles of the edge store: every live edge with an apex on its
  // left, plus the seed edge's right triangle when it was made.
  void GetTriangles(std::vector<TTriFace>& Faces) const;

  // --- driver ---
  // Triangulates the stored points; false when it did not start or was
  // stopped through Progress (which may be null).
  bool Triangulate(int32_t& CrossingCount, IProgress* Progress);
  void SetMessagePump(TMessagePump Pump) { FMessagePump = std::move(Pump); }

 private:
  TMessagePump FMessagePump;

  int32_t FPointsPerCell = 20;
  int32_t FCellMargin = 1;
  bool FEqualHeightMode = false;
  bool FClipToBoundary = true;
  bool FResolveCrossings = true;

  TTriPointList FPoints;
  // The rest of the state is declared by the engine files.
};

}  // namespace varnel
