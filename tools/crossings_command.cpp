/*
 * Takes one crossings run from option checks to summary lines. The outputs are registered first,
 * then the polylines are read, range-checked, loaded into one TCrossPolyPolygonM and searched. The
 * helpers build each result as text in memory and a TOutputSet holds it until the single Commit
 * near the end, so an earlier return writes no output file. The list, GeoJSON and SVG texts are
 * taken before InsertCrossings runs and therefore show the polylines as read.
 */
#include "tools/crossings_command.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "base/crossing.hpp"
#include "base/polygon_set.hpp"
#include "tools/number_format.hpp"
#include "tools/output_files.hpp"
#include "tools/polyline_input.hpp"

namespace varnel::cli {
namespace {

constexpr const char* kPrefix = "varnel-cli: ";

// Position prefix for messages: Origin 7 of "a.txt" reads "a.txt:7", or "a.txt: feature 7" when
// the input is GeoJSON.
std::string Where(const TPolylineInput& Input, const std::string& Name, const TInputPolyline& P) {
  return Name + (Input.GeoJson ? ": feature " : ":") + std::to_string(P.Origin);
}

// One crossing a line, "x y", in the engine's order.
std::string CrossingListText(const TDoubleDoubleCont& Points) {
  std::string out;
  // The container counts from 1, so the last valid index is Count() itself.
  for (int32_t i = 1; i <= Points.Count(); ++i) {
    TPointXY p;
    Points.Get(i, p);
    AppendNumber(out, p.X);
    out += ' ';
    AppendNumber(out, p.Y);
    out += '\n';
  }
  return out;
}

// Keys arrive as doubles because they are stored as points. The cast keeps them in plain digits:
// AppendNumber would shorten 100000 to "1e+05". V must lie within the range of long long.
std::string Integer(double V) { return std::to_string(static_cast<long long>(V)); }

// The crossings as GeoJSON Points with the (attr, id) keys of the two
// segments first found there.
std::string CrossingGeoJson(const TIntersect& Engine) {
  const TDoubleDoubleCont& points = Engine.GetCrossingPoints();
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
  for (int32_t i = 1; i <= points.Count(); ++i) {
    TPointXY p, k1, k2;
    // The three containers run in parallel: index i names one crossing and the keys of its two
    // segments, attr in X and id in Y.
    points.Get(i, p);
    Engine.GetSide1Keys().Get(i, k1);
    Engine.GetSide2Keys().Get(i, k2);
    // The comma goes before each feature but the first, so no crossings at all still give a valid
    // empty array.
    if (i > 1) out += ',';
    out += "\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
    AppendNumber(out, p.X);
    out += ',';
    AppendNumber(out, p.Y);
    out += "]},\"properties\":{\"attr1\":" + Integer(k1.X) + ",\"id1\":" + Integer(k1.Y) +
           ",\"attr2\":" + Integer(k2.X) + ",\"id2\":" + Integer(k2.Y) + "}}";
  }
  out += "\n]}\n";
  return out;
}

// The polylines in blue and the crossings as red squares, fitted into an
// 862 x 521 picture with y growing downwards, as the demo window draws.
std::string CrossingSvg(const TPolylineInput& Input, const TDoubleDoubleCont& Crossings) {
  constexpr double kWidth = 862, kHeight = 521, kMargin = 5;
  double minX = kEmptyMin, minY = kEmptyMin, maxX = kEmptyMax, maxY = kEmptyMax;
  for (const TInputPolyline& p : Input.Polylines) {
    for (const TPointXY& q : p.Points) {
      minX = std::min(minX, q.X);
      maxX = std::max(maxX, q.X);
      minY = std::min(minY, q.Y);
      maxY = std::max(maxY, q.Y);
    }
  }
  // Halves keep the extent finite for coordinates near the double range.
  const double w = maxX / 2 - minX / 2, h = maxY / 2 - minY / 2;
  // One scale, the larger of the two ratios, serves both axes and so keeps the proportions. The
  // floor of 1e-300 prevents a division by zero when all points coincide; they then land on pixel
  // 5, the margin.
  const double scale =
      std::max({w / ((kWidth - 2 * kMargin) / 2), h / ((kHeight - 2 * kMargin) / 2), 1e-300});
  auto px = [&](double x) { return std::round(kMargin + (x / 2 - minX / 2) / scale); };
  auto py = [&](double y) { return std::round(kMargin + (y / 2 - minY / 2) / scale); };
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"862\" height=\"521\" "
      "viewBox=\"0 0 862 521\">\n<rect width=\"862\" height=\"521\" fill=\"white\"/>\n";
  for (const TInputPolyline& p : Input.Polylines) {
    size_t at = 0;
    for (const int32_t n : p.RingSizes) {
      // A ring of one point has no line to draw, though it has already counted towards the extent.
      if (n >= 2) {
        out += "<polyline fill=\"none\" stroke=\"blue\" points=\"";
        for (int32_t k = 0; k < n; ++k) {
          const TPointXY& q = p.Points[at + static_cast<size_t>(k)];
          if (k > 0) out += ' ';
          AppendNumber(out, px(q.X));
          out += ',';
          AppendNumber(out, py(q.Y));
        }
        out += "\"/>\n";
      }
      // The rings lie one after another in Points, so the offset must advance past skipped rings
      // too: with sizes 1 and 3 the second ring starts at index 1.
      at += static_cast<size_t>(n);
    }
  }
  for (int32_t i = 1; i <= Crossings.Count(); ++i) {
    TPointXY q;
    Crossings.Get(i, q);
    out += "<rect fill=\"red\" width=\"5\" height=\"5\" x=\"";
    // Moving the corner by 2 centres the 5-pixel square: a crossing at pixel 100 covers columns 98
    // to 102.
    AppendNumber(out, px(q.X) - 2);
    out += "\" y=\"";
    AppendNumber(out, py(q.Y) - 2);
    out += "\"/>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace

int RunCrossings(const TCrossingsOptions& Options, std::ostream& Out, std::ostream& Err) {
  // The names are compared exactly, so "All" is refused, and a wrong mode ends the run before any
  // file is looked at.
  int32_t mode = 0;
  if (Options.Mode == "all") {
    mode = 0;
  } else if (Options.Mode == "self") {
    mode = 1;
  } else if (Options.Mode == "between") {
    mode = 2;
  } else {
    Err << kPrefix << "--mode: expected all, self or between, not '" << Options.Mode << "'\n";
    return 1;
  }
  if (Options.InFile.empty()) {
    Err << kPrefix << "no input: give --in FILE\n";
    return 1;
  }
  TOutputSet outputs;
  std::string error;
  // Must precede the Add calls, which compare a path only with the files protected so far.
  outputs.Protect("--in", Options.InFile);
  // Registering before reading lets a missing folder or two options naming one file fail before
  // the search is paid for. An empty name means the output is not wanted.
  for (const auto& [option, path] :
       {std::pair{"--out", &Options.OutFile}, std::pair{"--insert", &Options.InsertFile},
        std::pair{"--svg", &Options.SvgFile}, std::pair{"--geojson", &Options.GeoJsonFile}}) {
    if (!path->empty() && !outputs.Add(option, *path, error)) {
      Err << kPrefix << error << '\n';
      return 1;
    }
  }
  TPolylineInput input;
  if (!ReadPolylineFile(Options.InFile, input, error)) {
    Err << kPrefix << error << '\n';
    return 1;
  }
  // Checked here, while the polyline is at hand, so that the message can say where the coordinate
  // stands; the failure text after the search names no place. A coordinate exactly at the limit
  // passes.
  for (const TInputPolyline& p : input.Polylines) {
    for (const TPointXY& q : p.Points) {
      if (std::fabs(q.X) > kMaxCrossCoordinate || std::fabs(q.Y) > kMaxCrossCoordinate) {
        Err << kPrefix << Where(input, Options.InFile, p) << ": "
            << CrossFailureText(TCrossFailure::TooLarge) << '\n';
        return 1;
      }
    }
  }

  TCrossPolyPolygonM set;
  for (const TInputPolyline& p : input.Polylines) {
    // One refused polyline ends the run instead of being left out, so the printed counts cover the
    // whole input.
    if (!set.AddPolygon(p.Points, p.RingSizes, p.Attr, p.Id)) {
      Err << kPrefix << Where(input, Options.InFile, p) << ": the polyline set refused it\n";
      return 1;
    }
  }
  int32_t count = 0;
  const auto start = std::chrono::steady_clock::now();
  // An empty input skips the search and counts as success with 0 crossings. The time covers the
  // search alone, without reading or loading.
  const bool found = input.Polylines.empty() || set.FindCrossings(mode, count, nullptr);
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!found) {
    Err << kPrefix << "cannot search for crossings: " << CrossFailureText(set.Failure()) << '\n';
    return 1;
  }
  const TIntersect& engine = set.GetEngine();
  const TDoubleDoubleCont& crossings = set.GetCrossingPoints();
  if (!Options.OutFile.empty()) outputs.SetContent("--out", CrossingListText(crossings));
  if (!Options.GeoJsonFile.empty()) outputs.SetContent("--geojson", CrossingGeoJson(engine));
  if (!Options.SvgFile.empty()) outputs.SetContent("--svg", CrossingSvg(input, crossings));
  // Copied before the insertion below, so the summary reports the set that was searched.
  const int32_t segments = engine.SegmentCount();
  int32_t passes = 0;
  if (!Options.InsertFile.empty()) {
    // A failure here returns before Commit, so the list, GeoJSON and SVG texts already prepared
    // are dropped as well.
    if (!input.Polylines.empty() && !set.InsertCrossings()) {
      Err << kPrefix << "the crossings were inserted, but " << TCrossPolyPolygonM::kMaxNodingPasses
          << " further passes left crossings inside segments (rounded points keep making new "
             "ones); nothing is written\n";
      return 1;
    }
    passes = set.ExtraPasses();
    // The set was filled from the polylines only, so the free points of the input are handed over
    // separately.
    outputs.SetContent("--insert", PolylineBlockText(set, input.FreePoints));
  }
  // The summary follows the commit, so a failed write leaves Out without result lines.
  if (!outputs.Commit(error)) {
    Err << kPrefix << error << '\n';
    return 1;
  }
  Out << "polylines: " << input.Polylines.size() << '\n'
      << "segments: " << segments << '\n'
      << "crossings: " << count << '\n'
      << "time_ms: " << FormatMilliseconds(milliseconds) << '\n';
  if (!Options.InsertFile.empty()) Out << "insert_passes: " << passes << '\n';
  Out.flush();
  return 0;
}

}  // namespace varnel::cli
