#pragma once
// Independent validation of a finished triangulation with exact predicates.
// Ok() holds when every fault count is 0 and the triangle count is the one a
// triangulation of the convex hull of the usable points must have.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/triangle.hpp"

namespace varnel::check {

struct TCheckReport {
  int64_t UsablePoints = 0;           // points with Num > 0
  int64_t HullPoints = 0;             // on the convex hull, collinear ones included
  int64_t Triangles = 0;              // GetTriangles count
  int64_t ExpectedTriangles = 0;      // 2n - 2 - h (0 when all usable points are collinear)
  int64_t Crossings = 0;              // pairs of live edges that cross properly
  int64_t IsolatedPoints = 0;         // usable points that end no live edge
  int64_t Overlaps = 0;               // pairs of triangles whose interiors overlap
  int64_t EnclosedPoints = 0;         // usable points strictly inside a triangle
  int64_t InvertedTriangles = 0;      // triangles that are not counter-clockwise
  int64_t EmptyCircleViolations = 0;  // strictly inside a triangle's circumcircle
  int64_t EdgeContacts = 0;           // pairs of live edges meeting other than at a shared end
  // Records that cannot be checked: a live edge or a triangle naming a point
  // out of range or excluded, an edge of zero length, a triangle repeating a
  // point, a usable point with a non-finite coordinate. They are skipped.
  int64_t BadRecords = 0;
  // 1 when the usable points are all collinear (or fewer than 3 distinct):
  // there is no triangle to make, and points without an edge are accepted.
  int64_t AllCollinear = 0;

  [[nodiscard]] bool Ok() const;
  // Name/value pairs in a fixed order, for printing as "key: value".
  [[nodiscard]] std::vector<std::pair<std::string, int64_t>> Counts() const;
};

[[nodiscard]] TCheckReport CheckTriangulation(const TTriangle& Triangle);

// The same check over plain records: point k is Points[k - 1] (usable when
// its Num is above 0), an edge is live when both ends are above 0, faces name
// point numbers.
[[nodiscard]] TCheckReport CheckTriangulation(std::span<const TTriPoint> Points,
                                              std::span<const TTriEdge> Edges,
                                              std::span<const TTriFace> Faces);

}  // namespace varnel::check
