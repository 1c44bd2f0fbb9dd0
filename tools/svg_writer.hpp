#pragma once
// SVG pictures drawn like the demo window's plot view: white background,
// blue edges (red and wider for constraint edges), red point squares,
// larger black squares for excluded points, the outline as a blue closed
// polyline with black vertex marks. World y grows downwards, as in the window.

#include <cstdint>
#include <string>

#include "base/containers.hpp"
#include "engine/tri_types.hpp"

namespace varnel::cli {

// The window's paint box at its design size.
inline constexpr int32_t kSvgWidth = 862;
inline constexpr int32_t kSvgHeight = 521;
inline constexpr int32_t kSvgMargin = 5;

// Fits the points' bounding box into Width x Height less the margins with one
// scale, the larger of the two axes' world units per pixel.
class TPlotView {
 public:
  TPlotView(const TTriPointList& Points, int32_t Width, int32_t Height);
  void Map(double X, double Y, int32_t& Px, int32_t& Py) const;
  [[nodiscard]] double Scale() const { return FScale; }

 private:
  double FMinX = 0;
  double FMinY = 0;
  double FScale = 1;
  bool FHalved = false;  // extent beyond the double range: work on halves
};

struct TPicture {
  const TTriPointList* Points = nullptr;             // drawn as squares; required
  const TTriEdgeList* Edges = nullptr;               // may be null
  const TDoubleDoubleCont* OutlinePoints = nullptr;  // with Outline
  const TIntCont* Outline = nullptr;                 // point numbers, first one repeated last
};

[[nodiscard]] std::string SvgText(const TPicture& Picture, int32_t Width = kSvgWidth,
                                  int32_t Height = kSvgHeight);

}  // namespace varnel::cli
