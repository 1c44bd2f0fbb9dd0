// libFuzzer target: bytes -> a point set rich in degeneracies -> triangulate
// with the demo parameters and with tiny cells. A run that returns true on
// finite input must pass every check, and a run that reads no apex from the
// mesh, or reads them from a mesh made in slabs, or searches every step in
// full, must make the same edge records; any input must end without a crash.
//
// Byte format (everything optional, missing bytes read as 0):
//   byte 0: bits 0-2 pick a coordinate scale, bit 3 an offset far from 0,
//           bit 4 squashes y by 2^-40 (a box far longer than high);
//   then records, each led by a tag byte t:
//     t < 200        one lattice point, x = t % 16, y = next byte % 16
//     200 <= t < 240 a collinear run: start (2 bytes), step (2 bytes),
//                    length (1 byte) on a 32 x 32 lattice
//     240 <= t < 250 repeat the last point (a duplicate)
//     t >= 250       one point from 16 raw bytes (may be NaN or infinite)

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "check/constrained_checker.hpp"
#include "check/triangulation_checker.hpp"
#include "engine/triangle.hpp"

namespace {

constexpr size_t kMaxPoints = 3000;

class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  [[nodiscard]] bool More() const { return FPos < FSize; }
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  double Raw() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

struct TXY {
  double X, Y;
};

std::vector<TXY> Decode(const uint8_t* data, size_t size) {
  TReader in(data, size);
  const uint8_t head = in.Byte();
  static constexpr double kScales[8] = {1.0, 0.1, 1e-3, 7.0, 1e6, 1e-9, 0.3333333333333333, 1e12};
  const double scale = kScales[head & 7];
  const double offset = (head & 8) != 0 ? 123456.789 : 0.0;
  const double yScale = (head & 16) != 0 ? std::ldexp(scale, -40) : scale;
  const auto place = [&](double i, double j) {
    return TXY{offset + i * scale, offset + j * yScale};
  };
  std::vector<TXY> points;
  while (in.More() && points.size() < kMaxPoints) {
    const uint8_t t = in.Byte();
    if (t < 200) {
      points.push_back(place(t % 16, in.Byte() % 16));
    } else if (t < 240) {
      const int x0 = in.Byte() % 32, y0 = in.Byte() % 32;
      const int dx = in.Byte() % 7 - 3, dy = in.Byte() % 7 - 3;
      const int n = in.Byte() % 40;
      for (int k = 0; k < n && points.size() < kMaxPoints; ++k)
        points.push_back(place(x0 + k * dx, y0 + k * dy));
    } else if (t < 250) {
      if (!points.empty()) points.push_back(points.back());
    } else {
      const double x = in.Raw();
      const double y = in.Raw();
      points.push_back({x, y});
    }
  }
  return points;
}

bool Triangulate(varnel::TTriangle& triangle, const std::vector<TXY>& points, int32_t pointsPerCell,
                 bool meshApexes, int32_t meshSlabs = 0, bool narrowSearch = true) {
  static_cast<void>(triangle.SetParams(pointsPerCell, 1, false, true, true));
  triangle.SetMeshApexes(meshApexes);
  triangle.SetNarrowSearch(narrowSearch);
  triangle.SetMeshSlabs(meshSlabs);
  for (size_t i = 0; i < points.size(); ++i) {
    static_cast<void>(triangle.AddPoint(points[i].X, points[i].Y, static_cast<double>(i % 7)));
  }
  int32_t crossings = 0;
  return triangle.Triangulate(crossings, nullptr);
}

std::vector<varnel::TTriEdge> Records(const varnel::TTriangle& triangle) {
  std::vector<varnel::TTriEdge> records;
  for (int32_t e = 1; e <= triangle.EdgeCount(); ++e) records.push_back(triangle.Edge(e));
  return records;
}

bool SameRecords(const std::vector<varnel::TTriEdge>& a, const std::vector<varnel::TTriEdge>& b) {
  if (a.size() != b.size()) return false;
  for (size_t e = 0; e < a.size(); ++e) {
    const varnel::TTriEdge& x = a[e];
    const varnel::TTriEdge& y = b[e];
    if (x.FromPoint != y.FromPoint || x.ToPoint != y.ToPoint || x.LeftApex != y.LeftApex ||
        x.RightApex != y.RightApex || x.Done != y.Done || x.Used != y.Used || x.Poly != y.Poly ||
        x.TwinApex != y.TwinApex) {
      return false;
    }
  }
  return true;
}

// One triangulator at a time: a grid of tiny cells can take much memory.
void Run(const std::vector<TXY>& points, int32_t pointsPerCell, bool finite, bool withSlabs) {
  bool done = false;
  std::vector<varnel::TTriEdge> records;
  {
    varnel::TTriangle triangle;
    done = Triangulate(triangle, points, pointsPerCell, true);
    records = Records(triangle);
    if (done && finite) {
      const varnel::check::TCheckReport report = varnel::check::CheckTriangulation(triangle);
      if (!report.Ok()) {
        std::fprintf(stderr, "triangulation check failed: %zu points, PointsPerCell %d\n",
                     points.size(), pointsPerCell);
        for (const auto& [name, value] : report.Counts()) {
          std::fprintf(stderr, "  %s: %lld\n", name.c_str(), static_cast<long long>(value));
        }
        std::abort();
      }
    }
  }
  {
    varnel::TTriangle searched;
    if (Triangulate(searched, points, pointsPerCell, false) != done ||
        !SameRecords(records, Records(searched))) {
      std::fprintf(stderr, "mesh apexes changed the records: %zu points, PointsPerCell %d\n",
                   points.size(), pointsPerCell);
      std::abort();
    }
  }
  {
    varnel::TTriangle full;
    if (Triangulate(full, points, pointsPerCell, false, 0, false) != done ||
        !SameRecords(records, Records(full))) {
      std::fprintf(stderr, "the narrow search changed the records: %zu points, PointsPerCell %d\n",
                   points.size(), pointsPerCell);
      std::abort();
    }
  }
  if (!withSlabs) return;
  const int32_t slabs = 2 + static_cast<int32_t>(points.size() % 6);
  varnel::TTriangle slabbed;
  // With the point-pair map pruned as a large run's is.
  slabbed.SetEdgeMapPruningAbove(0);
  if (Triangulate(slabbed, points, pointsPerCell, true, slabs) != done ||
      !SameRecords(records, Records(slabbed))) {
    std::fprintf(
        stderr,
        "a mesh in %d slabs, the map pruned, changed the records: %zu points, PointsPerCell %d\n",
        slabs, points.size(), pointsPerCell);
    std::abort();
  }
}

// The same points with constraints: the first points, in runs of 2 to 5
// chosen by the input, become polylines (some closed), heights by run; with
// bit 7 of the first byte the box of the points with a hole in its middle
// quarter is the boundary, loaded as constraints too. With the equal-height
// mode off and on, the run must end without a sanitizer finding and give
// the same records without the mesh's apexes, and pass the constrained
// checker (with the mode on, all but its circle test).
void RunConstrained(const uint8_t* data, size_t size, const std::vector<TXY>& points) {
  if (size < 2 || points.size() < 3) return;
  const size_t lines = std::min<size_t>(data[1] % 8, points.size() / 2);
  std::vector<std::vector<varnel::TPointXY>> polylines;
  size_t next = 0;
  for (size_t l = 0; l < lines && next + 1 < points.size(); ++l) {
    const size_t n = std::min<size_t>(2 + data[(2 + l) % size] % 4, points.size() - next);
    std::vector<varnel::TPointXY> line;
    for (size_t k = 0; k < n; ++k) line.push_back({points[next + k].X, points[next + k].Y});
    if (n >= 3 && data[(3 + l) % size] % 3 == 0) line.push_back(line.front());
    polylines.push_back(line);
    next += n;
  }
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (const TXY& p : points) {
    x1 = std::fmin(x1, p.X);
    y1 = std::fmin(y1, p.Y);
    x2 = std::fmax(x2, p.X);
    y2 = std::fmax(y2, p.Y);
  }
  std::vector<varnel::TPointXY> ring;
  std::vector<int32_t> rings;
  if ((data[0] & 128) != 0 && x2 > x1 && y2 > y1) {
    const double w = x2 - x1, h = y2 - y1;
    ring = {{x1, y1},
            {x2, y1},
            {x2, y2},
            {x1, y2},
            {x1 + 0.375 * w, y1 + 0.375 * h},
            {x1 + 0.375 * w, y1 + 0.625 * h},
            {x1 + 0.625 * w, y1 + 0.625 * h},
            {x1 + 0.625 * w, y1 + 0.375 * h}};
    rings = {4, 4};
  }
  for (const bool equalHeight : {false, true}) {
    std::vector<varnel::TTriEdge> records;
    bool done = false;
    for (const bool mesh : {true, false}) {
      varnel::TTriangle t;
      static_cast<void>(t.SetParams(size % 3 == 0 ? 2 : 20, 1, equalHeight, true, true));
      t.SetMeshApexes(mesh);
      for (size_t i = next; i < points.size(); ++i) {
        static_cast<void>(t.AddPoint(points[i].X, points[i].Y, static_cast<double>(i % 3)));
      }
      for (size_t l = 0; l < polylines.size(); ++l) {
        const int32_t sizes[] = {static_cast<int32_t>(polylines[l].size())};
        static_cast<void>(t.AddConstraintPolygon(polylines[l], sizes, static_cast<double>(l % 3)));
      }
      if (!rings.empty()) {
        std::vector<varnel::T3Double> boundary;
        for (const varnel::TPointXY& p : ring) boundary.push_back({p.X, p.Y, 0});
        static_cast<void>(t.SetBoundary(boundary.data(), 8, rings.data(), 2));
        for (int r = 0; r < 2; ++r) {
          std::vector<varnel::TPointXY> closed(ring.begin() + 4 * r, ring.begin() + 4 * r + 4);
          closed.push_back(closed.front());
          const int32_t sizes[] = {5};
          static_cast<void>(t.AddConstraintPolygon(closed, sizes, 0));
        }
      }
      int32_t crossings = 0;
      const bool ran = t.Triangulate(crossings, nullptr);
      if (!mesh) {
        if (ran != done || !SameRecords(records, Records(t))) {
          std::fprintf(stderr, "constrained records depend on the mesh\n");
          std::abort();
        }
        continue;
      }
      done = ran;
      records = Records(t);
      // Checked where the input lies within the coordinates the crossing
      // engine accepts.
      bool checkable = ran;
      for (const TXY& p : points) {
        checkable = checkable && std::fabs(p.X) <= 1e100 && std::fabs(p.Y) <= 1e100;
      }
      if (!checkable) continue;
      const varnel::TTriPointList& pts = t.GetPoints();
      varnel::TTriEdgeList edges;
      t.GetEdges(edges);
      std::vector<varnel::TTriFace> faces;
      t.GetTriangles(faces);
      std::vector<varnel::check::TConstraintSegment> segments;
      for (const auto& s : t.LoadedConstraintSegments()) segments.push_back({s.A, s.B});
      varnel::check::TConstrainedInput in;
      in.Points = {pts.Items.data() + 1, static_cast<size_t>(pts.Count)};
      if (edges.Items != nullptr) in.Edges = {edges.Items + 1, static_cast<size_t>(edges.Count)};
      in.Faces = faces;
      in.Constraints = segments;
      in.BoundaryPoints = ring;
      in.BoundaryRings = rings;
      in.EqualHeightMode = equalHeight;
      const varnel::check::TConstrainedReport report = varnel::check::CheckConstrained(in);
      if (!report.Ok() && report.Inexact == 0) {
        std::fprintf(stderr, "constrained check failed: %zu points, %zu lines\n", points.size(),
                     polylines.size());
        for (const auto& [name, value] : report.Counts()) {
          std::fprintf(stderr, "  %s: %lld\n", name.c_str(), static_cast<long long>(value));
        }
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<TXY> points = Decode(data, size);
  bool finite = true;
  for (const TXY& p : points) finite = finite && std::isfinite(p.X) && std::isfinite(p.Y);
  // The mesh does not depend on the cells: one comparison of slabs is
  // enough, and a grid of tiny cells can take seconds a run.
  Run(points, 20, finite, true);
  Run(points, size % 2 == 0 ? 1 : 2, finite, false);
  RunConstrained(data, size, points);
  return 0;
}
