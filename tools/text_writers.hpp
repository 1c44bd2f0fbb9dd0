#pragma once
// Text output formats of varnel-cli. Numbers are written with the shortest
// text that reads back to the same double.

#include <string>
#include <vector>

#include "base/containers.hpp"
#include "engine/tri_types.hpp"

namespace varnel::cli {

// "from to" per live edge record, 1-based point numbers; dropped records
// (an end 0) are left out.
[[nodiscard]] std::string EdgeListText(const TTriEdgeList& Edges);

// Wavefront OBJ: "v x y z" for every stored point in number order (excluded
// ones too, so face indices are point numbers), then "f a b c" per triangle
// in the order given (the engine's faces are counter-clockwise).
[[nodiscard]] std::string ObjText(const TTriPointList& Points, const std::vector<TTriFace>& Faces);

// The outline list as it is held: one point number per line, the first
// entry repeated at the end.
[[nodiscard]] std::string OutlineListText(const TIntCont& Outline);

// A GeoJSON FeatureCollection with one Feature. Its geometry is a Polygon
// whose single ring is the outline, closed, turned counter-clockwise (y up)
// when the outline runs the other way. An outline with fewer than three
// distinct vertices has no area: a single vertex gives a Point, two give a
// LineString.
[[nodiscard]] std::string GeoJsonText(const TDoubleDoubleCont& Points, const TIntCont& Outline);

}  // namespace varnel::cli
