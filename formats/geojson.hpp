#pragma once
// A small JSON reader and the features of a GeoJSON text: geometries
// (Point, MultiPoint, LineString, MultiLineString, Polygon, MultiPolygon)
// given alone, as a Feature or in a FeatureCollection, with their
// coordinates (z kept when given) and properties.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/containers.hpp"

namespace varnel::formats {

struct TJsonValue {
  enum class TKind { Null, Bool, Number, String, Array, Object };
  TKind Kind = TKind::Null;
  bool Bool = false;
  double Number = 0;
  std::string String;
  std::vector<TJsonValue> Array;
  // An object's members in text order: names and values side by side.
  std::vector<std::string> Names;
  std::vector<TJsonValue> Values;

  // The member named Key of an object (the last one when repeated), or null.
  [[nodiscard]] const TJsonValue* Find(std::string_view Key) const;
};

// Strict JSON (RFC 8259). Errors name the line and column. Nesting deeper
// than 200 levels is refused.
[[nodiscard]] bool ParseJson(std::string_view Text, TJsonValue& Value, std::string& Error);

struct TGeoFeature {
  size_t Number = 0;  // 1-based, in text order
  std::string Type;   // the geometry type
  // Point: one part of one line of one vertex; MultiPoint: one part, one
  // line per point; LineString: one part of one line; MultiLineString: one
  // part, its lines; Polygon: one part, its rings; MultiPolygon: one part
  // per polygon. V1 = x, V2 = y, V3 = z (0 when not given).
  std::vector<std::vector<std::vector<T3Double>>> Parts;
  bool HasZ = false;      // some position gave a third number
  TJsonValue Properties;  // an object, or null

  // Reads property Name as an int32 into Value; an absent or null property
  // leaves Value unchanged. False with Problem when it is not a whole number
  // in the int32 range.
  bool IntegerProperty(std::string_view Name, int32_t& Value, std::string& Problem) const;
  // As IntegerProperty for any finite number.
  bool NumberProperty(std::string_view Name, double& Value, std::string& Problem) const;
};

// The features of a GeoJSON text. Errors name the feature ("feature 3:
// ...") or the JSON position. Coordinates must be finite numbers; a
// position holds 2 or more numbers (beyond the third they are ignored).
[[nodiscard]] bool ParseGeoJsonFeatures(std::string_view Text, std::vector<TGeoFeature>& Features,
                                        std::string& Error);

}  // namespace varnel::formats
