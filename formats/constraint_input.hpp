#pragma once
// Constraint sets: constraint polylines and polygons with a
// height each, free points, boundary rings and run parameters, read from the
// block text format:
//
//   C height     starts a constraint (its vertices all take that height)
//   R            starts a further ring of the current constraint or boundary
//   x y          a vertex of the current ring (last = first: a closed ring)
//   F x y [z]    a free point
//   B            starts a boundary ring (inside by the even-odd rule)
//   @ equal_height on|off,  @ points_per_cell N
//   # ...        a comment; blank lines are skipped

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/containers.hpp"
#include "engine/triangle.hpp"
#include "formats/point_input.hpp"

namespace varnel::formats {

struct TConstraintPolygon {
  std::vector<TPointXY> Points;  // ring after ring
  std::vector<int32_t> RingSizes;
  double Height = 0;
};

struct TConstraintSet {
  std::vector<TConstraintPolygon> Polygons;
  std::vector<TInputPoint> FreePoints;
  std::vector<TPointXY> BoundaryPoints;  // ring after ring, closing vertex not repeated
  std::vector<int32_t> BoundaryRings;
  std::optional<bool> EqualHeight;
  std::optional<int32_t> PointsPerCell;
};

// True when the first line that is neither blank nor a comment starts with
// one of the block keywords (C, R, F, B, @), so that the text is a
// constraint set rather than a plain point file.
[[nodiscard]] bool LooksLikeConstraintText(std::string_view Text);

// The same for the first 64 KiB of a file (false when it cannot be read):
// a device without end is not read to its end.
[[nodiscard]] bool FileLooksLikeConstraintText(const std::string& Path);

// Parses block text; Name is used in messages ("NAME:LINE: problem"). Set
// is filled only on success. A constraint ring needs 2 vertices, a
// boundary ring 3 distinct ones.
[[nodiscard]] bool ParseConstraintText(std::string_view Text, std::string_view Name,
                                       TConstraintSet& Set, std::string& Error);

// The features of a GeoJSON text as a constraint set: (Multi)LineString
// and (Multi)Polygon features become one constraint each, its lines and
// rings as rings, at the height of its "height" or "z" property or else the
// third coordinate all its vertices share; (Multi)Point features become free
// points. Errors name the feature.
[[nodiscard]] bool ParseConstraintGeoJson(std::string_view Text, TConstraintSet& Set,
                                          std::string& Error);

// The rings of the (Multi)Polygon features of a GeoJSON text, or the B
// rings of block text, as a boundary (closing vertex dropped); false when
// there is none.
[[nodiscard]] bool ReadBoundaryFile(const std::string& Path, TConstraintSet& Set,
                                    std::string& Error);

// Reads a file of block text or GeoJSON, told apart by content.
[[nodiscard]] bool ReadConstraintFile(const std::string& Path, TConstraintSet& Set,
                                      std::string& Error);

// Reads either kind of input, told apart by content: block text or GeoJSON
// is a constraint set (IsConstraintSet true); anything else is a point file
// (text or LAS) whose points come back as the free points of an otherwise
// empty set. A constraint set with no point and no constraint is refused
// with the file's name.
[[nodiscard]] bool ReadPointsOrConstraints(const std::string& Path, TConstraintSet& Set,
                                           bool& IsConstraintSet, std::string& Error);

// Hands a set to a triangulator: free points, constraint polygons (each
// ring with the polygon's height) and the boundary; with BoundaryAsConstraints
// the boundary's rings are also loaded as closed constraint rings at height
// 0, so that the model follows the boundary exactly. False, with Error
// naming the polygon, when the triangulator refuses one.
[[nodiscard]] bool LoadConstraintSet(const TConstraintSet& Set, bool BoundaryAsConstraints,
                                     TTriangle& Triangle, std::string& Error);

// The constraint segments of a set as loaded: consecutive vertices of each
// ring (and of each boundary ring, closed, when those are loaded too).
[[nodiscard]] std::vector<std::pair<TPointXY, TPointXY>> ConstraintSegments(
    const TConstraintSet& Set, bool BoundaryAsConstraints);

}  // namespace varnel::formats
