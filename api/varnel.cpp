/*
 * Turns point arrays into meshes, outlines and crossing points by driving the engine's objects and
 * translating between their 1-based int32 numbers and the 0-based indices of the results. The
 * public functions wrap either form of point input in a TPointSource, or flatten nested polylines,
 * and pass it to Run, TraceRing or Cross. Those check counts first, then feed an engine object,
 * run it and copy its output. Results start out as kBadInput, so an early return for bad input
 * needs only a message; kDone is set last. std::bad_alloc inside the engine work becomes
 * kOutOfMemory.
 */
#include "api/varnel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "base/containers.hpp"
#include "base/crossing.hpp"
#include "base/lcg_random.hpp"
#include "base/spatial_index.hpp"
#include "engine/outline.hpp"
#include "engine/progress.hpp"
#include "engine/triangle.hpp"

namespace varnel {
namespace {

// Point numbers of the engine are int32 and start at 1.
constexpr size_t kMaxPoints = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 1;

// Either form of input, read point by point.
struct TPointSource {
  const Point* Points = nullptr;
  const double* Coordinates = nullptr;
  size_t Dimensions = 3;
  size_t Count = 0;

  [[nodiscard]] Point At(size_t I) const {
    if (Points != nullptr) return Points[I];
    const double* p = Coordinates + I * Dimensions;
    return {p[0], p[1], Dimensions == 3 ? p[2] : 0.0};
  }
};

std::string PointCountText(size_t Count) {
  return std::to_string(Count) + (Count == 1 ? " point" : " points");
}

// False, with the reason, when the input cannot be handed to the engine.
bool SourceOf(std::span<const double> Coordinates, size_t Dimensions, TPointSource& Source,
              std::string& Message) {
  // This test has to come first: with Dimensions 0 the remainder below would divide by zero.
  if (Dimensions != 2 && Dimensions != 3) {
    Message = "points need 2 or 3 coordinates each, not " + std::to_string(Dimensions);
    return false;
  }
  // Seven numbers with Dimensions 3 leave a remainder of 1 and are refused rather than cut short.
  // An empty array passes as 0 points.
  if (Coordinates.size() % Dimensions != 0) {
    Message = std::to_string(Coordinates.size()) + " coordinates do not make whole points of " +
              std::to_string(Dimensions);
    return false;
  }
  // The source borrows the array, so the caller's span has to stay valid until the run returns.
  Source.Coordinates = Coordinates.data();
  Source.Dimensions = Dimensions;
  Source.Count = Coordinates.size() / Dimensions;
  return true;
}

// Run and TraceRing call this before they number any point; the limit keeps index + 1 within
// int32. Z has to be finite too, even for an outline. The message names the first bad point by its
// 0-based index.
bool CheckPoints(const TPointSource& Source, std::string& Message) {
  if (Source.Count > kMaxPoints) {
    Message =
        "at most " + std::to_string(kMaxPoints) + " points, not " + std::to_string(Source.Count);
    return false;
  }
  for (size_t i = 0; i < Source.Count; ++i) {
    const Point p = Source.At(i);
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) {
      Message = "point " + std::to_string(i) + " has a coordinate that is not a finite number";
      return false;
    }
  }
  return true;
}

// The engine's reporter: hands each new percentage to the callback and asks
// the run to stop when the callback or the stop token says so.
class TCallbackProgress final : public IProgress {
 public:
  TCallbackProgress(const ProgressCallback& Callback, std::stop_token Stop)
      : FCallback(Callback), FStop(std::move(Stop)) {}

  int32_t GetMin() override { return 0; }
  void SetMin(int32_t) override {}
  int32_t GetMax() override { return 100; }
  void SetMax(int32_t) override {}
  int32_t GetPosition() override { return FPosition; }
  void SetPosition(int32_t Value) override {
    // A repeated value is dropped, so the callback hears changes only. Once it returns false the
    // stop stays set, whatever it returns later, until SetStop(false).
    if (Value == FPosition) return;
    FPosition = Value;
    if (FCallback && !FCallback(Value)) FStopAsked = true;
  }
  void Refresh() override {}
  void SetStop(bool Value) override { FStopAsked = Value; }
  // The stop token is asked afresh on each call, since another thread may request the stop at any
  // moment.
  bool GetStop() override { return FStopAsked || FStop.stop_requested(); }

 private:
  // Held by reference: the options passed to Run have to outlive the reporter, which is a local
  // there.
  const ProgressCallback& FCallback;
  std::stop_token FStop;
  // Starts outside 0 .. 100, so a first report of 0 counts as a change and reaches the callback.
  int32_t FPosition = -1;
  bool FStopAsked = false;
};

// Empties the index arrays but leaves in Points whatever was copied so far. Result is a reference,
// so a plain return would copy the mesh; it is moved from instead, and callers return at once
// without using it again.
Mesh Fail(Mesh& Result, RunStatus Status, std::string Message) {
  Result.Status = Status;
  Result.Message = std::move(Message);
  Result.Triangles.clear();
  Result.Edges.clear();
  Result.Excluded.clear();
  return std::move(Result);
}

// The rings of a polygon as the engine takes them; false when the sizes do
// not add up to the vertex count or a coordinate is not finite.
bool RingsOf(const Polygon& P, std::vector<TPointXY>& Points, std::vector<int32_t>& Sizes) {
  if (P.Points.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  // Run reuses both vectors from one polygon to the next. After an early false they may hold part
  // of this polygon or the sizes of the previous one, so they may be used only when the result is
  // true.
  Points.clear();
  for (const Point& p : P.Points) {
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
    Points.push_back({p.X, p.Y});
  }
  Sizes = P.RingSizes;
  if (Sizes.empty()) Sizes.push_back(static_cast<int32_t>(Points.size()));
  // Summed in 64 bits, so many large int32 sizes cannot overflow before the comparison.
  int64_t total = 0;
  for (const int32_t size : Sizes) {
    // Each size is tested, not just the sum: for 7 vertices, sizes 8 and -1 would add up
    // correctly.
    if (size < 0) return false;
    total += size;
  }
  return total == static_cast<int64_t>(Points.size());
}

// Feeds points, then constraints, then the boundary to one TTriangle, runs it and converts its
// 1-based output. Each failure leaves through Fail, so no partial index arrays are returned.
Mesh Run(const TPointSource& Source, const TriangulateOptions& Options) {
  Mesh result;
  std::string message;
  if (!CheckPoints(Source, message)) return Fail(result, RunStatus::kBadInput, message);
  if (Options.Threads < 0) {
    return Fail(result, RunStatus::kBadInput,
                "threads: 0 (automatic) or more, not " + std::to_string(Options.Threads));
  }
  // Constraint vertices count towards the minimum of 3: an empty cloud with one four-vertex
  // constraint goes on, two points alone do not.
  size_t constraintPoints = 0;
  for (const Polygon& c : Options.Constraints) constraintPoints += c.Points.size();
  if (Source.Count + constraintPoints < 3) {
    return Fail(result, RunStatus::kTooFewPoints,
                "cannot triangulate " + PointCountText(Source.Count) + ": at least 3 are needed");
  }
  try {
    auto triangle = std::make_unique<TTriangle>();
    // The parameters of the demo window and varnel-cli: 20 points a cell,
    // cell margin 1; crossings of constraints are resolved.
    if (!triangle->SetParams(20, 1, Options.EqualHeight, true, true)) {
      return Fail(result, RunStatus::kBadInput, "the triangulator refused its parameters");
    }
    triangle->SetThreads(Options.Threads);
    result.Points.reserve(Source.Count);
    for (size_t i = 0; i < Source.Count; ++i) {
      const Point p = Source.At(i);
      // The copy keeps input order, and duplicates stay in it, so index i here matches engine
      // number i + 1 in the conversions below.
      result.Points.push_back(p);
      static_cast<void>(triangle->AddPoint(p.X, p.Y, p.Z));
    }

    std::vector<TPointXY> ring;
    std::vector<int32_t> sizes;
    for (size_t i = 0; i < Options.Constraints.size(); ++i) {
      const Polygon& c = Options.Constraints[i];
      if (!RingsOf(c, ring, sizes) || !triangle->AddConstraintPolygon(ring, sizes, c.Height)) {
        return Fail(result, RunStatus::kBadInput,
                    "constraint " + std::to_string(i) +
                        " was refused: its ring sizes do not add up to its vertex count, or a "
                        "coordinate or its height is not a finite number");
      }
    }
    if (!Options.Boundary.Points.empty()) {
      std::vector<T3Double> boundary;
      // The outcome is kept while the ring is copied; the test below then stops at a false before
      // the engine sees the data.
      const bool rings = RingsOf(Options.Boundary, ring, sizes);
      for (const TPointXY& p : ring) boundary.push_back({p.X, p.Y, 0});
      if (!rings || !triangle->SetBoundary(boundary.data(), static_cast<int32_t>(boundary.size()),
                                           sizes.data(), static_cast<int32_t>(sizes.size()))) {
        return Fail(result, RunStatus::kBadInput,
                    "the boundary was refused: its ring sizes do not add up to its vertex count, "
                    "or a coordinate is not a finite number");
      }
    }

    TCallbackProgress progress(Options.Progress, Options.Stop);
    int32_t crossings = 0;
    if (!triangle->Triangulate(crossings, &progress)) {
      // A false result has two causes. The reporter tells them apart: if a stop was asked for, the
      // run counts as stopped, otherwise as degenerate input.
      if (progress.GetStop()) {
        return Fail(result, RunStatus::kStopped,
                    "the triangulation was stopped at " +
                        std::to_string(std::max(progress.GetPosition(), 0)) + " %");
      }
      return Fail(result, RunStatus::kDegenerate,
                  "the triangulation did not start: the " + PointCountText(Source.Count) +
                      " need at least 3 distinct places and a bounding box with a usable area "
                      "(not all on one line parallel to an axis, not so far apart that the "
                      "area overflows)");
    }

    const TTriPointList& points = triangle->GetPoints();
    // Points the engine adds itself (crossings of constraints) follow the input.
    for (int32_t i = static_cast<int32_t>(Source.Count) + 1; i <= points.Count; ++i) {
      const TTriPoint& p = points.Items[static_cast<size_t>(i)];
      result.Points.push_back({p.X, p.Y, p.Z});
    }
    // Num 0 marks a point the engine left out. Walking the list upwards makes Excluded ascending,
    // and the point itself stays in Points so that later indices do not shift.
    for (int32_t i = 1; i <= points.Count; ++i) {
      if (points.Items[static_cast<size_t>(i)].Num == 0) result.Excluded.push_back(i - 1);
    }

    std::vector<TTriFace> faces;
    triangle->GetTriangles(faces);
    result.Triangles.reserve(faces.size() * 3);
    for (const TTriFace& f : faces) {
      result.Triangles.insert(result.Triangles.end(), {f.A - 1, f.B - 1, f.C - 1});
    }
    faces = {};

    TTriEdgeList edges;
    triangle->GetEdges(edges);
    // An upper bound, as dropped edges are skipped below; a negative count is treated as 0 before
    // the cast to size_t.
    result.Edges.reserve(static_cast<size_t>(std::max(edges.Count, 0)) * 2);
    for (int32_t e = 1; edges.Items != nullptr && e <= edges.Count; ++e) {
      const TTriEdge& edge = edges.Items[e];
      if (edge.FromPoint <= 0 || edge.ToPoint <= 0) continue;  // dropped
      result.Edges.insert(result.Edges.end(), {edge.FromPoint - 1, edge.ToPoint - 1});
    }
  } catch (const std::bad_alloc&) {
    return Fail(result, RunStatus::kOutOfMemory, "out of memory");
  }
  result.Status = RunStatus::kDone;
  return result;
}

// Fills a spatial index and a point list in the same order, traces the outline over both and
// converts the chain to 0-based indices.
OutlineResult TraceRing(const TPointSource& Source) {
  OutlineResult result;
  if (!CheckPoints(Source, result.Message)) return result;
  if (Source.Count < 3) {
    result.Status = RunStatus::kTooFewPoints;
    result.Message =
        "cannot trace an outline of " + PointCountText(Source.Count) + ": at least 3 are needed";
    return result;
  }
  try {
    auto index = std::make_unique<TSpatInd>();
    TDoubleDoubleCont points;
    for (size_t i = 0; i < Source.Count; ++i) {
      const Point p = Source.At(i);
      const TPointXY xy{p.X, p.Y};
      // The index gets number i + 1, the same as the point's 1-based position in the list, so a
      // number in the chain identifies one input point.
      static_cast<void>(index->AddPoint(xy, static_cast<int32_t>(i + 1), 1));
      points.Add(xy);
    }
    // 10 points a cell, as the demo window and varnel-cli build it.
    if (!index->Build(10, true)) {
      result.Status = RunStatus::kDegenerate;
      result.Message = "cannot build the spatial index over the " + PointCountText(Source.Count) +
                       ": their bounding box has no usable area (all at one place, on one line "
                       "parallel to an axis, or so far apart that the area overflows)";
      return result;
    }
    TIntCont chain;
    TIntCont candidates;
    TIntCont secondIds;
    if (!TraceOutline(points, *index, chain, candidates, secondIds)) {
      result.Status = RunStatus::kDegenerate;
      result.Message = "the outline tracing failed";
      return result;
    }
    // The chain repeats its first point at the end.
    const int32_t count = chain.Count() > 0 ? chain.Count() - 1 : 0;
    result.Ring.reserve(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) result.Ring.push_back(chain.Get(i) - 1);
  } catch (const std::bad_alloc&) {
    // Memory may run out while the ring is being filled, so a partial one is discarded.
    result.Ring.clear();
    result.Status = RunStatus::kOutOfMemory;
    result.Message = "out of memory";
    return result;
  }
  result.Status = RunStatus::kDone;
  return result;
}

// Checks that Sizes divides Vertices exactly, since the loop below reads by those sizes without
// further bounds checks. Then each polyline goes to the engine by itself, and the crossing points
// are copied out with z 0.
CrossingsResult Cross(std::span<const Point> Vertices, std::span<const int32_t> Sizes) {
  CrossingsResult result;
  uint64_t total = 0;
  for (size_t i = 0; i < Sizes.size(); ++i) {
    // Refused before the cast to uint64_t, which would turn a negative size into a huge one.
    if (Sizes[i] < 0) {
      result.Message = "polyline " + std::to_string(i) + " has a negative vertex count";
      return result;
    }
    total += static_cast<uint64_t>(Sizes[i]);
  }
  if (total != Vertices.size()) {
    result.Message = "the polylines' sizes add up to " + std::to_string(total) + " vertices, not " +
                     std::to_string(Vertices.size());
    return result;
  }
  // Keeps i + 1, the number each polyline is given below, within int32.
  if (Sizes.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    result.Message = "too many polylines";
    return result;
  }
  try {
    auto engine = std::make_unique<TIntersect>();
    std::vector<TPointXY> xy;
    size_t first = 0;
    for (size_t i = 0; i < Sizes.size(); ++i) {
      const auto size = static_cast<size_t>(Sizes[i]);
      xy.clear();
      for (size_t k = first; k < first + size; ++k) xy.push_back({Vertices[k].X, Vertices[k].Y});
      // Moves on to the next polyline: sizes 2 and 3 read vertices 0 .. 1, then 2 .. 4.
      first += size;
      static_cast<void>(
          engine->AddPolyline(xy.data(), &Sizes[i], 1, 0, 0, 0, static_cast<int32_t>(i + 1)));
    }
    if (!engine->FindCrossings(0, true, nullptr)) {
      // Nothing to search: no crossing.
      if (engine->Failure() != TCrossFailure::NoVertices) {
        result.Message = CrossFailureText(engine->Failure());
        return result;
      }
    }
    const TDoubleDoubleCont& points = engine->GetCrossingPoints();
    result.Points.reserve(static_cast<size_t>(points.Count()));
    for (int32_t i = 1; i <= points.Count(); ++i) {
      TPointXY p;
      points.Get(i, p);
      result.Points.push_back({p.X, p.Y, 0.0});
    }
  } catch (const std::bad_alloc&) {
    result.Points.clear();
    result.Status = RunStatus::kOutOfMemory;
    result.Message = "out of memory";
    return result;
  }
  result.Status = RunStatus::kDone;
  return result;
}

}  // namespace

CrossingsResult FindCrossings(std::span<const Point> Vertices, std::span<const int32_t> Sizes) {
  return Cross(Vertices, Sizes);
}

// Flattens the lines into the form Cross takes: lines of 2 and 3 vertices become 5 vertices with
// sizes 2 and 3. An empty line keeps its place as size 0, so polyline numbers still match the
// input.
CrossingsResult FindCrossings(const std::vector<std::vector<Point>>& Polylines) {
  std::vector<Point> vertices;
  std::vector<int32_t> sizes;
  for (const std::vector<Point>& line : Polylines) {
    // Checked before the cast below, which could not hold a larger size.
    if (line.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      CrossingsResult result;
      result.Message = "a polyline has too many vertices";
      return result;
    }
    vertices.insert(vertices.end(), line.begin(), line.end());
    sizes.push_back(static_cast<int32_t>(line.size()));
  }
  return Cross(vertices, sizes);
}

Mesh Triangulate(std::span<const Point> Points, const TriangulateOptions& Options) {
  TPointSource source;
  // Dimensions keeps its default here, as At does not use it when Points is set.
  source.Points = Points.data();
  source.Count = Points.size();
  return Run(source, Options);
}

Mesh Triangulate(std::span<const double> Coordinates, size_t Dimensions,
                 const TriangulateOptions& Options) {
  TPointSource source;
  Mesh result;
  // On refusal the message is already in result, and its default status is kBadInput.
  if (!SourceOf(Coordinates, Dimensions, source, result.Message)) return result;
  return Run(source, Options);
}

OutlineResult Outline(std::span<const Point> Points) {
  TPointSource source;
  source.Points = Points.data();
  source.Count = Points.size();
  return TraceRing(source);
}

OutlineResult Outline(std::span<const double> Coordinates, size_t Dimensions) {
  TPointSource source;
  OutlineResult result;
  if (!SourceOf(Coordinates, Dimensions, source, result.Message)) return result;
  return TraceRing(source);
}

std::vector<Point> DemoPoints() {
  std::vector<Point> points;
  points.reserve(kDemoPointCount);
  // The generator delivers one point a call, and the lambda appends it to the local vector in that
  // order.
  GenerateDemoCloud([&points](double X, double Y, double Z) { points.push_back({X, Y, Z}); });
  return points;
}

}  // namespace varnel
