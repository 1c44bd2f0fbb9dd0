#pragma once
// Independent validation of a finished triangulation with exact predicates.
// (Interface; the checker's own file holds the implementation.)

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/triangle.hpp"

namespace varnel::check {

struct TCheckReport {
  int64_t UsablePoints = 0;       // points with Num > 0
  int64_t HullPoints = 0;         // on the convex hull, collinear ones included
  int64_t Triangles = 0;          // GetTriangles count
  int64_t ExpectedTriangles = 0;  // 2n - 2 - h (0 when all usable points are collinear)
  int64_t Crossings = 0;          // pairs of live edges that cross properly
  int64_t IsolatedPoints = 0;     // usable points that end no live edge
  int64_t Overlaps = 0;           // pairs of triangles whose interiors overlap
  int64_t EnclosedPoints = 0;     // usable points strictly inside a triangle
  int64_t InvertedTriangles = 0;  // triangles that are not counter-clockwise
  int64_t EmptyCircleViolations = 0;  // strictly inside a triangle's circumcircle

  [[nodiscard]] bool Ok() const;
  // Name/value pairs in a fixed order, for printing as "key: value".
  [[nodiscard]] std::vector<std::pair<std::string, int64_t>> Counts() const;
};

[[nodiscard]] TCheckReport CheckTriangulation(const TTriangle& Triangle);

}  // namespace varnel::check
