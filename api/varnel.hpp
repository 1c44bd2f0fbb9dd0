#pragma once
// The plain entry point of the engine, for programs that want a mesh from a
// point cloud and no record-level interface: points in, flat 0-based index
// arrays out. Every call runs the engine's own objects (TTriangle,
// TSpatInd) with the parameters the demo window and varnel-cli use, and adds
// no geometry of its own.
//
//   std::vector<varnel::Point> points = ...;
//   varnel::Mesh mesh = varnel::Triangulate(points);
//   if (!mesh.Ok()) std::cerr << mesh.Message << '\n';
//   for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
//     // mesh.Triangles[3 * t], [3 * t + 1], [3 * t + 2]: counter-clockwise
//   }
//
// Calls share no state: several may run at once on different threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace varnel {

struct Point {
  double X = 0;
  double Y = 0;
  double Z = 0;  // carried along (a height); the triangulation is planar in x, y
};

enum class RunStatus : int32_t {
  kDone = 0,
  kBadInput,      // a coordinate that is not a finite number, a malformed array, too many points
  kTooFewPoints,  // fewer than 3 points
  kDegenerate,    // fewer than 3 distinct places, or a bounding box without a usable area
  kStopped,       // the stop token or the progress callback asked the run to stop
  kOutOfMemory,
};

// A line, a ring or a polygon with holes: Points ring after ring (x, y; z
// is not read), RingSizes the vertex count of each ring (empty: one ring of
// all the points). A ring whose last vertex repeats its first is closed.
struct Polygon {
  std::vector<Point> Points;
  std::vector<int32_t> RingSizes;
  double Height = 0;  // of a constraint: the height its vertices take
};

// Called with the percentage done (0 .. 100) each time it changes, on the
// thread that runs the triangulation; returning false asks the run to stop.
using ProgressCallback = std::function<bool(int32_t Percent)>;

struct TriangulateOptions {
  // The most threads the run may use, the calling one included: 1 keeps it
  // on the calling thread, 0 takes as many as the machine has. Only a large
  // cloud's Delaunay mesh is made in parallel; the result is the same.
  int32_t Threads = 0;
  // Lines and polygons whose segments become edges of the result (their
  // crossings inserted first); their vertices join the points, after the
  // input's, at their polygon's height.
  std::vector<Polygon> Constraints;
  // Keeps the triangles whose centroid lies inside (ring 1 outer, further
  // rings holes); none when it has no point. Give its rings as constraints
  // too for a mesh that follows it exactly.
  Polygon Boundary;
  // Between two points of one height, the apex is taken from another height
  // where that keeps the triangle sound: fewer flat triangles along contours.
  bool EqualHeight = false;
  ProgressCallback Progress;  // none: no calls
  std::stop_token Stop;       // a stop request ends the run with kStopped
};

struct Mesh {
  RunStatus Status = RunStatus::kBadInput;
  std::string Message;  // empty when done; otherwise what went wrong, in words
  // The points triangulated, in input order: triangle and edge indices
  // refer to this list.
  std::vector<Point> Points;
  std::vector<int32_t> Triangles;  // three indices a triangle, counter-clockwise
  std::vector<int32_t> Edges;      // two indices an edge, each edge once
  std::vector<int32_t> Excluded;   // points left out as another's duplicate (same x, y), ascending

  [[nodiscard]] bool Ok() const { return Status == RunStatus::kDone; }
  [[nodiscard]] size_t TriangleCount() const { return Triangles.size() / 3; }
  [[nodiscard]] size_t EdgeCount() const { return Edges.size() / 2; }
};

// Triangulates the points: every triangle's circumcircle holds no other
// point. On failure Status and Message say why, and the index arrays are
// empty.
[[nodiscard]] Mesh Triangulate(std::span<const Point> Points,
                               const TriangulateOptions& Options = {});
// The same for Dimensions (2 or 3) numbers a point, x y [z], one point after
// the other; z is 0 for 2.
[[nodiscard]] Mesh Triangulate(std::span<const double> Coordinates, size_t Dimensions,
                               const TriangulateOptions& Options = {});

struct OutlineResult {
  RunStatus Status = RunStatus::kBadInput;
  std::string Message;
  // A closed ring of point indices around the cloud (the last one joins the
  // first, which is not repeated).
  std::vector<int32_t> Ring;

  [[nodiscard]] bool Ok() const { return Status == RunStatus::kDone; }
};

// Traces a concave outline of the cloud (x and y; z is not read).
[[nodiscard]] OutlineResult Outline(std::span<const Point> Points);
[[nodiscard]] OutlineResult Outline(std::span<const double> Coordinates, size_t Dimensions);

struct CrossingsResult {
  RunStatus Status = RunStatus::kBadInput;
  std::string Message;
  // The distinct points where polylines cross or touch one another or
  // themselves, in the order found (z is 0).
  std::vector<Point> Points;

  [[nodiscard]] bool Ok() const { return Status == RunStatus::kDone; }
};

// Finds every crossing of the polylines exactly (x and y; z is not read).
// Vertices holds the polylines one after the other, Sizes the vertex count
// of each; a polyline whose last vertex repeats its first is a closed ring.
// Neighbouring segments of one polyline meeting at their shared vertex, and
// open polylines joined end to end, do not cross.
[[nodiscard]] CrossingsResult FindCrossings(std::span<const Point> Vertices,
                                            std::span<const int32_t> Sizes);
[[nodiscard]] CrossingsResult FindCrossings(const std::vector<std::vector<Point>>& Polylines);

// The demo window's cloud: 1000 points with whole-number coordinates.
[[nodiscard]] std::vector<Point> DemoPoints();

}  // namespace varnel
