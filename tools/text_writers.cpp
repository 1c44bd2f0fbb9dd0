/*
 * Writes triangulation results as text: edge pairs, an OBJ mesh, outline numbers and GeoJSON. Each
 * function builds and returns its own string, and they share no state. Point numbers go out as
 * stored, counted from 1. Only GeoJsonText reshapes its input: it drops repeated vertices, settles
 * the direction of the ring and picks the geometry by how many vertices remain.
 */
#include "tools/text_writers.hpp"

#include <algorithm>

#include "tools/number_format.hpp"

namespace varnel::cli {

std::string EdgeListText(const TTriEdgeList& Edges) {
  std::string out;
  if (Edges.Items == nullptr) return out;
  for (int32_t i = 1; i <= Edges.Count; ++i) {
    const TTriEdge& e = Edges.Items[i];
    // An edge with an unset end is skipped, so the text can have fewer lines than Edges.Count.
    if (e.FromPoint == kNoPoint || e.ToPoint == kNoPoint) continue;
    out += std::to_string(e.FromPoint);
    out += ' ';
    out += std::to_string(e.ToPoint);
    out += '\n';
  }
  return out;
}

std::string ObjText(const TTriPointList& Points, const std::vector<TTriFace>& Faces) {
  std::string out = "# varnel-cli: " + std::to_string(Points.Count) + " vertices, " +
                    std::to_string(Faces.size()) + " triangles\n";
  // OBJ numbers vertices from 1 in file order, which matches this list, so faces need no shift.
  // Leaving a point out here would make later face numbers refer to the wrong vertices.
  for (int32_t i = 1; i <= Points.Count; ++i) {
    const TTriPoint& p = Points.Items[static_cast<size_t>(i)];
    out += "v ";
    AppendNumber(out, p.X);
    out += ' ';
    AppendNumber(out, p.Y);
    out += ' ';
    AppendNumber(out, p.Z);
    out += '\n';
  }
  for (const TTriFace& f : Faces) {
    out +=
        "f " + std::to_string(f.A) + ' ' + std::to_string(f.B) + ' ' + std::to_string(f.C) + '\n';
  }
  return out;
}

std::string OutlineListText(const TIntCont& Outline) {
  std::string out;
  for (int32_t k = 1; k <= Outline.Count(); ++k) {
    out += std::to_string(Outline.Get(k));
    out += '\n';
  }
  return out;
}

namespace {

void AppendPosition(std::string& Out, const TPointXY& P) {
  Out += '[';
  AppendNumber(Out, P.X);
  Out += ", ";
  AppendNumber(Out, P.Y);
  Out += ']';
}

// Exact comparison without a tolerance: points that differ in the last bit remain separate
// vertices.
bool SamePlace(const TPointXY& A, const TPointXY& B) { return A.X == B.X && A.Y == B.Y; }

}  // namespace

std::string GeoJsonText(const TDoubleDoubleCont& Points, const TIntCont& Outline) {
  std::vector<TPointXY> ring;
  ring.reserve(static_cast<size_t>(Outline.Count()) + 1);
  for (int32_t k = 1; k <= Outline.Count(); ++k) {
    TPointXY p;
    Points.Get(Outline.Get(k), p);
    // Consecutive repeats add nothing to a ring.
    if (!ring.empty() && SamePlace(ring.back(), p)) continue;
    ring.push_back(p);
  }
  // Takes off the closing repeat so that the size counts corners: A B C A leaves 3 and becomes a
  // polygon, A B A leaves 2 and becomes a line.
  if (ring.size() > 1 && SamePlace(ring.front(), ring.back())) ring.pop_back();

  std::string geometry;
  if (ring.size() >= 3) {
    // Shoelace sum relative to the first vertex, which keeps it exact for
    // translated clouds as far as doubles allow.
    double twiceArea = 0;
    for (size_t i = 1; i + 1 < ring.size(); ++i) {
      const double ax = ring[i].X - ring[0].X, ay = ring[i].Y - ring[0].Y;
      const double bx = ring[i + 1].X - ring[0].X, by = ring[i + 1].Y - ring[0].Y;
      twiceArea += ax * by - bx * ay;
    }
    // GeoJSON wants outer rings counterclockwise. For (0,0), (0,1), (1,0) the sum is 0 * 0 - 1 * 1
    // = -1, so the order becomes (0,0), (1,0), (0,1); the first vertex keeps its place.
    if (twiceArea < 0) std::reverse(ring.begin() + 1, ring.end());
    // A GeoJSON ring has to end with its first position, so the repeat comes back after the
    // reversal.
    ring.push_back(ring.front());
    geometry = "{\"type\": \"Polygon\", \"coordinates\": [[";
    for (size_t i = 0; i < ring.size(); ++i) {
      if (i > 0) geometry += ", ";
      AppendPosition(geometry, ring[i]);
    }
    geometry += "]]}";
  } else if (ring.size() == 2) {
    geometry = "{\"type\": \"LineString\", \"coordinates\": [";
    AppendPosition(geometry, ring[0]);
    geometry += ", ";
    AppendPosition(geometry, ring[1]);
    geometry += "]}";
  } else if (ring.size() == 1) {
    geometry = "{\"type\": \"Point\", \"coordinates\": ";
    AppendPosition(geometry, ring[0]);
    geometry += "}";
  } else {
    // GeoJSON allows a feature without a geometry, so an empty outline still gives a valid
    // document.
    geometry = "null";
  }
  std::string out = "{\"type\": \"FeatureCollection\", \"features\": [\n";
  // Both counts come from the input, so outline_entries includes the repeats dropped above.
  out += "{\"type\": \"Feature\", \"properties\": {\"points\": " + std::to_string(Points.Count()) +
         ", \"outline_entries\": " + std::to_string(Outline.Count()) + "},\n \"geometry\": ";
  out += geometry;
  out += "}\n]}\n";
  return out;
}

}  // namespace varnel::cli
