/*
 * Runs the triangulate and outline commands from parsed options to an exit status of 0 or 1. Both
 * claim their output files before reading any input, build the engine's structures from the
 * points, run it under a timer, hand the finished texts to the output set and commit them
 * together. The summary goes to the output stream after the commit, and messages go to the error
 * stream. A run that stops earlier returns without committing, so its output files are not
 * written. Points are numbered from 1 throughout, so vector index i is point i + 1.
 */
#include "tools/commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/containers.hpp"
#include "base/geometry.hpp"
#include "base/spatial_index.hpp"
#include "check/constrained_checker.hpp"
#include "check/triangulation_checker.hpp"
#include "engine/outline.hpp"
#include "engine/triangle.hpp"
#include "formats/constraint_input.hpp"
#include "formats/ply_writer.hpp"
#include "formats/point_input.hpp"
#include "formats/text_file.hpp"
#include "tools/number_format.hpp"
#include "tools/output_files.hpp"
#include "tools/progress_bar.hpp"
#include "tools/svg_writer.hpp"
#include "tools/text_writers.hpp"

namespace varnel::cli {

using formats::DemoPoints;
using formats::FileLooksLikeConstraintText;
using formats::kStandardInputName;
using formats::LoadConstraintSet;
using formats::ParseConstraintText;
using formats::RandomPoints;
using formats::ReadBoundaryFile;
using formats::ReadConstraintFile;
using formats::ReadPointFile;
using formats::ReadTextFile;
using formats::TConstraintSet;
using formats::TInputPoint;

namespace {

constexpr const char* kPrefix = "varnel-cli: ";
// The outline command's counterpart of kAllOnOneLineText.
constexpr const char* kAllOnOneLineOutlineText = "all points lie on one line: no outline";

// Takes the first source given, in the order demo, random, file. A negative RandomCount means the
// option was not used, so 0 is a real request. Set is null when the caller has no use for
// constraints; a constraint file is then not recognised here and goes to the point reader.
bool LoadPoints(const TInputOptions& Input, std::vector<TInputPoint>& Points, std::string& Error,
                TConstraintSet* Set = nullptr) {
  if (Input.Demo) {
    Points = DemoPoints();
    return true;
  }
  if (Input.RandomCount >= 0) {
    // The count is narrowed to 32 bits below, so a larger one has to be refused first.
    if (Input.RandomCount > INT32_MAX) {
      Error = "--random: at most " + std::to_string(INT32_MAX) + " points";
      return false;
    }
    Points = RandomPoints(static_cast<int32_t>(Input.RandomCount), Input.Seed);
    return true;
  }
  if (!Input.InFile.empty()) {
    // A constraint set given as --in brings its free points along.
    if (Set != nullptr && Input.InFile != kStandardInputName &&
        FileLooksLikeConstraintText(Input.InFile)) {
      std::string text;
      if (!ReadTextFile(Input.InFile, text, Error) ||
          !ParseConstraintText(text, Input.InFile, *Set, Error)) {
        return false;
      }
      // The free points move out of the set, so they cannot be added a second time along with its
      // polygons and rings.
      Points.swap(Set->FreePoints);
      return true;
    }
    return ReadPointFile(Input.InFile, Points, Error, static_cast<size_t>(Input.MaxPoints));
  }
  Error = "no input: give --demo, --random N or --in FILE";
  return false;
}

// The input is protected before the first Add, because Add is what refuses a target that is the
// input. Standard input has no file to protect. The option names double as the keys under which
// the content is set later.
bool RegisterOutputs(TOutputSet& Outputs, const TInputOptions& Input,
                     const std::vector<std::pair<const char*, const std::string*>>& Files,
                     std::string& Error) {
  if (!Input.InFile.empty() && Input.InFile != kStandardInputName) {
    Outputs.Protect("--in", Input.InFile);
  }
  for (const auto& [option, path] : Files) {
    // An empty path means that the option was not given. The SetContent calls further down test
    // the same condition, so content is set for registered options and no others.
    if (path->empty()) continue;
    if (!Outputs.Add(option, *path, Error)) return false;
  }
  return true;
}

// What both commands do first: claim the output files, then read the input.
// False, with the message on Err, when either fails; nothing is written then.
bool PrepareRun(const TInputOptions& Input,
                const std::vector<std::pair<const char*, const std::string*>>& Files,
                TOutputSet& Outputs, std::vector<TInputPoint>& Points, std::ostream& Err,
                TConstraintSet* Set = nullptr) {
  std::string error;
  // The order matters: || reads the input after the outputs have been accepted, so a bad target is
  // reported before time is spent on a large file.
  if (!RegisterOutputs(Outputs, Input, Files, error) || !LoadPoints(Input, Points, error, Set)) {
    Err << kPrefix << error << '\n';
    return false;
  }
  return true;
}

// Heights play no part: points that differ in Z alone count as one place in the plane.
bool OnOneLine(const std::vector<TInputPoint>& Points) {
  return AllOnOneLine(Points.size(), [&Points](size_t i) {
    return TPointXY{Points[i].X, Points[i].Y};
  });
}

// The bounding box of the points: its sides and its largest coordinate
// magnitude.
struct TBoxSize {
  double Width = 0;
  double Height = 0;
  double Magnitude = 0;
};

// Needs at least one point, since the first one starts the search. The largest magnitude has to be
// at one of the four extremes, so no second pass is needed: x from -9 to 4 and y from 1 to 3 give
// 9.
TBoxSize BoxSize(const std::vector<TInputPoint>& Points) {
  double minX = Points.front().X, maxX = minX, minY = Points.front().Y, maxY = minY;
  for (const TInputPoint& p : Points) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  return {maxX - minX, maxY - minY,
          std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)})};
}

// Seventeen significant digits tell any two doubles apart, so a value just past a limit does not
// print the same as the limit. The cost is longer text: 0.1 becomes 0.10000000000000001. The
// longest result has 24 characters and fits the buffer.
std::string Number(double Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", Value);
  return text;
}

// Why a run over points off one line did not finish, as the triangulator
// reports it, with the numbers behind the box limits.
std::string WhyTriangulationFailed(const TBoxSize& box, TRunStatus Status) {
  if (Status == TRunStatus::kCoordinatesTooLarge) {
    return "coordinates too large: " + Number(box.Magnitude) +
           " is past the accepted magnitude of " + Number(kMaxCoordinate);
  }
  if (Status == TRunStatus::kExtentTooSmall) {
    return "extent too small: the points span " + Number(box.Width) + " x " + Number(box.Height) +
           ", and both sides must be at least " + Number(kMinExtent);
  }
  // The other statuses have no numbers to show, so their own text is enough.
  return std::string("the triangulation did not finish: ") + RunStatusText(Status);
}

// Why the outline's grid index could not be built over points off one line:
// its box must have a finite, non-zero area.
std::string WhyIndexFailed(const std::vector<TInputPoint>& Points) {
  const TBoxSize box = BoxSize(Points);
  // Finite coordinates can still span too much: from -1.5e308 to 1.5e308 the difference overflows
  // to infinity. With a finite box, the failure is put down to its area.
  if (!std::isfinite(box.Width) || !std::isfinite(box.Height)) {
    return "coordinates too large: the bounding box is wider than a double can hold";
  }
  return "extent too small: the points span " + Number(box.Width) + " x " + Number(box.Height) +
         ", too little area for the grid index";
}

// The steady clock is not moved by changes to the system time, so the difference cannot come out
// negative.
double MillisecondsSince(std::chrono::steady_clock::time_point Start) {
  const auto elapsed = std::chrono::steady_clock::now() - Start;
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

// Merges the constraint sources, loads the triangulator, runs it, optionally checks the result,
// then writes the files and the summary. A failed check does not hold the files back: they and the
// counts are written first, and the status is 1 all the same.
int RunTriangulate(const TTriangulateOptions& Options, std::ostream& Out, std::ostream& Err) {
  TOutputSet outputs;
  std::vector<TInputPoint> input;
  TConstraintSet set;
  if (!PrepareRun(Options.Input,
                  {{"--edges", &Options.EdgesFile},
                   {"--obj", &Options.ObjFile},
                   {"--ply", &Options.PlyFile},
                   {"--svg", &Options.SvgFile}},
                  outputs, input, Err, &set)) {
    return 1;
  }
  if (!Options.ConstraintsFile.empty() || !Options.BoundaryFile.empty()) {
    std::string error;
    // The separate files are read into a set of their own, so that the merge below can decide part
    // by part what is added to the --in set and what replaces it.
    TConstraintSet extra;
    if (!Options.ConstraintsFile.empty() &&
        !ReadConstraintFile(Options.ConstraintsFile, extra, error)) {
      Err << kPrefix << error << '\n';
      return 1;
    }
    if (!Options.BoundaryFile.empty() && !ReadBoundaryFile(Options.BoundaryFile, extra, error)) {
      Err << kPrefix << error << '\n';
      return 1;
    }
    set.Polygons.insert(set.Polygons.end(), extra.Polygons.begin(), extra.Polygons.end());
    // These points go after the input's own, whose numbers therefore stay as they were.
    input.insert(input.end(), extra.FreePoints.begin(), extra.FreePoints.end());
    // A boundary from the separate files replaces the one from --in. Points and rings are taken
    // together, so rings of one source are not paired with points of the other.
    if (!extra.BoundaryRings.empty()) {
      set.BoundaryPoints = extra.BoundaryPoints;
      set.BoundaryRings = extra.BoundaryRings;
    }
    // These settings are optional values, so the test asks whether one was given, not whether it
    // is true: an explicit false also overrides the --in file.
    if (extra.EqualHeight) set.EqualHeight = extra.EqualHeight;
    if (extra.PointsPerCell) set.PointsPerCell = extra.PointsPerCell;
  }
  const bool constrained = !set.Polygons.empty() || !set.BoundaryRings.empty();
  const bool boundaryConstrains = !Options.BoundaryClipOnly;
  // The option can switch the mode on but not off: a true in the file holds even without it.
  const bool equalHeight = Options.EqualHeight || set.EqualHeight.value_or(false);

  // With constraints present, the free points alone do not decide this, because constraint
  // vertices join them later. Fewer than three points are left to the message after the run.
  if (!constrained && input.size() >= 3 && OnOneLine(input)) {
    Err << kPrefix << kAllOnOneLineText << '\n';
    return 1;
  }

  auto triangle = std::make_unique<TTriangle>();
  triangle->SetThreads(Options.Threads);
  // With no value in the constraint files, 20 points per cell are used. The last argument is
  // switched off when crossings are to be reported, which is the case where the run may stop and
  // list them.
  if (!triangle->SetParams(set.PointsPerCell.value_or(20), 1, equalHeight, true,
                           !Options.ReportCrossings)) {
    Err << kPrefix << "the triangulator refused its parameters\n";
    return 1;
  }
  for (size_t i = 0; i < input.size(); ++i) {
    if (!triangle->AddPoint(input[i].X, input[i].Y, input[i].Z)) {
      Err << kPrefix << "the triangulator refused point " << (i + 1) << '\n';
      return 1;
    }
  }
  // The triangulator holds its own copy of the points: the input's room is
  // given back before the run, which is when memory peaks.
  const size_t inputCount = input.size();
  const TBoxSize inputBox = input.empty() ? TBoxSize{} : BoxSize(input);
  // Swapping with a temporary frees the memory at once; clear() would keep the capacity.
  std::vector<TInputPoint>().swap(input);
  if (constrained) {
    std::string error;
    // The clearing is done on a copy, so the merged set stays whole for the check and the summary.
    TConstraintSet lines = set;
    lines.FreePoints.clear();  // added above
    if (!LoadConstraintSet(lines, boundaryConstrains, *triangle, error)) {
      Err << kPrefix << error << '\n';
      return 1;
    }
  }
  const int32_t constraintCount = triangle->ConstraintPolygonCount();

  std::unique_ptr<TProgressBar> bar;
  if (Options.ShowProgress) bar = std::make_unique<TProgressBar>(stderr);
  int32_t crossings = 0;
  const auto start = std::chrono::steady_clock::now();
  const bool done = triangle->Triangulate(crossings, bar.get());
  // The time is taken before the bar is finished, so drawing its end is not counted.
  const double milliseconds = MillisecondsSince(start);
  // The bar is ended before any message is printed, so the two do not share a line on the
  // terminal.
  if (bar) bar->Finish();
  // The crossings are the answer the user asked for, so they go to the output stream even though
  // the status is 1. Returning here skips the commit, and no file is written.
  if (!done && Options.ReportCrossings && crossings > 0) {
    const TDoubleDoubleCont& found = triangle->ConstraintCrossings();
    Out << "constraints: " << constraintCount << '\n' << "crossings: " << found.Count() << '\n';
    for (int32_t k = 1; k <= found.Count(); ++k) {
      TPointXY p;
      found.Get(k, p);
      Out << "crossing: " << Number(p.X) << ' ' << Number(p.Y) << '\n';
    }
    Out.flush();
    Err << kPrefix << "the constraints cross at " << found.Count()
        << (found.Count() == 1 ? " point" : " points") << "; nothing was triangulated\n";
    return 1;
  }
  if (!done) {
    // Constraints are tested first because inputCount leaves their vertices out: a run with no
    // free points but a full boundary must not be told that it has 0 points.
    if (constrained) {
      Err << kPrefix << "the constrained triangulation did not start\n";
    } else if (inputCount < 3) {
      Err << kPrefix << "cannot triangulate " << inputCount
          << (inputCount == 1 ? " point" : " points") << ": at least 3 are needed\n";
    } else {
      Err << kPrefix << WhyTriangulationFailed(inputBox, triangle->LastRunStatus()) << '\n';
    }
    return 1;
  }

  const TTriPointList& points = triangle->GetPoints();
  TTriEdgeList edges;
  triangle->GetEdges(edges);
  std::vector<TTriFace> faces;
  triangle->GetTriangles(faces);

  // An excluded point keeps its record, so that numbers still match slots, and shows itself by a
  // Num of 0.
  int64_t excluded = 0;
  for (int32_t i = 1; i <= points.Count; ++i) {
    if (points.Items[static_cast<size_t>(i)].Num == 0) ++excluded;
  }
  int64_t apexCounts[3] = {0, 0, 0};
  // A list without records may have a null pointer, so that is tested before any slot is read.
  for (int32_t i = 1; edges.Items != nullptr && i <= edges.Count; ++i) {
    const int32_t apex = edges.Items[i].LeftApex;
    if (apex == kApexNoCandidate) ++apexCounts[0];
    if (apex == kApexAllRefused) ++apexCounts[1];
    if (apex == kApexReverseMade) ++apexCounts[2];
  }

  // The verdict is kept until the files and counts are out, and is turned into the status at the
  // very end.
  bool checkFailed = false;
  std::vector<std::pair<std::string, int64_t>> checkCounts;
  if (Options.Check) {
    std::unique_ptr<TProgressBar> checking;
    if (Options.ShowProgress) {
      checking = std::make_unique<TProgressBar>(stderr, "checking");
      // The check is one call that is given no bar to report to, so the bar shows activity in
      // place of a percentage.
      checking->ShowBusy();
    }
    if (constrained) {
      std::vector<check::TConstraintSegment> segments;
      for (const auto& s : triangle->LoadedConstraintSegments()) segments.push_back({s.A, s.B});
      check::TConstrainedInput in;
      // The view starts at slot 1, as slot 0 is unused, and so holds exactly Count records.
      in.Points =
          std::span<const TTriPoint>(points.Items.data() + 1, static_cast<size_t>(points.Count));
      // Adding 1 to a null pointer is not allowed, so without records the view is left at its
      // default.
      if (edges.Items != nullptr) {
        in.Edges = std::span<const TTriEdge>(edges.Items + 1, static_cast<size_t>(edges.Count));
      }
      in.Faces = faces;
      in.Constraints = segments;
      in.BoundaryPoints = set.BoundaryPoints;
      in.BoundaryRings = set.BoundaryRings;
      // The checker is told the same two modes the run used, since it would otherwise judge the
      // result by other rules.
      in.BoundaryIsConstrained = boundaryConstrains;
      in.EqualHeightMode = equalHeight;
      const check::TConstrainedReport report = check::CheckConstrained(in);
      checkCounts = report.Counts();
      checkFailed = !report.Ok();
    } else {
      const check::TCheckReport report = check::CheckTriangulation(*triangle);
      checkCounts = report.Counts();
      checkFailed = !report.Ok();
    }
  }

  if (!Options.EdgesFile.empty()) outputs.SetContent("--edges", EdgeListText(edges));
  if (!Options.ObjFile.empty()) outputs.SetContent("--obj", ObjText(points, faces));
  if (!Options.PlyFile.empty()) outputs.SetContent("--ply", formats::PlyBytes(points, faces));
  if (!Options.SvgFile.empty()) {
    TPicture picture;
    picture.Points = &points;
    picture.Edges = &edges;
    outputs.SetContent("--svg", SvgText(picture));
  }
  // The commit comes before the summary, so a failed write leaves an error message and no counts
  // that look like success.
  if (std::string error; !outputs.Commit(error)) {
    Err << kPrefix << error << '\n';
    return 1;
  }

  // The points line counts all records, including the excluded ones that the next line gives
  // separately.
  Out << "points: " << points.Count << '\n'
      << "excluded: " << excluded << '\n'
      << "edges: " << edges.Count << '\n'
      << "triangles: " << faces.size() << '\n'
      << "left_apex_-1: " << apexCounts[0] << '\n'
      << "left_apex_-2: " << apexCounts[1] << '\n'
      << "left_apex_-3: " << apexCounts[2] << '\n'
      << "time_ms: " << FormatMilliseconds(milliseconds) << '\n';
  if (constrained) {
    // A triangle is flat when its three heights are exactly equal, with no tolerance: 5, 5, 5
    // counts and 5, 5, 5.001 does not.
    int64_t flat = 0;
    for (const TTriFace& f : faces) {
      const double z = points.Items[static_cast<size_t>(f.A)].Z;
      flat += points.Items[static_cast<size_t>(f.B)].Z == z &&
                      points.Items[static_cast<size_t>(f.C)].Z == z
                  ? 1
                  : 0;
    }
    Out << "constraints: " << constraintCount << '\n'
        << "constraint_segments: " << triangle->LoadedConstraintSegments().size() << '\n'
        << "crossings: " << triangle->ConstraintCrossings().Count() << '\n'
        << "flat_triangles: " << flat << '\n'
        << "boundary_kept_triangles: " << (set.BoundaryRings.empty() ? 0 : faces.size()) << '\n';
  }
  for (const auto& [name, value] : checkCounts) Out << name << ": " << value << '\n';
  Out.flush();
  if (checkFailed) {
    Err << kPrefix << "the triangulation check failed (see the counts above)\n";
    return 1;
  }
  return 0;
}

// Indexes the points on a grid, traces one ring around them, and writes it as a list, GeoJSON or a
// picture. Heights are read but have no effect on the ring.
int RunOutline(const TOutlineOptions& Options, std::ostream& Out, std::ostream& Err) {
  TOutputSet outputs;
  std::vector<TInputPoint> input;
  if (!PrepareRun(Options.Input,
                  {{"--out", &Options.OutFile},
                   {"--svg", &Options.SvgFile},
                   {"--geojson", &Options.GeoJsonFile}},
                  outputs, input, Err)) {
    return 1;
  }
  // The count is tested before the line test, so that one or two points get the message about
  // their number.
  if (input.size() < 3) {
    Err << kPrefix << "cannot trace an outline of " << input.size()
        << (input.size() == 1 ? " point" : " points") << ": at least 3 are needed\n";
    return 1;
  }
  if (OnOneLine(input)) {
    Err << kPrefix << kAllOnOneLineOutlineText << '\n';
    return 1;
  }

  auto index = std::make_unique<TSpatInd>();
  TDoubleDoubleCont outlinePoints;
  index->Clear();
  for (size_t i = 0; i < input.size(); ++i) {
    const TPointXY p{input[i].X, input[i].Y};
    // The index gets i + 1 as the point's number, and outlinePoints numbers the same point alike
    // by order of adding. Both must be filled in step, because the outline's entries are looked up
    // in outlinePoints.
    if (!index->AddPoint(p, static_cast<int32_t>(i + 1), 1)) {
      Err << kPrefix << "the spatial index refused point " << (i + 1) << '\n';
      return 1;
    }
    outlinePoints.Add(p);
  }

  TIntCont outline;
  TIntCont candidates;
  TIntCont secondIds;
  const auto start = std::chrono::steady_clock::now();
  // Building the grid is part of the measured time. It fails when the box has no usable area,
  // which the line test does not fully rule out: a very thin cloud can still get here.
  if (!index->Build(10, true)) {
    Err << kPrefix << WhyIndexFailed(input) << '\n';
    return 1;
  }
  std::unique_ptr<TProgressBar> bar;
  if (Options.ShowProgress) bar = std::make_unique<TProgressBar>(stderr, "tracing");
  const bool traced =
      TraceOutline(outlinePoints, *index, outline, candidates, secondIds, bar.get());
  if (bar) bar->Finish();
  // Nothing has been handed to the output set yet, so existing files keep their content.
  if (!traced) {
    Err << kPrefix << "the outline tracing found no simple ring through the points\n";
    return 1;
  }
  const double milliseconds = MillisecondsSince(start);

  if (!Options.OutFile.empty()) outputs.SetContent("--out", OutlineListText(outline));
  if (!Options.GeoJsonFile.empty()) {
    outputs.SetContent("--geojson", GeoJsonText(outlinePoints, outline));
  }
  if (!Options.SvgFile.empty()) {
    // The picture needs points in the triangulator's layout, with slot 0 unused. Num is set to the
    // point's number because a 0 would have it drawn as an excluded point.
    TTriPointList points;
    points.Count = static_cast<int32_t>(input.size());
    points.Capacity = points.Count;
    points.Items.resize(input.size() + 1);
    for (size_t i = 0; i < input.size(); ++i) {
      points.Items[i + 1] = TTriPoint{
          .X = input[i].X, .Y = input[i].Y, .Z = input[i].Z, .Num = static_cast<int32_t>(i + 1)};
    }
    TPicture picture;
    picture.Points = &points;
    picture.OutlinePoints = &outlinePoints;
    picture.Outline = &outline;
    outputs.SetContent("--svg", SvgText(picture));
  }
  if (std::string error; !outputs.Commit(error)) {
    Err << kPrefix << error << '\n';
    return 1;
  }
  // Entries are counted as the outline holds them, so a closing entry that repeats the first point
  // is included.
  Out << "points: " << input.size() << '\n'
      << "entries: " << outline.Count() << '\n'
      << "time_ms: " << FormatMilliseconds(milliseconds) << '\n';
  Out.flush();
  return 0;
}

}  // namespace varnel::cli
