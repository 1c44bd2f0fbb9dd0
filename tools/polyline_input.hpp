#pragma once
// Polyline sets for varnel-cli crossings: the block text format and GeoJSON
// (told apart by content), the numbering of polylines without an id, and
// the block text written back.
//
// Block text, one item a line ('#' starts a comment anywhere on a line):
//   P attr id   starts a polyline with its attribute and id (int32; id 0:
//               numbered by the reader)
//   R           starts a new ring of the current polyline (a first ring is
//               implied when vertex lines follow P directly)
//   x y         a vertex of the current ring
//   F x y       a free point, part of no polyline

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/containers.hpp"

namespace varnel {
class TCrossPolyPolygonM;
}

namespace varnel::cli {

struct TInputPolyline {
  int32_t Attr = 0;
  int32_t Id = 0;
  std::vector<TPointXY> Points;  // ring after ring
  std::vector<int32_t> RingSizes;
  size_t Origin = 0;  // its "P" line, or its feature number in GeoJSON
};

struct TPolylineInput {
  std::vector<TInputPolyline> Polylines;
  std::vector<TPointXY> FreePoints;
  bool GeoJson = false;  // read from GeoJSON: Origin is a feature number
};

// Block text. Coordinates must be finite unless AllowNonFinite; errors read
// "NAME:LINE: problem".
[[nodiscard]] bool ParsePolylineBlocks(std::string_view Text, std::string_view Name,
                                       TPolylineInput& Input, std::string& Error,
                                       bool AllowNonFinite = false);

// Block text or GeoJSON (the text's first non-blank character is '{'), then
// NumberPolylines.
[[nodiscard]] bool ParsePolylineText(std::string_view Text, std::string_view Name,
                                     TPolylineInput& Input, std::string& Error);
[[nodiscard]] bool ReadPolylineFile(const std::string& Path, TPolylineInput& Input,
                                    std::string& Error);

// Gives every polyline of id 0 a number apart from every id the input gives
// (the largest given id plus 1, 2, ...; the first free numbers when that
// would pass the int32 range). A non-zero id given twice is an error naming
// both places.
[[nodiscard]] bool NumberPolylines(TPolylineInput& Input, std::string_view Name,
                                   std::string& Error);

// The polygons of Set in block text, in order, with their keys and rings,
// then the free points; reads back to the same doubles.
[[nodiscard]] std::string PolylineBlockText(const TCrossPolyPolygonM& Set,
                                            const std::vector<TPointXY>& FreePoints);

}  // namespace varnel::cli
