/*
 * Converts polygons between three forms: the parsed polyline input, the polygon set under test and
 * the plain ring lists of the oracle. A typical path is ToOracle on the input, Load into the set,
 * then ToOracle on the set, so both sides can be compared as the same type.
 */
#pragma once
// Shared by the crossing tests: loading a polyline set into the polygon set
// and reading it back for the oracle.

#include <string>
#include <vector>

#include "base/polygon_set.hpp"
#include "tests/base/crossing_oracle.hpp"
#include "tools/polyline_input.hpp"

namespace varnel::testing {

inline std::vector<oracle::TPolygonInput> ToOracle(const cli::TPolylineInput& Input) {
  std::vector<oracle::TPolygonInput> out;
  for (const cli::TInputPolyline& p : Input.Polylines) {
    oracle::TPolygonInput q;
    q.Attr = p.Attr;
    q.Id = p.Id;
    size_t at = 0;
    // Points holds the rings back to back, so sizes 4 and 3 take [0, 4) and [4, 7). The sizes must
    // not sum past the number of points.
    for (const int32_t n : p.RingSizes) {
      q.Rings.emplace_back(
          p.Points.begin() + static_cast<std::ptrdiff_t>(at),
          p.Points.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(n)));
      at += static_cast<size_t>(n);
    }
    out.push_back(std::move(q));
  }
  return out;
}

inline std::vector<oracle::TPolygonInput> ToOracle(const TCrossPolyPolygonM& Set) {
  std::vector<oracle::TPolygonInput> out;
  const cArrPolyMetric& polygons = Set.GetPolygons();
  for (int32_t i = 1; i <= polygons.Count(); ++i) {
    const TPolyMetric* p = polygons.Get(i);
    oracle::TPolygonInput q;
    q.Attr = Set.PolygonKey(i).I1;
    q.Id = Set.PolygonKey(i).I2;
    // Polygons, rings and vertices count from 1 here. The vertex number runs on across rings, so
    // it must not restart per ring.
    int32_t v = 1;
    for (int32_t r = 1; r <= p->RingCount(); ++r) {
      q.Rings.emplace_back();
      for (int32_t k = 0; k < p->RingSize(r); ++k, ++v) {
        TPointXY point;
        p->GetVertex(v, point);
        q.Rings.back().push_back(point);
      }
    }
    out.push_back(std::move(q));
  }
  return out;
}

// False when the set refuses a polygon.
inline bool Load(const std::vector<oracle::TPolygonInput>& Polygons, TCrossPolyPolygonM& Set) {
  Set.Clear();
  for (const oracle::TPolygonInput& p : Polygons) {
    std::vector<TPointXY> points;
    std::vector<int32_t> sizes;
    for (const auto& ring : p.Rings) {
      points.insert(points.end(), ring.begin(), ring.end());
      sizes.push_back(static_cast<int32_t>(ring.size()));
    }
    // Stops at the first refusal without undoing the polygons already added.
    if (!Set.AddPolygon(points, sizes, p.Attr, p.Id)) return false;
  }
  return true;
}

}  // namespace varnel::testing
