/*
 * Reads constraint sets from block text or GeoJSON and either loads them into a triangulator or
 * lists their segments. The file readers choose a parser by content. Block text goes line by line
 * through one parser object, which gathers vertices in a pending ring and stores it when a keyword
 * or the end of the text closes it; GeoJSON features are flattened into the same set. Results are
 * built in a local set and moved out last, so a failed read leaves the caller's set as it was.
 * Rings lie end to end beside a list of sizes, so walking them needs a running start offset.
 */
#include "formats/constraint_input.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "formats/geojson.hpp"
#include "formats/text_file.hpp"

namespace varnel::formats {
namespace {

// Where the vertex lines go.
enum class TBlock { kNone, kConstraint, kBoundary };

// State carried from one line of block text to the next. Vertices wait in Ring and reach Set
// through CloseRing, so Set lacks the current ring until CloseRing has run once more after the
// last line.
struct TParser {
  TConstraintSet Set;
  TBlock Block = TBlock::kNone;
  size_t RingLine = 0;  // the line that started the current ring
  std::vector<TPointXY> Ring;

  // Ends the current ring; false with Problem when it is too short.
  bool CloseRing(std::string& Problem) {
    // Before the first C or B there is no ring to end, so the keywords can call this
    // unconditionally.
    if (Block == TBlock::kNone) return true;
    if (Block == TBlock::kConstraint) {
      if (Ring.size() < 2) {
        Problem = "the constraint ring started on line " + std::to_string(RingLine) + " has " +
                  std::to_string(Ring.size()) + " vertices; it needs at least 2";
        return false;
      }
      // A polygon exists here because Line appends one before it switches Block to kConstraint.
      // Unlike a boundary ring, a constraint ring keeps its repeated last vertex, which is what
      // tells a closed ring from an open line.
      TConstraintPolygon& poly = Set.Polygons.back();
      poly.Points.insert(poly.Points.end(), Ring.begin(), Ring.end());
      poly.RingSizes.push_back(static_cast<int32_t>(Ring.size()));
    } else {
      // The closing edge is implied: a repeated first vertex goes.
      if (Ring.size() >= 2 && Ring.back().X == Ring.front().X && Ring.back().Y == Ring.front().Y) {
        Ring.pop_back();
      }
      // Counted after the repeat is dropped: the vertices A, B, A shrink to two and are refused,
      // while A, B, C, A is stored as three.
      if (Ring.size() < 3) {
        Problem = "the boundary ring started on line " + std::to_string(RingLine) +
                  " has fewer than 3 distinct vertices";
        return false;
      }
      Set.BoundaryPoints.insert(Set.BoundaryPoints.end(), Ring.begin(), Ring.end());
      Set.BoundaryRings.push_back(static_cast<int32_t>(Ring.size()));
    }
    Ring.clear();
    return true;
  }

  // Handles one line; false with Problem ends the parse. Number is kept as the start of a ring so
  // that a ring found too short later can be reported where it began.
  bool Line(std::string_view Text, size_t Number, std::string& Problem) {
    const std::vector<std::string_view> t = Tokens(Text);
    if (t.empty() || t[0].front() == '#') return true;
    const std::string_view key = t[0];
    // The limits count the keyword as a token too, so 'F x y [z]' is 3 to 4.
    const auto count = [&](size_t lo, size_t hi, const char* form) {
      if (t.size() >= lo && t.size() <= hi) return true;
      Problem = std::string("expected '") + form + "'";
      return false;
    };
    if (key == "C") {
      // The pending ring must be closed before the new polygon is appended, since CloseRing writes
      // to the last polygon; in the other order the old vertices would land under the new height.
      if (!count(2, 2, "C height") || !CloseRing(Problem)) return false;
      double height = 0;
      if (!ParseNumber(t[1], height, Problem)) return false;
      Set.Polygons.push_back({{}, {}, height});
      Block = TBlock::kConstraint;
      RingLine = Number;
      return true;
    }
    // Block stays as it is, so the next ring joins the same polygon or the boundary. An R straight
    // after C or B closes an empty ring and fails.
    if (key == "R") {
      if (!count(1, 1, "R") || !CloseRing(Problem)) return false;
      if (Block == TBlock::kNone) {
        Problem = "'R' outside a C or B block";
        return false;
      }
      RingLine = Number;
      return true;
    }
    if (key == "B") {
      if (!count(1, 1, "B") || !CloseRing(Problem)) return false;
      Block = TBlock::kBoundary;
      RingLine = Number;
      return true;
    }
    // The pending ring is left open, so a free point may stand between two vertices of a ring
    // without splitting it. A missing z stays 0.
    if (key == "F") {
      if (!count(3, 4, "F x y [z]")) return false;
      double v[3] = {0, 0, 0};
      for (size_t k = 1; k < t.size(); ++k) {
        if (!ParseNumber(t[k], v[k - 1], Problem)) return false;
      }
      Set.FreePoints.push_back({v[0], v[1], v[2]});
      return true;
    }
    // Parameters may also stand inside a block, as they leave the ring alone. A repeated one
    // overrides the earlier value, and one that is not given leaves its optional empty.
    if (key == "@") {
      if (!count(3, 3, "@ name value")) return false;
      if (t[1] == "equal_height") {
        if (t[2] != "on" && t[2] != "off") {
          Problem = "equal_height takes 'on' or 'off'";
          return false;
        }
        Set.EqualHeight = t[2] == "on";
        return true;
      }
      if (t[1] == "points_per_cell") {
        int32_t n = 0;
        const auto r = std::from_chars(t[2].data(), t[2].data() + t[2].size(), n);
        // The end pointer must reach the end of the token, or '12x' would pass as 12. A value too
        // large for int32 fails through ec, and 0 through the last test.
        if (r.ec != std::errc{} || r.ptr != t[2].data() + t[2].size() || n < 1) {
          Problem = "points_per_cell takes a whole number of at least 1";
          return false;
        }
        Set.PointsPerCell = n;
        return true;
      }
      Problem = "unknown parameter '" + std::string(t[1]) + "'";
      return false;
    }
    // What is left is either a vertex or an unknown keyword. Inside a block an unknown word falls
    // through to the vertex checks and fails there on its token count or as a number.
    if (Block == TBlock::kNone) {
      Problem = "a vertex outside a C or B block, or an unknown keyword";
      return false;
    }
    if (!count(2, 2, "x y")) return false;
    TPointXY p;
    if (!ParseNumber(t[0], p.X, Problem) || !ParseNumber(t[1], p.Y, Problem)) return false;
    Ring.push_back(p);
    return true;
  }
};

}  // namespace

// The first line with content decides alone: '# note' followed by 'C 5' gives true, '10 20 5'
// gives false, and a text of blank lines and comments gives false.
bool LooksLikeConstraintText(std::string_view Text) {
  // A UTF-8 byte order mark would otherwise stick to the first token and hide the keyword.
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t end = Text.find('\n', pos);
    if (end == std::string_view::npos) end = Text.size();
    const std::vector<std::string_view> t = Tokens(Text.substr(pos, end - pos));
    pos = end + 1;
    if (t.empty() || t[0].front() == '#') continue;
    return t[0] == "C" || t[0] == "R" || t[0] == "F" || t[0] == "B" || t[0] == "@";
  }
  return false;
}

namespace {

// The first 64 KiB of a file (empty when it cannot be read): enough to tell
// its kind without reading a device that has no end.
std::string FileHead(const std::string& Path) {
  constexpr size_t kPeek = 64 * 1024;
  std::error_code ec;
  // The error_code form does not throw; when the check itself fails, the code goes on and lets the
  // open decide.
  if (std::filesystem::is_directory(Path, ec)) return {};
  std::ifstream in(Path, std::ios::binary);
  if (!in) return {};
  std::string head(kPeek, '\0');
  in.read(head.data(), static_cast<std::streamsize>(kPeek));
  // A file shorter than the buffer ends the read early, but gcount still tells how many bytes
  // came. Cutting to it removes the zero padding.
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace

bool FileLooksLikeConstraintText(const std::string& Path) {
  return LooksLikeConstraintText(FileHead(Path));
}

bool ParseConstraintText(std::string_view Text, std::string_view Name, TConstraintSet& Set,
                         std::string& Error) {
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  // One parser serves the whole text, because the block and the pending ring carry over between
  // lines.
  TParser parser;
  size_t number = 0;
  size_t pos = 0;
  std::string problem;
  const auto fail = [&](size_t line) {
    Error = std::string(Name) + ":" + std::to_string(line) + ": " + problem;
    return false;
  };
  while (pos < Text.size()) {
    ++number;
    size_t end = Text.find('\n', pos);
    // A last line without a newline is still parsed; pos then passes the end and stops the loop.
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = Text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find('\0') != std::string_view::npos) {
      problem = "not a text line (NUL byte)";
      return fail(number);
    }
    if (!parser.Line(line, number, problem)) return fail(number);
  }
  // No keyword follows the last ring, so it is closed here, and an error points to the line where
  // it started rather than to the end of the text.
  if (!parser.CloseRing(problem)) return fail(parser.RingLine);
  Set = std::move(parser.Set);
  return true;
}

namespace {

// Tests for an opening brace and nothing more, so a text that starts with '[' does not count as
// JSON here.
bool LooksLikeJson(std::string_view Text) {
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  const size_t first = Text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && Text[first] == '{';
}

// A ring without its repeated closing vertex.
std::vector<TPointXY> OpenRing(const std::vector<T3Double>& Line) {
  std::vector<TPointXY> ring;
  for (const T3Double& v : Line) ring.push_back({v.V1, v.V2});
  if (ring.size() >= 2 && ring.back().X == ring.front().X && ring.back().Y == ring.front().Y) {
    ring.pop_back();
  }
  return ring;
}

}  // namespace

bool ParseConstraintGeoJson(std::string_view Text, TConstraintSet& Set, std::string& Error) {
  std::vector<TGeoFeature> features;
  if (!ParseGeoJsonFeatures(Text, features, Error)) return false;
  TConstraintSet set;
  for (const TGeoFeature& f : features) {
    const std::string where = "feature " + std::to_string(f.Number) + ": ";
    if (f.Type == "Point" || f.Type == "MultiPoint") {
      // Point and MultiPoint nest their positions differently, and flattening the three levels
      // covers both. A position without a third number arrives with z 0.
      for (const auto& part : f.Parts) {
        for (const auto& line : part) {
          for (const T3Double& v : line) set.FreePoints.push_back({v.V1, v.V2, v.V3});
        }
      }
      continue;
    }
    TConstraintPolygon poly;
    for (const auto& part : f.Parts) {
      for (const auto& line : part) {
        if (line.size() < 2) {
          Error = where + "a line or ring of fewer than 2 positions";
          return false;
        }
        for (const T3Double& v : line) poly.Points.push_back({v.V1, v.V2});
        poly.RingSizes.push_back(static_cast<int32_t>(line.size()));
      }
    }
    // A geometry with no line or ring adds no constraint and is not an error.
    if (poly.RingSizes.empty()) continue;
    double height = 0;
    bool known = false;
    std::string problem;
    // 'height' wins over 'z'. A null counts as absent, so a null height with z 12 gives 12, but a
    // height that is a string is an error even when z is usable.
    for (const char* name : {"height", "z"}) {
      const TJsonValue* value =
          f.Properties.Kind == TJsonValue::TKind::Object ? f.Properties.Find(name) : nullptr;
      // Presence has to be tested here, because NumberProperty also returns true when the property
      // is missing.
      if (known || value == nullptr || value->Kind == TJsonValue::TKind::Null) continue;
      if (!f.NumberProperty(name, height, problem)) {
        Error = where + problem;
        return false;
      }
      known = true;
    }
    if (!known && f.HasZ) {
      const double z = f.Parts.front().front().front().V3;
      known = true;
      for (const auto& part : f.Parts) {
        for (const auto& line : part) {
          // Compared exactly. If just some positions carry a z, the others count as 0, so a mix of
          // 5 and none is refused unless a property gives the height.
          for (const T3Double& v : line) known = known && v.V3 == z;
        }
      }
      if (!known) {
        Error = where + "no height: no height or z property, and its vertices' z differ";
        return false;
      }
      height = z;
    }
    // With neither a property nor a third coordinate, the height stays 0.
    poly.Height = height;
    set.Polygons.push_back(std::move(poly));
  }
  Set = std::move(set);
  return true;
}

bool ReadBoundaryFile(const std::string& Path, TConstraintSet& Set, std::string& Error) {
  std::string text;
  if (!ReadTextFile(Path, text, Error)) return false;
  // A separate set takes whatever the file holds; at the end its two boundary fields alone are
  // moved to Set, so polygons and free points already in Set survive.
  TConstraintSet set;
  if (LooksLikeJson(text)) {
    std::vector<TGeoFeature> features;
    if (!ParseGeoJsonFeatures(text, features, Error)) {
      // The GeoJSON parser does not know the path, so it is added here. ParseConstraintText gets
      // the path as its Name and adds it itself.
      Error = Path + ": " + Error;
      return false;
    }
    for (const TGeoFeature& f : features) {
      if (f.Type != "Polygon" && f.Type != "MultiPolygon") continue;
      for (const auto& part : f.Parts) {
        for (const auto& line : part) {
          const std::vector<TPointXY> ring = OpenRing(line);
          if (ring.size() < 3) {
            Error = Path + ": feature " + std::to_string(f.Number) +
                    ": a ring of fewer than 3 distinct positions";
            return false;
          }
          set.BoundaryPoints.insert(set.BoundaryPoints.end(), ring.begin(), ring.end());
          set.BoundaryRings.push_back(static_cast<int32_t>(ring.size()));
        }
      }
    }
  } else if (!ParseConstraintText(text, Path, set, Error)) {
    return false;
  }
  if (set.BoundaryRings.empty()) {
    Error = Path + ": no boundary ring (a Polygon or MultiPolygon, or B rings)";
    return false;
  }
  Set.BoundaryPoints = std::move(set.BoundaryPoints);
  Set.BoundaryRings = std::move(set.BoundaryRings);
  return true;
}

bool ReadConstraintFile(const std::string& Path, TConstraintSet& Set, std::string& Error) {
  std::string text;
  if (!ReadTextFile(Path, text, Error)) return false;
  if (LooksLikeJson(text)) {
    if (ParseConstraintGeoJson(text, Set, Error)) return true;
    Error = Path + ": " + Error;
    return false;
  }
  return ParseConstraintText(text, Path, Set, Error);
}

bool ReadPointsOrConstraints(const std::string& Path, TConstraintSet& Set, bool& IsConstraintSet,
                             std::string& Error) {
  const std::string head = FileHead(Path);
  // Decided from the head alone, since a point source may have no end. The flag is set before the
  // read, so it holds the detected kind even when the read fails.
  IsConstraintSet = LooksLikeConstraintText(head) || LooksLikeJson(head);
  if (!IsConstraintSet) {
    TConstraintSet points;
    if (!ReadPointFile(Path, points.FreePoints, Error)) return false;
    Set = std::move(points);
    return true;
  }
  TConstraintSet read;
  if (!ReadConstraintFile(Path, read, Error)) return false;
  // A file of nothing but '@' parameters ends here as well.
  if (read.FreePoints.empty() && read.Polygons.empty() && read.BoundaryRings.empty()) {
    Error = Path + ": no point and no constraint";
    return false;
  }
  Set = std::move(read);
  return true;
}

namespace {

// A boundary ring as a closed constraint ring: its first vertex again at
// the end.
std::vector<TPointXY> ClosedRing(const TConstraintSet& Set, size_t Start, int32_t Size) {
  // Start is the offset of the ring in BoundaryPoints. A ring of 4 gives 5 vertices, so the edge
  // back to the start becomes an explicit segment.
  std::vector<TPointXY> ring(
      Set.BoundaryPoints.begin() + static_cast<std::ptrdiff_t>(Start),
      Set.BoundaryPoints.begin() + static_cast<std::ptrdiff_t>(Start) + Size);
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

}  // namespace

bool LoadConstraintSet(const TConstraintSet& Set, bool BoundaryAsConstraints, TTriangle& Triangle,
                       std::string& Error) {
  // The result of AddPoint is dropped on purpose, so a point that is not accepted does not stop
  // the load. What was added before a later failure is not taken back here.
  for (const TInputPoint& p : Set.FreePoints) static_cast<void>(Triangle.AddPoint(p.X, p.Y, p.Z));
  for (size_t i = 0; i < Set.Polygons.size(); ++i) {
    const TConstraintPolygon& poly = Set.Polygons[i];
    if (!Triangle.AddConstraintPolygon(poly.Points, poly.RingSizes, poly.Height)) {
      Error = "constraint " + std::to_string(i + 1) + " was refused (ring sizes or coordinates)";
      return false;
    }
  }
  if (Set.BoundaryRings.empty()) return true;
  std::vector<T3Double> boundary;
  boundary.reserve(Set.BoundaryPoints.size());
  // The boundary is a plan outline, and its z is filled with 0 because SetBoundary takes 3D
  // points.
  for (const TPointXY& p : Set.BoundaryPoints) boundary.push_back({p.X, p.Y, 0});
  if (!Triangle.SetBoundary(boundary.data(), static_cast<int32_t>(boundary.size()),
                            Set.BoundaryRings.data(),
                            static_cast<int32_t>(Set.BoundaryRings.size()))) {
    Error = "the boundary was refused (ring sizes)";
    return false;
  }
  if (!BoundaryAsConstraints) return true;
  size_t start = 0;
  for (const int32_t size : Set.BoundaryRings) {
    const std::vector<TPointXY> ring = ClosedRing(Set, start, size);
    // Each ring goes in as a polygon of its own, with its size counted after closing. start moves
    // on by the stored size instead: sizes 4 and 3 give starts 0 and 4 but ring sizes 5 and 4.
    const int32_t sizes[] = {static_cast<int32_t>(ring.size())};
    if (!Triangle.AddConstraintPolygon(ring, sizes, 0)) {
      Error = "a boundary ring was refused as a constraint";
      return false;
    }
    start += static_cast<size_t>(size);
  }
  return true;
}

std::vector<std::pair<TPointXY, TPointXY>> ConstraintSegments(const TConstraintSet& Set,
                                                              bool BoundaryAsConstraints) {
  std::vector<std::pair<TPointXY, TPointXY>> out;
  const auto addRing = [&](const TPointXY* p, size_t n) {
    for (size_t k = 1; k < n; ++k) {
      // Repeated neighbours would give a segment without length and are skipped. No edge back to
      // the start is added here, so an open constraint ring stays open.
      if (p[k].X != p[k - 1].X || p[k].Y != p[k - 1].Y) out.emplace_back(p[k - 1], p[k]);
    }
  };
  for (const TConstraintPolygon& poly : Set.Polygons) {
    size_t start = 0;
    // Going ring by ring keeps the last vertex of one ring from being joined to the first of the
    // next: sizes 3 and 2 give 2 + 1 segments, not 4.
    for (const int32_t size : poly.RingSizes) {
      addRing(poly.Points.data() + start, static_cast<size_t>(size));
      start += static_cast<size_t>(size);
    }
  }
  if (BoundaryAsConstraints) {
    size_t start = 0;
    for (const int32_t size : Set.BoundaryRings) {
      const std::vector<TPointXY> ring = ClosedRing(Set, start, size);
      addRing(ring.data(), ring.size());
      start += static_cast<size_t>(size);
    }
  }
  return out;
}

}  // namespace varnel::formats
