/*
 * Builds polyline sets from block text or GeoJSON and writes crossing polygons back as block text.
 * ParsePolylineText picks the format by the first character that is not blank, fills a local set,
 * has NumberPolylines replace the zero ids, and only then hands the set to the caller. A polyline
 * keeps the vertices of its rings end to end in Points and their lengths in RingSizes, so the two
 * have to grow together. Origin travels with each polyline so that a clash of ids can name both
 * places.
 */
#include "tools/polyline_input.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "base/polygon_set.hpp"
#include "formats/geojson.hpp"
#include "formats/point_input.hpp"
#include "formats/text_file.hpp"
#include "tools/number_format.hpp"

namespace varnel::cli {

using formats::IsBlank;
using formats::ParseGeoJsonFeatures;
using formats::ParseNumber;
using formats::Quoted;
using formats::ReadTextFile;
using formats::TGeoFeature;
using formats::Tokens;

namespace {

// The whole token must be consumed, so "1.5" fails at its dot. A leading minus is accepted but a
// leading plus is not, unlike in coordinates; "2147483648" gets the range message.
bool ParseInt32(std::string_view Token, int32_t& Value, std::string& Problem) {
  const char* last = Token.data() + Token.size();
  const auto result = std::from_chars(Token.data(), last, Value);
  if (result.ec == std::errc::result_out_of_range) {
    Problem = "whole number out of the int32 range: " + Quoted(Token);
    return false;
  }
  if (result.ec != std::errc{} || result.ptr != last) {
    Problem = "not a whole number: " + Quoted(Token);
    return false;
  }
  return true;
}

// The tokens of a line, without its comment from '#' on.
std::vector<std::string_view> TokensBeforeComment(std::string_view Line) {
  // The cut comes before splitting, so a '#' needs no blank in front: "1 2#a" still gives the
  // vertex 1 2.
  const size_t hash = Line.find('#');
  return Tokens(hash == std::string_view::npos ? Line : Line.substr(0, hash));
}

// One line of block text; false with Problem on a malformed line.
bool ParseBlockLine(const std::vector<std::string_view>& t, size_t LineNumber, bool AllowNonFinite,
                    TPolylineInput& Input, std::string& Problem) {
  if (t.empty()) return true;
  if (t[0] == "P") {
    if (t.size() != 3) {
      Problem = "expected 'P attr id' (two whole numbers after P)";
      return false;
    }
    TInputPolyline p;
    // The polyline joins the set only after both numbers have parsed, so a bad P line adds
    // nothing.
    if (!ParseInt32(t[1], p.Attr, Problem) || !ParseInt32(t[2], p.Id, Problem)) return false;
    p.Origin = LineNumber;
    Input.Polylines.push_back(std::move(p));
    return true;
  }
  if (t[0] == "R") {
    if (t.size() != 1) {
      Problem = "expected 'R' alone on its line";
      return false;
    }
    if (Input.Polylines.empty()) {
      Problem = "'R' before the first 'P' line";
      return false;
    }
    // Opens a ring of size 0 that the following vertices count up. An R directly after P gives the
    // same single ring as no R at all, while two in a row leave an empty ring.
    Input.Polylines.back().RingSizes.push_back(0);
    return true;
  }
  const bool free = t[0] == "F";
  // Index of the x token: 1 after an F, 0 for a bare vertex, so the line must hold 3 or 2 tokens.
  // Lines with an unknown first letter also get here and fail on the count or in ParseNumber.
  const size_t first = free ? 1 : 0;
  if (t.size() != first + 2) {
    Problem = free ? "expected 'F x y' (two numbers after F)"
                   : "expected 'P attr id', 'R', 'F x y' or a vertex 'x y'";
    return false;
  }
  TPointXY p;
  if (!ParseNumber(t[first], p.X, Problem, AllowNonFinite) ||
      !ParseNumber(t[first + 1], p.Y, Problem, AllowNonFinite)) {
    return false;
  }
  // Handled before the check for a polyline, so free points may stand ahead of the first P, or
  // between two vertices without ending the ring.
  if (free) {
    Input.FreePoints.push_back(p);
    return true;
  }
  if (Input.Polylines.empty()) {
    Problem = "a vertex before the first 'P' line";
    return false;
  }
  TInputPolyline& poly = Input.Polylines.back();
  if (poly.RingSizes.empty()) poly.RingSizes.push_back(0);
  // Ring sizes are int32. Capping the vertices of the whole polyline also caps each ring, so the
  // increment below cannot overflow.
  if (poly.Points.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    Problem = "too many vertices in one polyline";
    return false;
  }
  poly.Points.push_back(p);
  // Keeps the sum of RingSizes equal to the number of Points; without that the ring boundaries
  // would be lost.
  ++poly.RingSizes.back();
  return true;
}

}  // namespace

bool ParsePolylineBlocks(std::string_view Text, std::string_view Name, TPolylineInput& Input,
                         std::string& Error, bool AllowNonFinite) {
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  TPolylineInput input;
  size_t lineNumber = 0;
  size_t pos = 0;
  while (pos < Text.size()) {
    ++lineNumber;
    size_t end = Text.find('\n', pos);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = Text.substr(pos, end - pos);
    pos = end + 1;
    std::string problem;
    const bool ok =
        line.find('\0') == std::string_view::npos
            ? ParseBlockLine(TokensBeforeComment(line), lineNumber, AllowNonFinite, input, problem)
            : (problem = "not a text line (NUL byte)", false);
    if (!ok) {
      Error = std::string(Name) + ":" + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
  }
  // Has to wait for the end of the text, since vertices or an R may follow a P line at any
  // distance. Afterwards each polyline has at least one ring entry.
  for (TInputPolyline& p : input.Polylines) {
    if (p.RingSizes.empty()) p.RingSizes.push_back(0);  // a polyline without vertices
  }
  Input = std::move(input);
  return true;
}

bool NumberPolylines(TPolylineInput& Input, std::string_view Name, std::string& Error) {
  // Gives "NAME:12: id 7 ..." for block text and "NAME: feature 3: id 7 ..." for GeoJSON.
  const char* where = Input.GeoJson ? ": feature " : ":";
  std::map<int32_t, size_t> given;  // id -> origin
  for (const TInputPolyline& p : Input.Polylines) {
    if (p.Id == 0) continue;
    // emplace leaves an existing entry alone, so on a repeat the iterator still holds the first
    // origin, which the message quotes.
    const auto [it, inserted] = given.emplace(p.Id, p.Origin);
    if (!inserted) {
      Error = std::string(Name) + where + std::to_string(p.Origin) + ": id " +
              std::to_string(p.Id) + " is already the id of the polyline at" +
              (Input.GeoJson ? " feature " : " line ") + std::to_string(it->second) +
              " (ids must be distinct)";
      return false;
    }
  }
  // The map is sorted, so its last key is the largest id: given 3 and 8, numbering starts at 9. If
  // all given ids are negative it starts at 1. The sum is done in 64 bits because 2147483647 + 1
  // would overflow int32.
  int64_t next = given.empty() ? 1 : std::max<int64_t>(int64_t{given.rbegin()->first} + 1, 1);
  for (TInputPolyline& p : Input.Polylines) {
    if (p.Id != 0) continue;
    // Past the int32 range the search restarts at 1 and steps over taken ids: with 1 and
    // 2147483647 given, the first free number is 2.
    if (next > std::numeric_limits<int32_t>::max()) next = 1;
    while (next == 0 || given.count(static_cast<int32_t>(next)) != 0) ++next;
    p.Id = static_cast<int32_t>(next);
    // New numbers are recorded too, so that a search restarted at 1 cannot hand one out twice.
    given.emplace(p.Id, p.Origin);
    ++next;
  }
  return true;
}

bool ParsePolylineText(std::string_view Text, std::string_view Name, TPolylineInput& Input,
                       std::string& Error) {
  // The offset serves only to find the first significant character. The parsers get the whole
  // text, so leading empty lines still count in the line numbers of block text.
  size_t i = Text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < Text.size() && (IsBlank(Text[i]) || Text[i] == '\n')) ++i;
  TPolylineInput input;
  if (i < Text.size() && Text[i] == '{') {
    std::vector<TGeoFeature> features;
    if (!ParseGeoJsonFeatures(Text, features, Error)) {
      Error = std::string(Name) + ": " + Error;
      return false;
    }
    input.GeoJson = true;
    for (const TGeoFeature& f : features) {
      TInputPolyline p;
      p.Origin = f.Number;
      std::string problem;
      if (f.Type == "Point" || f.Type == "MultiPoint") {
        Error = std::string(Name) + ": feature " + std::to_string(f.Number) + ": a " + f.Type +
                " is not a line or an area";
        return false;
      }
      if (!f.IntegerProperty("attr", p.Attr, problem) || !f.IntegerProperty("id", p.Id, problem)) {
        Error = std::string(Name) + ": feature " + std::to_string(f.Number) + ": " + problem;
        return false;
      }
      // All parts are flattened into one polyline: a feature with parts of 2 and 1 lines gets
      // three rings, and the division into parts is not kept. Only the first two coordinates are
      // taken.
      for (const auto& part : f.Parts) {
        for (const auto& line : part) {
          p.RingSizes.push_back(static_cast<int32_t>(line.size()));
          for (const T3Double& v : line) p.Points.push_back(TPointXY{v.V1, v.V2});
        }
      }
      if (p.RingSizes.empty()) p.RingSizes.push_back(0);
      input.Polylines.push_back(std::move(p));
    }
  } else if (!ParsePolylineBlocks(Text, Name, input, Error)) {
    return false;
  }
  // Runs after the GeoJson flag is set, because the wording of its error depends on it.
  if (!NumberPolylines(input, Name, Error)) return false;
  Input = std::move(input);
  return true;
}

bool ReadPolylineFile(const std::string& Path, TPolylineInput& Input, std::string& Error) {
  std::string text;
  return ReadTextFile(Path, text, Error) && ParsePolylineText(text, Path, Input, Error);
}

std::string PolylineBlockText(const TCrossPolyPolygonM& Set,
                              const std::vector<TPointXY>& FreePoints) {
  std::string out;
  const cArrPolyMetric& polygons = Set.GetPolygons();
  for (int32_t i = 1; i <= polygons.Count(); ++i) {
    const TPolyMetric* p = polygons.Get(i);
    const TIntInt key = Set.PolygonKey(i);
    out += "P " + std::to_string(key.I1) + " " + std::to_string(key.I2) + "\n";
    // GetVertex takes a number that runs through the whole polygon, so v is not reset for each
    // ring: after a first ring of 4 vertices the second starts at 5.
    int32_t v = 1;
    for (int32_t r = 1; r <= p->RingCount(); ++r) {
      // Written for the first ring as well, so that an empty ring in front of others survives
      // reading back.
      out += "R\n";
      for (int32_t k = 0; k < p->RingSize(r); ++k, ++v) {
        TPointXY q;
        p->GetVertex(v, q);
        AppendNumber(out, q.X);
        out += ' ';
        AppendNumber(out, q.Y);
        out += '\n';
      }
    }
  }
  for (const TPointXY& q : FreePoints) {
    // Without the F the reader would add the point to the last polygon's ring.
    out += "F ";
    AppendNumber(out, q.X);
    out += ' ';
    AppendNumber(out, q.Y);
    out += '\n';
  }
  return out;
}

}  // namespace varnel::cli
