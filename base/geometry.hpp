#pragma once
// Planar geometry primitives. No tolerance anywhere: points are equal only
// when both coordinates are, and a zero test is a test for exact 0. Angles
// are in degrees, counter-clockwise from +x, y axis up.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "base/containers.hpp"
#include "base/robust_predicates.hpp"

namespace varnel {

// The coordinates the triangulator accepts: every |x| and |y| at most
// kMaxCoordinate, and a bounding box at least kMinExtent wide and high.
inline constexpr double kMaxCoordinate = 1e100;
inline constexpr double kMinExtent = 1e-100;

// What the command-line tool and the window answer for a cloud whose points
// all lie on one line.
inline constexpr const char* kAllOnOneLineText = "all points lie on one line: no triangle";

// True when the finite points Get(0) .. Get(Count - 1) (each a TPointXY) all
// lie on one line, by exact orientation; also when they occupy fewer than
// three places.
template <class TGet>
[[nodiscard]] bool AllOnOneLine(size_t Count, TGet&& Get) {
  size_t i = 0;
  auto nextFinite = [&]() -> bool {
    while (i < Count) {
      const TPointXY p = Get(i);
      if (std::isfinite(p.X) && std::isfinite(p.Y)) return true;
      ++i;
    }
    return false;
  };
  if (!nextFinite()) return true;
  const TPointXY a = Get(i++);
  TPointXY b{};
  bool haveB = false;
  while (nextFinite()) {
    const TPointXY p = Get(i++);
    if (!haveB) {
      if (p.X != a.X || p.Y != a.Y) {
        b = p;
        haveB = true;
      }
    } else if (Orient2dSign(a.X, a.Y, b.X, b.Y, p.X, p.Y) != 0) {
      return false;
    }
  }
  return true;
}

// A polygon with holes: ring 1 is the outer boundary, further rings holes.
// The closing edge of each ring is implied.
struct RingSet {
  const T3Double* Points = nullptr;    // PointCount vertices, ring after ring
  const int32_t* RingSizes = nullptr;  // RingCount sizes, ring 1 first
  int32_t PointCount = 0;
  int32_t RingCount = 0;
};

// Twice the signed area of P1 P2 P3, evaluated relative to the middle point:
// (x3 - x2)(y1 - y2) - (x1 - x2)(y3 - y2). Positive: counter-clockwise.
[[nodiscard]] double CrossProduct(double x1, double y1, double x2, double y2, double x3, double y3);
// Direction of (dx, dy) in [0, 360), or -1 for the zero vector and for NaN.
[[nodiscard]] double DirectionAngle(double dx, double dy);
// Signed turn between two directions in (-180, 180); exactly 180: undefined
// (a missing direction, a half turn, or non-finite input).
[[nodiscard]] double AngleDelta(double from, double to);
// 1 inside, -1 outside, 0 on the boundary (closed edges tested exactly).
// No vertices, a null array, a non-finite point or vertex: -1. PointInPolygon
// also gives -1 for no rings, a negative size or sizes past PointCount.
[[nodiscard]] int32_t PointInRing(const T3Double* points, int32_t count, double x, double y);
[[nodiscard]] int32_t PointInPolygon(const RingSet& polygon, double x, double y);
// Common point of two closed segments (shared endpoints and touching count).
[[nodiscard]] bool SegmentsCross(const TPointXY& a1, const TPointXY& a2, const TPointXY& b1,
                                 const TPointXY& b2);
// As SegmentsCross, and P the common point: a shared endpoint, else the
// point on segment B. No common point: false and P = (0, 0).
[[nodiscard]] bool SegmentIntersection(const TPointXY& a1, const TPointXY& a2, const TPointXY& b1,
                                       const TPointXY& b2, TPointXY& p);
// 1 left, 2 right, 3 beyond B, 4 behind A, 5 strictly inside, 6 = A, 7 = B.
// A NaN orientation (NaN input, or inf meeting 0) gives 3: off the segment.
[[nodiscard]] int32_t ClassifyPoint(double px, double py, double ax, double ay, double bx,
                                    double by);
[[nodiscard]] bool SegmentBoxesOverlap(const TPointXY& a1, const TPointXY& a2, const TPointXY& b1,
                                       const TPointXY& b2);
[[nodiscard]] double Distance(const TPointXY& a, const TPointXY& b);
// -1 degenerate, 0 foot on the segment, 1 beyond S1, 2 beyond S2; Dist is the
// distance from the line. Degenerate: two points coincide, or the triangle
// cannot be measured in double (non-finite input, squares that overflow);
// Dist is 0 then.
[[nodiscard]] int32_t PointSegmentDistance(const TPointXY& q, const TPointXY& s1,
                                           const TPointXY& s2, double& dist);

void SwapDoubles(double& a, double& b);
void SwapInts(int32_t& a, int32_t& b);

}  // namespace varnel
