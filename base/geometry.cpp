/*
 * Answers planar questions in plain double arithmetic: where a point lies against a segment, ring
 * or polygon with holes, whether and where two segments meet, and how far a point is from a line.
 * PointInPolygon asks PointInRing about one ring at a time, which uses ClassifyPoint for the
 * boundary and then adds up turns from DirectionAngle and AngleDelta. SegmentsCross and
 * SegmentIntersection settle shared endpoints themselves and leave the rest to ParameterAlongB.
 * The functions keep no state between calls.
 */
#include "base/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace varnel {

namespace {

// A NaN coordinate makes this false even for a point against itself, while -0 and 0 match.
[[nodiscard]] bool SamePoint(const TPointXY& a, const TPointXY& b) {
  return a.X == b.X && a.Y == b.Y;
}

// Parameter tests written as "inside [0, 1]" so that a NaN parameter fails.
[[nodiscard]] bool InUnitRange(double t) { return t >= 0 && t <= 1; }

}  // namespace

double CrossProduct(double x1, double y1, double x2, double y2, double x3, double y3) {
  return (x3 - x2) * (y1 - y2) - (x1 - x2) * (y3 - y2);
}

double DirectionAngle(double dx, double dy) {
  if (dx == 0 && dy == 0) return -1;
  if (dx == 0) return dy > 0 ? 90 : 270;
  const double e = std::atan(dy / dx) * 180 / std::numbers::pi;
  // NaN (from a NaN component or inf/inf) has no direction.
  if (std::isnan(e)) return -1;
  // atan only yields -90 to 90, so the signs of dx and dy pick the quadrant: (-1, 1) gives -45 and
  // becomes 135, (1, -1) gives -45 and becomes 315.
  double angle = e;
  if (dx > 0 && dy < 0) {
    angle = e + 360;
    // A tiny negative e rounds to 360, outside [0, 360).
    if (angle >= 360) angle = 0;
  } else if (dx < 0) {
    angle = e + 180;
  }
  return angle + 0.0;  // -0.0 becomes 0
}

double AngleDelta(double from, double to) {
  // The -1 marker must be caught before subtracting, or a missing direction followed by 10 would
  // pass for a turn of 11.
  if (from == -1 || to == -1) return 180;
  const double d = to - from;
  if (d == 180 || d == -180) return 180;
  if (!std::isfinite(d)) return 180;
  // Takes the short way round across 0: from 350 to 10 the difference is -340, which becomes 20.
  if (d < -180) return d + 360;
  if (d > 180) return d - 360;
  return d;
}

int32_t PointInRing(const T3Double* points, int32_t count, double x, double y) {
  if (count <= 0 || points == nullptr) return -1;
  if (!std::isfinite(x) || !std::isfinite(y)) return -1;
  // On the closed boundary first: summed angles miss exact half turns on
  // slanted edges, where atan rounds.
  for (int32_t i = 0; i < count; ++i) {
    const T3Double& a = points[i];
    const T3Double& b = points[i + 1 < count ? i + 1 : 0];
    if (!std::isfinite(a.V1) || !std::isfinite(a.V2)) return -1;
    // Codes 5, 6 and 7 are the interior and the two ends of the closed edge.
    if (ClassifyPoint(x, y, a.V1, a.V2, b.V1, b.V2) >= 5) return 0;
  }
  double prev = DirectionAngle(points[0].V1 - x, points[0].V2 - y);
  double sum = 0;
  // Runs up to count inclusive and wraps to vertex 0, so the closing edge adds its turn too.
  for (int32_t i = 1; i <= count; ++i) {
    const T3Double& v = points[i < count ? i : 0];
    const double a = DirectionAngle(v.V1 - x, v.V2 - y);
    const double d = AngleDelta(prev, a);
    if (d == 180) return 0;
    sum += d;
    prev = a;
  }
  // The turns of a closed ring add up to a multiple of 360 apart from rounding, so 10 separates
  // zero from a full circle. From the centre of a square they are four times 90, or -90 for the
  // other orientation, hence fabs.
  return std::fabs(sum) > 10 ? 1 : -1;
}

int32_t PointInPolygon(const RingSet& polygon, double x, double y) {
  if (polygon.RingCount <= 0 || polygon.PointCount < 0 || polygon.Points == nullptr ||
      polygon.RingSizes == nullptr) {
    return -1;
  }
  // Summed in 64 bits and checked at each ring, so the 32-bit offset used below stays within
  // PointCount.
  int64_t total = 0;
  for (int32_t k = 0; k < polygon.RingCount; ++k) {
    if (polygon.RingSizes[k] < 0) return -1;
    total += polygon.RingSizes[k];
    if (total > polygon.PointCount) return -1;
  }
  const int32_t r = PointInRing(polygon.Points, polygon.RingSizes[0], x, y);
  if (r <= 0) return r;
  if (polygon.RingCount <= 1) return r;
  int32_t offset = polygon.RingSizes[0];
  for (int32_t k = 1; k < polygon.RingCount; ++k) {
    // Touching a hole's edge counts as boundary and lying inside a hole as outside; an empty hole
    // answers -1 and changes nothing.
    const int32_t e = PointInRing(polygon.Points + offset, polygon.RingSizes[k], x, y);
    offset += polygon.RingSizes[k];
    if (e == 0) return 0;
    if (e > 0) return -1;
  }
  return 1;
}

// The parameter u along B of the common point of two segments that share no
// endpoint, with both parameters tested inclusively; false when parallel or
// apart.
static bool ParameterAlongB(const TPointXY& a1, const TPointXY& a2, const TPointXY& b1,
                            const TPointXY& b2, double& u) {
  const double dax = a2.X - a1.X;
  const double day = a2.Y - a1.Y;
  const double dbx = b2.X - b1.X;
  const double dby = b2.Y - b1.Y;
  const double wx = a1.X - b1.X;
  const double wy = a1.Y - b1.Y;
  // Solves a1 + t * da = b1 + u * db by determinants. For A (0,0)-(4,0) and B (1,-1)-(1,3), den is
  // 16 and t and u are both 4 / 16 = 0.25, which is the point (1, 0).
  const double den = dby * dax - dbx * day;
  if (den == 0) return false;
  const double t = (dbx * wy - dby * wx) / den;
  if (!InUnitRange(t)) return false;
  u = (dax * wy - day * wx) / den;
  return InUnitRange(u);
}

bool SegmentsCross(const TPointXY& a1, const TPointXY& a2, const TPointXY& b1, const TPointXY& b2) {
  // Tested first because collinear segments joined end to end have den 0 and would be reported as
  // apart.
  if (SamePoint(a1, b1) || SamePoint(a1, b2) || SamePoint(a2, b1) || SamePoint(a2, b2)) {
    return true;
  }
  double u = 0;
  return ParameterAlongB(a1, a2, b1, b2, u);
}

bool SegmentIntersection(const TPointXY& a1, const TPointXY& a2, const TPointXY& b1,
                         const TPointXY& b2, TPointXY& p) {
  p = a1;
  if (SamePoint(a1, b1) || SamePoint(a1, b2)) return true;
  p = a2;
  if (SamePoint(a2, b1) || SamePoint(a2, b2)) return true;
  // Drops the trial endpoint, so each false return below leaves (0, 0).
  p = TPointXY{0, 0};
  double u = 0;
  if (!ParameterAlongB(a1, a2, b1, b2, u)) return false;
  const TPointXY q{u * (b2.X - b1.X) + b1.X, u * (b2.Y - b1.Y) + b1.Y};
  // Only overflowing input gets here with a non-finite point.
  if (!std::isfinite(q.X) || !std::isfinite(q.Y)) return false;
  p = q;
  return true;
}

int32_t ClassifyPoint(double px, double py, double ax, double ay, double bx, double by) {
  // The ends also have a zero cross product, so they must be recognised before the collinear
  // cases.
  if (px == ax && py == ay) return 6;
  if (px == bx && py == by) return 7;
  const double c = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
  if (c > 0) return 1;
  if (c < 0) return 2;
  // NaN (a NaN coordinate, or inf meeting 0): not on the closed segment.
  if (std::isnan(c)) return 3;
  // From here P is collinear with A and B. A component pointing against the direction of AB puts P
  // behind A; otherwise the squared distances from A decide: with A (0,0) and B (4,0), P (6,0) has
  // 36 > 16 and is beyond B.
  if ((bx - ax) * (px - ax) < 0 || (by - ay) * (py - ay) < 0) return 4;
  const double dp = (px - ax) * (px - ax) + (py - ay) * (py - ay);
  const double db = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
  if (dp > db) return 3;
  return 5;
}

bool SegmentBoxesOverlap(const TPointXY& a1, const TPointXY& a2, const TPointXY& b1,
                         const TPointXY& b2) {
  double ax1 = a1.X;
  double ax2 = a2.X;
  double ay1 = a1.Y;
  double ay2 = a2.Y;
  double bx1 = b1.X;
  double bx2 = b2.X;
  double by1 = b1.Y;
  double by2 = b2.Y;
  if (ax2 < ax1) SwapDoubles(ax1, ax2);
  if (ay2 < ay1) SwapDoubles(ay1, ay2);
  if (bx2 < bx1) SwapDoubles(bx1, bx2);
  if (by2 < by1) SwapDoubles(by1, by2);
  // Inclusive comparisons, so boxes that only share an edge or a corner overlap.
  return ax2 >= bx1 && ax1 <= bx2 && ay2 >= by1 && ay1 <= by2;
}

double Distance(const TPointXY& a, const TPointXY& b) {
  return std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y));
}

int32_t PointSegmentDistance(const TPointXY& q, const TPointXY& s1, const TPointXY& s2,
                             double& dist) {
  dist = 0;
  const double l = Distance(q, s1);
  const double r = Distance(q, s2);
  const double s = Distance(s1, s2);
  if (l == 0 || r == 0 || s == 0) return -1;
  // Law of cosines for the angle at s2. For q (0,3), s1 (0,0), s2 (4,0) the sides are l 3, r 5, s
  // 4, so cos2 is 0.8 and the height 5 * 0.6 = 3.
  const double cos2 = (r * r + s * s - l * l) / (2 * r * s);
  // NaN from non-finite input, or from squares that overflow or underflow:
  // the triangle cannot be measured, which reads as degenerate.
  if (std::isnan(cos2)) return -1;
  // Rounding can push the cosine of a nearly flat triangle just past 1, where acos would return
  // NaN.
  const double alpha2 = std::acos(std::clamp(cos2, -1.0, 1.0));
  const double height = r * std::sin(alpha2);
  if (std::isnan(height)) return -1;
  dist = height;
  // An obtuse angle at an end means the foot of the perpendicular falls outside the segment past
  // that end; dist remains the distance to the line, not to the end.
  if (alpha2 > std::numbers::pi / 2) return 2;
  const double cos1 = (l * l + s * s - r * r) / (2 * l * s);
  if (std::isnan(cos1)) return 0;
  const double alpha1 = std::acos(std::clamp(cos1, -1.0, 1.0));
  if (alpha1 > std::numbers::pi / 2) return 1;
  return 0;
}

void SwapDoubles(double& a, double& b) { std::swap(a, b); }

void SwapInts(int32_t& a, int32_t& b) { std::swap(a, b); }

}  // namespace varnel
