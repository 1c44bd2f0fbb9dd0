#pragma once
// Exact validation of a constrained triangulation: the constraint segments
// are edges, nothing crosses them, the triangles tile the convex hull of the
// usable points (or exactly the region inside a boundary), and every edge
// that is not a piece of a constraint is locally Delaunay, which for a
// constrained triangulation means that a point lies inside a triangle's
// circle only where a constraint hides it from the triangle.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/containers.hpp"
#include "engine/triangle.hpp"

namespace varnel::check {

// One constraint segment, as split at the crossings between constraints.
struct TConstraintSegment {
  TPointXY A;
  TPointXY B;
};

struct TConstrainedInput {
  // Point k is Points[k - 1] (usable when its Num is above 0); an edge is
  // live when both ends are above 0; faces name point numbers.
  std::span<const TTriPoint> Points;
  std::span<const TTriEdge> Edges;
  std::span<const TTriFace> Faces;
  std::span<const TConstraintSegment> Constraints;
  // Rings of a boundary, inside by the even-odd rule; none: the triangles
  // must tile the convex hull of the usable points.
  std::span<const TPointXY> BoundaryPoints;
  std::span<const int32_t> BoundaryRings;
  // The boundary's rings were loaded as constraints too, so the kept
  // triangles must tile the region exactly. Otherwise only each kept
  // triangle is checked to lie inside.
  bool BoundaryIsConstrained = true;
  // The equal-height rule chose apexes: a triangle with two corners at one
  // height and the third at another may depart from the circle rule.
  bool EqualHeightMode = false;
};

struct TConstrainedReport {
  int64_t UsablePoints = 0;
  int64_t Triangles = 0;
  int64_t ConstraintSegments = 0;
  // A constraint segment's end where no usable point lies.
  int64_t MissingConstraintVertices = 0;
  // Pieces of constraints (between consecutive usable points on a segment)
  // that are no live edge.
  int64_t MissingConstraintEdges = 0;
  // Live edges that cross a constraint, overlap it beyond its own pieces or
  // pass through a constraint's end.
  int64_t ConstraintCrossings = 0;
  int64_t EdgeCrossings = 0;   // pairs of live edges that cross properly
  int64_t EdgeContacts = 0;    // pairs of live edges meeting other than at a shared end
  int64_t IsolatedPoints = 0;  // usable points (inside the region) that end no live edge
  int64_t EnclosedPoints = 0;  // usable points strictly inside a triangle
  int64_t PointsOnEdges = 0;   // usable points strictly inside a live edge
  int64_t Overlaps = 0;
  int64_t InvertedTriangles = 0;
  int64_t MissingSides = 0;   // triangle sides that are no live edge
  int64_t DanglingEdges = 0;  // live edges that are no triangle's side (when there are triangles)
  int64_t TrianglesOutside = 0;  // a triangle whose centroid is not inside the boundary
  int64_t AreaMismatch = 0;      // 1: the triangles' exact area is not the region's
  // Edges, not pieces of constraints, whose two triangles fail the circle
  // test (the rule's own departures left out when the mode is on).
  int64_t CircleViolations = 0;
  int64_t EqualHeightDepartures = 0;  // circle failures the equal-height rule explains
  int64_t FlatTriangles = 0;          // all three corners at one height (not a fault)
  int64_t Inexact = 0;                // 1: some arithmetic left the range where it is exact
  int64_t BadRecords = 0;

  [[nodiscard]] bool Ok() const;
  // Name/value pairs in a fixed order, for printing as "key: value".
  [[nodiscard]] std::vector<std::pair<std::string, int64_t>> Counts() const;
};

[[nodiscard]] TConstrainedReport CheckConstrained(const TConstrainedInput& In);

}  // namespace varnel::check
