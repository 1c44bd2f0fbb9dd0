#pragma once
// TSpatInd: a uniform grid over a point set; each point carries two ids.
// (Declarations of the operations clients use; the index's own file holds
// the rest.)

#include <cstdint>

#include "base/containers.hpp"
#include "base/keyed_maps.hpp"

namespace varnel {

class TSpatInd {
 public:
  TSpatInd();
  ~TSpatInd();
  TSpatInd(const TSpatInd&) = delete;
  TSpatInd& operator=(const TSpatInd&) = delete;

  void Clear();
  bool AddPoint(const TPointXY& P, int32_t Id1, int32_t Id2);
  // Sizes the grid for PerCell points per cell; GridOnly drops the
  // coordinates afterwards and keeps only the ids in the cells.
  bool Build(int32_t PerCell, bool GridOnly);
  // Ids of the points in the cell box of the two points, made square and
  // widened by Ring cells.
  bool QueryRing(double X1, double Y1, double X2, double Y2, int32_t Ring, TIntCont& List1,
                 TIntCont& List2);
};

}  // namespace varnel
