#pragma once
// The cells a segment's near edges come from: its end cells' rectangle, or
// on a certifiable grid for a long slanted segment only the columns it
// reaches in each row, one more on either side (its band). An edge that
// meets the segment is listed in a cell at the meeting point, so an edge
// listed by the same walk is found by it.

#include "engine/triangle.hpp"

namespace varnel {

template <class TVisit>
bool TTriangle::VisitSegmentCells(double X1, double Y1, double X2, double Y2, bool& Band,
                                  TVisit&& Visit) const {
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  EndCellRange(X1, Y1, X2, Y2, c1, r1, c2, r2);
  const double dx = X2 - X1;
  const double dy = Y2 - Y1;
  Band = FGridCertifiable && c2 - c1 > 2 && r2 - r1 > 2 && dy != 0;
  if (FGridCols < 1) return true;
  for (int32_t r = r1; r <= r2; ++r) {
    int32_t cLo = c1, cHi = c2;
    if (Band) {
      const double ylo = std::max((r - 1) * FCellHeight + FMinY, std::min(Y1, Y2));
      const double yhi = std::min(r * FCellHeight + FMinY, std::max(Y1, Y2));
      if (ylo <= yhi) {
        const double xp = X1 + (ylo - Y1) / dy * dx;
        const double xq = X1 + (yhi - Y1) / dy * dx;
        cLo = std::max(c1, CellIndex((std::min(xp, xq) - FMinX) / FCellWidth, FGridCols) - 1);
        cHi = std::min(c2, CellIndex((std::max(xp, xq) - FMinX) / FCellWidth, FGridCols) + 1);
      }
    }
    for (int32_t c = cLo; c <= cHi; ++c) {
      if (!Visit(CellNumber(c, r))) return false;
    }
  }
  return true;
}

}  // namespace varnel
