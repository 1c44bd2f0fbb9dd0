#pragma once
// Binary PLY meshes (little-endian): a vertex per point with x, y, z as
// doubles, a face per triangle as a list of three int32 vertex indices,
// counter-clockwise seen from +z. Mesh viewers open them directly.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "api/varnel.hpp"
#include "engine/tri_types.hpp"

namespace varnel::formats {

// Triangles: three 0-based point indices a triangle.
[[nodiscard]] std::string PlyBytes(std::span<const Point> Points,
                                   std::span<const int32_t> Triangles);

// The same for the triangulator's records: the points 1 .. Count in order
// (excluded ones too, so that the numbers stay), faces by point number.
[[nodiscard]] std::string PlyBytes(const TTriPointList& Points, const std::vector<TTriFace>& Faces);

}  // namespace varnel::formats
