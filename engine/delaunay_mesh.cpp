#include "engine/delaunay_mesh.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"

namespace varnel::tri_detail {

namespace {

// Next and Prev of a half-edge of a triangle (0 or more): these run on every
// step of the flips, the walks and the checks, and both ask only whether an
// unsigned number is a multiple of three, which takes one multiplication.
inline int32_t NextHalf(int32_t H) {
  return (static_cast<uint32_t>(H) + 1) % 3u == 0 ? H - 2 : H + 1;
}
inline int32_t PrevHalf(int32_t H) { return static_cast<uint32_t>(H) % 3u == 0 ? H + 2 : H - 1; }

double Distance2(const TPointXY& P, double X, double Y) {
  const double dx = P.X - X;
  const double dy = P.Y - Y;
  return dx * dx + dy * dy;
}

// The sweep and its checks make some ten sign evaluations a point, nearly all
// far from zero: the predicates' float estimates with their forward error
// bounds settle those here, the exact predicates the rest. In-circle bounds
// near the underflow range are not trusted.
constexpr double kTrustedBound = 1e-200;

inline __attribute__((always_inline)) int OrientSign(const TPointXY& A, const TPointXY& B,
                                                     const TPointXY& C) {
  const int sign =
      predicates_detail::OrientEstimateSign((A.X - C.X) * (B.Y - C.Y), (A.Y - C.Y) * (B.X - C.X));
  return sign != 0 ? sign : Orient2dSign(A.X, A.Y, B.X, B.Y, C.X, C.Y);
}

// +1 when D lies strictly inside the circle of the counter-clockwise A, B, C.
inline __attribute__((always_inline)) int InCircle(const TPointXY& A, const TPointXY& B,
                                                   const TPointXY& C, const TPointXY& D) {
  double det = 0, bound = 0;
  predicates_detail::InCircleEstimate(A.X - D.X, A.Y - D.Y, B.X - D.X, B.Y - D.Y, C.X - D.X,
                                      C.Y - D.Y, det, bound);
  if (bound > kTrustedBound) {
    if (det > bound) return 1;
    if (-det > bound) return -1;
  }
  return InCircleSign(A.X, A.Y, B.X, B.Y, C.X, C.Y, D.X, D.Y);
}

inline __attribute__((always_inline)) int Orient(const TPointXY* Xy, int32_t A, int32_t B,
                                                 int32_t C) {
  return OrientSign(Xy[A], Xy[B], Xy[C]);
}

// Squared circumradius of the triangle, infinite where it is not a number.
double Circumradius2(const TPointXY& A, const TPointXY& B, const TPointXY& C) {
  const double bx = B.X - A.X, by = B.Y - A.Y;
  const double cx = C.X - A.X, cy = C.Y - A.Y;
  const double bl = bx * bx + by * by;
  const double cl = cx * cx + cy * cy;
  const double d = 0.5 / (bx * cy - by * cx);
  const double x = (cy * bl - by * cl) * d;
  const double y = (bx * cl - cx * bl) * d;
  const double r = x * x + y * y;
  return r == r ? r : std::numeric_limits<double>::infinity();
}

// The hull's start for a point: buckets by a monotone stand-in for the angle
// around the centre. Only a hint; the walk along the hull decides.
class TAngleBuckets {
 public:
  TAngleBuckets(int32_t Count, double X, double Y)
      : FSize(std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(Count)))))),
        FX(X),
        FY(Y),
        FSlots(static_cast<size_t>(FSize), -1) {}
  [[nodiscard]] int32_t Key(const TPointXY& P) const {
    const double dx = P.X - FX, dy = P.Y - FY;
    const double p = dx / (std::fabs(dx) + std::fabs(dy));
    const double a = (dy > 0 ? 3.0 - p : 1.0 + p) / 4.0;  // in [0, 1]
    if (!(a >= 0.0)) return 0;
    return std::min(FSize - 1, static_cast<int32_t>(a * FSize));
  }
  void Put(const TPointXY& P, int32_t Vertex) { PutAt(Key(P), Vertex); }
  void PutAt(int32_t Bucket, int32_t Vertex) { ItemAt(FSlots, Bucket) = Vertex; }
  // A vertex still on the hull, from bucket Bucket (a point's Key) on.
  [[nodiscard]] int32_t Find(int32_t Bucket, const std::vector<int32_t>& HullNext) const {
    for (int32_t j = 0, slot = Bucket; j < FSize; ++j, slot = slot + 1 == FSize ? 0 : slot + 1) {
      const int32_t v = ItemAt(FSlots, slot);
      if (v >= 0 && ItemAt(HullNext, v) != v) return v;
    }
    return -1;
  }

 private:
  int32_t FSize;
  double FX, FY;
  std::vector<int32_t> FSlots;
};

struct TSweepKey {
  double Distance;
  int32_t Vertex;
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// From this many points on, insertion in a space-filling order makes the mesh
// faster than the sweep, whose working set near its hull outgrows the caches.
constexpr int32_t kInsertFrom = 1 << 21;

struct TBox {
  double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

// False where a coordinate is not finite.
bool FiniteBox(const TPointXY* Xy, int32_t Count, TBox& Box) {
  Box = {Xy[0].X, Xy[0].X, Xy[0].Y, Xy[0].Y};
  for (int32_t i = 0; i < Count; ++i) {
    if (!std::isfinite(Xy[i].X) || !std::isfinite(Xy[i].Y)) return false;
    Box.MinX = std::min(Box.MinX, Xy[i].X);
    Box.MaxX = std::max(Box.MaxX, Xy[i].X);
    Box.MinY = std::min(Box.MinY, Xy[i].Y);
    Box.MaxY = std::max(Box.MaxY, Xy[i].Y);
  }
  return true;
}

// Whether the circle through A, B, C lies strictly between Lo and Hi along
// Axis (x 0, y 1). Decided in floating point with a margin of a thousand
// times the worst rounding of its centre and radius; false where that does
// not decide it, or where the triangle is too thin for such a margin.
bool CircleWithin(const TPointXY& A, const TPointXY& B, const TPointXY& C, int Axis, double Lo,
                  double Hi) {
  const double bx = B.X - A.X, by = B.Y - A.Y, cx = C.X - A.X, cy = C.Y - A.Y;
  const double bl = bx * bx + by * by, cl = cx * cx + cy * cy;
  const double det = bx * cy - by * cx;
  const double detSum = std::fabs(bx * cy) + std::fabs(by * cx);
  if (!(std::fabs(det) > 1e-6 * detSum)) return false;
  const double ux = (cy * bl - by * cl) / (2 * det);
  const double uy = (bx * cl - cx * bl) / (2 * det);
  const double numeratorSum =
      std::fabs(cy * bl) + std::fabs(by * cl) + std::fabs(bx * cl) + std::fabs(cx * bl);
  const double r = std::sqrt(ux * ux + uy * uy);
  const double centre = Axis == 0 ? A.X + ux : A.Y + uy;
  const double origin = Axis == 0 ? std::fabs(A.X) : std::fabs(A.Y);
  const double slack = 1024 * kRoundoff *
                       (numeratorSum / std::fabs(det) + r * (1 + detSum / std::fabs(det)) + origin);
  return centre - r - slack > Lo && centre + r + slack < Hi;
}

// One slab's sweep or insertion, and its certificate. Its half-edges, triangles and flags are
// numbered from 0 within the room it was given.
class TSlabSweep {
 public:
  using THalf = TDelaunayMesh::THalf;
  TSlabSweep(THalf* Halves, uint64_t* NotStrict, size_t Room)
      : FHalf(Halves), FNotStrict(NotStrict), FRoom(Room) {}

  // Box: the points' box (each finite).
  static bool SweepOrder(const TPointXY* Xy, int32_t Count, const TBox& Box, int32_t First,
                         std::vector<int32_t>& Order, double& CentreX, double& CentreY);
  // Xy: the seed triangle, counter-clockwise, then the points in sweep order.
  bool Sweep(const TPointXY* Xy, int32_t Count, double CentreX, double CentreY);
  // Axis, Lo, Hi: a triangle is strict only where its circle lies strictly
  // between Lo and Hi along that axis (x 0, y 1).
  bool Certify(const TPointXY* Xy, int32_t Count, int Axis, double Lo, double Hi);
  [[nodiscard]] size_t Used() const { return FUsed; }
  // The certified hull, (vertex, next vertex counter-clockwise) along it.
  [[nodiscard]] std::vector<std::pair<int32_t, int32_t>> TakeHull() { return std::move(FHull); }
  // Order: the points along a Hilbert curve; Sequence: the places in Order
  // in the order of insertion.
  static void InsertionOrder(const TPointXY* Xy, int32_t Count, const TBox& Box,
                             std::vector<int32_t>& Order, std::vector<int32_t>& Sequence);
  bool Insert(const TPointXY* Xy, int32_t Count, const int32_t* Sequence);

 private:
  int32_t Origin(int32_t H) const { return FHalf[H].Origin; }
  int32_t Twin(int32_t H) const { return FHalf[H].Twin; }
  [[nodiscard]] bool HasRoom() const { return FUsed + 3 <= FRoom; }
  int32_t AddTriangle(int32_t I0, int32_t I1, int32_t I2, int32_t T0, int32_t T1, int32_t T2);
  void Link(int32_t H, int32_t Twin);
  int64_t WrapHull(const TPointXY* Xy, int32_t I, int32_t E, int32_t Q);
  void Legalize(const TPointXY* Xy, int32_t H);
  void MarkNotStrict(int32_t Triangle) {
    FNotStrict[static_cast<size_t>(Triangle) / 64] |= uint64_t{1} << (Triangle % 64);
  }

  THalf* FHalf;
  uint64_t* FNotStrict;
  size_t FRoom;
  size_t FUsed = 0;
  // The sweep's hull: a vertex's neighbours along it (Next[v] == v once v
  // left it) and the half-edge from v to Next[v].
  std::vector<int32_t> FHullNext, FHullPrev, FHullEdge;
  int32_t FHullStart = -1;
  std::vector<std::pair<int32_t, int32_t>> FHull;  // what Certify walked
  std::vector<int32_t> FStack;
  int64_t FWork = 0;  // flips and hull steps of this sweep
};

int32_t TSlabSweep::AddTriangle(int32_t I0, int32_t I1, int32_t I2, int32_t T0, int32_t T1,
                                int32_t T2) {
  const int32_t t = static_cast<int32_t>(FUsed);
  FHalf[t].Origin = I0;
  FHalf[t + 1].Origin = I1;
  FHalf[t + 2].Origin = I2;
  FUsed += 3;
  Link(t, T0);
  Link(t + 1, T1);
  Link(t + 2, T2);
  return t;
}

// A half-edge without a twin is the hull's edge from its origin.
void TSlabSweep::Link(int32_t H, int32_t Twin) {
  FHalf[H].Twin = Twin;
  if (Twin >= 0) {
    FHalf[Twin].Twin = H;
  } else {
    ItemAt(FHullEdge, Origin(H)) = H;
  }
}

// Point I has just been joined to the hull edge E -> Q by a triangle: joins
// it to the further hull edges it sees, forwards from Q and then backwards
// from E, and puts it on the hull between the two ends (E's end becomes the
// hull's start). Returns the hull edges tested, or -1 when the room ran out.
int64_t TSlabSweep::WrapHull(const TPointXY* Xy, int32_t I, int32_t E, int32_t Q) {
  int64_t steps = 0;
  int32_t end = Q;
  for (;;) {
    ++steps;
    const int32_t next = ItemAt(FHullNext, end);
    if (Orient(Xy, end, next, I) >= 0) break;
    // Within the room while the mesh is sound; the check keeps a mesh gone
    // wrong inside it.
    if (!HasRoom()) return -1;
    const int32_t u = AddTriangle(end, I, next, ItemAt(FHullEdge, I), -1, ItemAt(FHullEdge, end));
    Legalize(Xy, u + 2);
    ItemAt(FHullNext, end) = end;
    end = next;
  }
  for (;;) {
    ++steps;
    const int32_t previous = ItemAt(FHullPrev, E);
    if (Orient(Xy, previous, E, I) >= 0) break;
    if (!HasRoom()) return -1;
    const int32_t u =
        AddTriangle(previous, I, E, -1, ItemAt(FHullEdge, E), ItemAt(FHullEdge, previous));
    Legalize(Xy, u + 2);
    ItemAt(FHullNext, E) = E;
    E = previous;
  }
  FHullStart = E;
  ItemAt(FHullPrev, I) = E;
  ItemAt(FHullNext, E) = I;
  ItemAt(FHullPrev, end) = I;
  ItemAt(FHullNext, I) = end;
  return steps;
}

// H's triangle has just gained its apex, the newest point: flips H and then
// the sides that face that point, until each is locally Delaunay.
void TSlabSweep::Legalize(const TPointXY* Xy, int32_t H) {
  THalf* const half = FHalf;
  int32_t* const hull = FHullEdge.data();
  // Every side on the stack has the newest point, p0, as its apex: H by the
  // sweep's call, and a flip leaves p0 the apex of both sides it pushes.
  const int32_t p0 = half[PrevHalf(H)].Origin;
  const TPointXY newest = Xy[p0];
  // A half-edge without a twin is the hull's edge from its origin.
  const auto link = [&](int32_t A, int32_t B) {
    half[A].Twin = B;
    if (B >= 0) {
      half[B].Twin = A;
    } else {
      hull[half[A].Origin] = A;
    }
  };
  // The stack of sides still to test, grown by hand: the loop runs some
  // dozen times a point.
  int32_t* stack = FStack.data();
  size_t room = FStack.size();
  size_t top = 0;
  stack[top++] = H;
  while (top > 0) {
    const int32_t a = stack[--top];
    const int32_t b = half[a].Twin;
    if (b < 0) continue;
    // a runs pr -> pl with p0 on its left, b pl -> pr with p1 on its left;
    // the flip makes a p1 -> pl and b p0 -> pr, the new diagonal p0 - p1.
    const int32_t ar = PrevHalf(a), al = NextHalf(a);
    const int32_t bl = PrevHalf(b), br = NextHalf(b);
    const int32_t pr = half[a].Origin, pl = half[al].Origin;
    const int32_t p1 = half[bl].Origin;
    // p1 against the circle of pr, pl, p0, asked as p0 against that of pl,
    // pr, p1 (the same sign): the fixed point is the one the others are
    // taken relative to.
    if (InCircle(Xy[pl], Xy[pr], Xy[p1], newest) <= 0) continue;
    half[a].Origin = p1;
    half[b].Origin = p0;
    const int32_t hbl = half[bl].Twin;
    const int32_t har = half[ar].Twin;
    link(a, hbl);
    link(b, har);
    link(ar, bl);
    if (top + 2 > room) {
      FStack.resize(2 * room);
      stack = FStack.data();
      room = FStack.size();
    }
    stack[top++] = br;
    stack[top++] = a;
    ++FWork;
  }
}

// The seed triangle, counter-clockwise, then every other point by its
// distance from the seed's circumcentre (Centre).
bool TSlabSweep::SweepOrder(const TPointXY* Xy, int32_t Count, const TBox& Box, int32_t First,
                            std::vector<int32_t>& Order, double& CentreX, double& CentreY) {
  const size_t n = static_cast<size_t>(Count);
  const double minX = Box.MinX, maxX = Box.MaxX, minY = Box.MinY, maxY = Box.MaxY;
  const double midX = 0.5 * minX + 0.5 * maxX;
  const double midY = 0.5 * minY + 0.5 * maxY;
  // The seed: First (or the point nearest the middle), its nearest
  // neighbour, and the point that makes the smallest circle with them.
  int32_t i0 = First;
  double best = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < Count && (First < 0 || First >= Count); ++i) {
    const double d = Distance2(Xy[i], midX, midY);
    if (d < best) {
      best = d;
      i0 = i;
    }
  }
  int32_t i1 = -1;
  best = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < Count; ++i) {
    const double d = Distance2(Xy[i], Xy[i0].X, Xy[i0].Y);
    if (i != i0 && d > 0 && d < best) {
      best = d;
      i1 = i;
    }
  }
  if (i1 < 0) return false;
  int32_t i2 = -1;
  best = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < Count; ++i) {
    if (i == i0 || i == i1) continue;
    const double r = Circumradius2(Xy[i0], Xy[i1], Xy[i]);
    if ((i2 < 0 || r < best) && Orient(Xy, i0, i1, i) != 0) {
      best = r;
      i2 = i;
    }
  }
  if (i2 < 0) return false;  // all on one line
  if (Orient(Xy, i0, i1, i2) < 0) std::swap(i1, i2);

  // The seed's circumcentre; the rounding of it only changes the order.
  double centreX = 0, centreY = 0;
  {
    const TPointXY &a = Xy[i0], &b = Xy[i1], &c = Xy[i2];
    const double bx = b.X - a.X, by = b.Y - a.Y, cx = c.X - a.X, cy = c.Y - a.Y;
    const double bl = bx * bx + by * by, cl = cx * cx + cy * cy;
    const double d = 0.5 / (bx * cy - by * cx);
    centreX = a.X + (cy * bl - by * cl) * d;
    centreY = a.Y + (bx * cl - cx * bl) * d;
    if (!std::isfinite(centreX) || !std::isfinite(centreY)) {
      centreX = (a.X + b.X + c.X) / 3.0;
      centreY = (a.Y + b.Y + c.Y) / 3.0;
    }
  }
  CentreX = centreX;
  CentreY = centreY;
  std::vector<TSweepKey> keys;
  keys.reserve(n - 3);
  double farthest = 0;
  for (int32_t i = 0; i < Count; ++i) {
    if (i == i0 || i == i1 || i == i2) continue;
    const double d = Distance2(Xy[i], centreX, centreY);
    if (!std::isfinite(d)) return false;
    keys.push_back({d, i});
    farthest = std::max(farthest, d);
  }
  // By distance, of equal ones the lower index first: bucketed by a
  // monotone rounding of the distance (about two points a bucket), then each
  // bucket sorted.
  const size_t buckets = std::max<size_t>(1, keys.size() / 2);
  const double scale = farthest > 0 ? static_cast<double>(buckets) / farthest : 0.0;
  const auto bucketOf = [&](double D) {
    const double q = D * scale;
    return q >= static_cast<double>(buckets) ? buckets - 1 : static_cast<size_t>(q);
  };
  std::vector<uint32_t> next(buckets + 1, 0);
  for (const TSweepKey& key : keys) ++next[bucketOf(key.Distance) + 1];
  for (size_t b = 1; b <= buckets; ++b) next[b] += next[b - 1];
  const std::vector<uint32_t> first(next);
  std::vector<TSweepKey> order(keys.size());
  for (const TSweepKey& key : keys) order[next[bucketOf(key.Distance)]++] = key;
  keys = {};
  const auto before = [](const TSweepKey& P, const TSweepKey& Q) {
    return P.Distance < Q.Distance || (P.Distance == Q.Distance && P.Vertex < Q.Vertex);
  };
  for (size_t b = 0; b < buckets; ++b) {
    const size_t from = first[b];
    const size_t to = first[b + 1];
    if (to - from > 32) {
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(from),
                order.begin() + static_cast<std::ptrdiff_t>(to), before);
      continue;
    }
    for (size_t k = from + 1; k < to; ++k) {
      const TSweepKey key = order[k];
      size_t j = k;
      for (; j > from && before(key, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = key;
    }
  }
  // Each point must lie outside the hull of those before it, which holds in
  // the exact order of distance. The rounded distances err by less than
  // 2^-50 of themselves, so only neighbours within that of each other can be
  // out of order: the exact comparison sorts those.
  // Near-equal runs that the rounding left far out of order would make this
  // quadratic: past a bound on the swaps the order is given up.
  int64_t swaps = 0;
  const int64_t maxSwaps = 64 * int64_t{Count};
  for (size_t k = 1; k < order.size(); ++k) {
    for (size_t j = k; j > 0; --j) {
      const TSweepKey& nearer = order[j - 1];
      const TSweepKey& farther = order[j];
      if (farther.Distance - nearer.Distance > 0x1p-50 * farther.Distance) break;
      const TPointXY& p = Xy[nearer.Vertex];
      const TPointXY& q = Xy[farther.Vertex];
      if (CompareDistanceSign(centreX, centreY, q.X, q.Y, p.X, p.Y) >= 0) break;
      std::swap(order[j - 1], order[j]);
      if (++swaps > maxSwaps) return false;
    }
  }
  Order.clear();
  Order.reserve(n);
  Order.push_back(i0);
  Order.push_back(i1);
  Order.push_back(i2);
  for (const TSweepKey& key : order) Order.push_back(key.Vertex);
  return true;
}

bool TSlabSweep::Sweep(const TPointXY* Xy, int32_t Count, double CentreX, double CentreY) {
  const size_t n = static_cast<size_t>(Count);
  // 2n - 5 triangles at most.
  if (FRoom < 6 * n) return false;
  FHullNext.assign(n, -1);
  FHullPrev.assign(n, -1);
  FHullEdge.assign(n, -1);
  FStack.assign(256, -1);
  TAngleBuckets buckets(Count, CentreX, CentreY);
  const int32_t i0 = 0, i1 = 1, i2 = 2;
  if (FRoom < 3) return false;
  static_cast<void>(AddTriangle(i0, i1, i2, -1, -1, -1));
  ItemAt(FHullNext, i0) = i1;
  ItemAt(FHullNext, i1) = i2;
  ItemAt(FHullNext, i2) = i0;
  ItemAt(FHullPrev, i0) = i2;
  ItemAt(FHullPrev, i1) = i0;
  ItemAt(FHullPrev, i2) = i1;
  buckets.Put(Xy[i0], i0);
  buckets.Put(Xy[i1], i1);
  buckets.Put(Xy[i2], i2);
  FHullStart = i0;

  // Some point sets (points on a parabola, taken along it) make a sweep
  // flip or walk its hull without end in sight: past a budget of some
  // dozens of flips and hull steps a point it gives up, and the front
  // searches instead.
  FWork = 0;
  const int64_t budget = 64 * int64_t{Count} + 4096;
  for (int32_t i = 3; i < Count; ++i) {
    if (FWork > budget) return false;
    const TPointXY& p = Xy[i];
    const int32_t key = buckets.Key(p);
    const int32_t found = buckets.Find(key, FHullNext);
    if (found < 0) return false;
    // A hull edge e -> q that sees the point strictly on its outer side,
    // looked for both ways from the bucket's vertex, the edge into it first:
    // a bucket may hold many hull vertices (a dense run of points along the
    // hull seen nearly edge-on from the centre), and the edges that see the
    // point may lie behind its vertex as well as ahead.
    int32_t ahead = ItemAt(FHullPrev, found);  // the next edges to test, by origin
    int32_t behind = ItemAt(FHullPrev, ahead);
    int32_t e = -1;
    for (;;) {
      if (Orient(Xy, ahead, ItemAt(FHullNext, ahead), i) < 0) {
        e = ahead;
        break;
      }
      // Every edge tested, none sees it: inside the hull or on it, where
      // the sweep order was broken by rounding or the point repeats another.
      if (behind == ahead) return false;
      ahead = ItemAt(FHullNext, ahead);
      ++FWork;
      if (Orient(Xy, behind, ItemAt(FHullNext, behind), i) < 0) {
        e = behind;
        break;
      }
      if (ahead == behind) return false;
      behind = ItemAt(FHullPrev, behind);
      ++FWork;
    }
    const int32_t q = ItemAt(FHullNext, e);
    if (!HasRoom()) return false;
    const int32_t t = AddTriangle(e, i, q, -1, -1, ItemAt(FHullEdge, e));
    Legalize(Xy, t + 2);
    if (WrapHull(Xy, i, e, q) < 0) return false;
    buckets.PutAt(key, i);
    buckets.Put(Xy[FHullStart], FHullStart);
  }
  return true;
}

// The insertion order: the points are numbered along a Hilbert curve over a
// square around the box, each one's round is drawn from a hash of that
// number (half the points in the last round, a quarter in the one before,
// ...), and the rounds come smallest first, each along the curve. Every
// round then lands on the mesh of a random sample of the points (which keeps
// the expected work linear), within a round each point lies near the one
// before it (short walks), and neighbours lie near each other in memory.
void TSlabSweep::InsertionOrder(const TPointXY* Xy, int32_t Count, const TBox& Box,
                                std::vector<int32_t>& Order, std::vector<int32_t>& Sequence) {
  const size_t n = static_cast<size_t>(Count);
  Order.clear();
  if (Count <= 0) return;
  const TBox& box = Box;
  const double side = std::max(box.MaxX - box.MinX, box.MaxY - box.MinY);
  // Some four cells a point: finer cells would not order the points better.
  const int bits = std::clamp((static_cast<int>(std::bit_width(n)) + 1) / 2 + 1, 1, 14);
  const uint32_t cells = 1u << bits;
  const double scale = side > 0 && std::isfinite(side) ? (cells - 1) / side : 0.0;
  const auto cell = [scale, cells](double V, double Min) {
    const double t = (V - Min) * scale;
    return t >= 0 ? std::min(cells - 1, static_cast<uint32_t>(t)) : 0u;
  };
  constexpr uint32_t kRounds = 16;
  std::vector<uint64_t> keys(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t x = cell(Xy[i].X, box.MinX), y = cell(Xy[i].Y, box.MinY);
    uint32_t d = 0;
    for (uint32_t s = cells / 2; s > 0; s /= 2) {
      const uint32_t rx = (x & s) != 0 ? 1u : 0u;
      const uint32_t ry = (y & s) != 0 ? 1u : 0u;
      d += s * s * ((3u * rx) ^ ry);
      if (ry == 0) {
        if (rx == 1) {
          x = cells - 1 - x;
          y = cells - 1 - y;
        }
        std::swap(x, y);
      }
    }
    keys[i] = uint64_t{d} << 32 | i;
  }
  // Along the curve, then by index: a radix sort of the key in two passes.
  const int keyBits = 2 * bits;
  const int digit = (keyBits + 1) / 2;
  const uint64_t mask = (uint64_t{1} << digit) - 1;
  std::vector<uint64_t> spare(n);
  std::vector<uint32_t> start((size_t{1} << digit) + 1);
  for (int shift = 32; shift < 32 + keyBits; shift += digit) {
    std::fill(start.begin(), start.end(), 0u);
    for (const uint64_t k : keys) ++start[((k >> shift) & mask) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (const uint64_t k : keys) spare[start[(k >> shift) & mask]++] = k;
    keys.swap(spare);
  }
  spare = {};
  Order.resize(n);
  for (size_t i = 0; i < n; ++i) Order[i] = static_cast<int32_t>(keys[i] & 0xFFFFFFFFu);
  keys = {};
  // The rounds, smallest first, each in the order along the curve.
  const auto roundOf = [](size_t K) {
    uint64_t h = (uint64_t{K} + 1) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return kRounds - 1 - std::min<uint32_t>(kRounds - 1, static_cast<uint32_t>(std::countr_one(h)));
  };
  std::array<uint32_t, kRounds + 1> first{};
  for (size_t k = 0; k < n; ++k) ++first[roundOf(k) + 1];
  for (size_t r = 1; r <= kRounds; ++r) first[r] += first[r - 1];
  Sequence.resize(n);
  for (size_t k = 0; k < n; ++k) Sequence[first[roundOf(k)]++] = static_cast<int32_t>(k);
}

// Incremental insertion: each point is located by a walk from the last
// point's triangle; inside the hull its triangle is split in three (in four
// with its neighbour, or two on the hull, where the point lies on a side),
// outside it joins the hull edges it sees, and the new triangles' far sides
// are flipped until locally Delaunay. Every sign is exact.
bool TSlabSweep::Insert(const TPointXY* Xy, int32_t Count, const int32_t* Sequence) {
  const size_t n = static_cast<size_t>(Count);
  // 2n - 5 triangles at most.
  if (Count < 3 || FRoom < 6 * n) return false;
  const auto same = [](const TPointXY& P, const TPointXY& Q) { return P.X == Q.X && P.Y == Q.Y; };
  const int32_t first = Sequence[0], second = Sequence[1];
  if (same(Xy[first], Xy[second])) return false;
  int32_t third = 2;
  while (third < Count && OrientSign(Xy[first], Xy[second], Xy[Sequence[third]]) == 0) ++third;
  if (third == Count) return false;  // all on one line
  const int32_t last3 = Sequence[third];
  const bool left = OrientSign(Xy[first], Xy[second], Xy[last3]) > 0;
  const int32_t i0 = first, i1 = left ? second : last3, i2 = left ? last3 : second;
  FHullNext.assign(n, -1);
  FHullPrev.assign(n, -1);
  FHullEdge.assign(n, -1);
  FStack.assign(256, -1);
  FUsed = 0;
  static_cast<void>(AddTriangle(i0, i1, i2, -1, -1, -1));
  ItemAt(FHullNext, i0) = i1;
  ItemAt(FHullNext, i1) = i2;
  ItemAt(FHullNext, i2) = i0;
  ItemAt(FHullPrev, i0) = i2;
  ItemAt(FHullPrev, i1) = i0;
  ItemAt(FHullPrev, i2) = i1;
  FHullStart = i0;

  THalf* const half = FHalf;
  int32_t* const hullEdge = FHullEdge.data();
  // Triangle (X, Y, I) in room S, its side X -> Y facing Outer (-1: the hull).
  const auto make = [&](int32_t S, int32_t X, int32_t Y, int32_t I, int32_t Outer) {
    half[S] = {X, Outer};
    if (Outer >= 0) {
      half[Outer].Twin = S;
    } else {
      hullEdge[X] = S;
    }
    half[S + 1].Origin = Y;
    half[S + 2].Origin = I;
  };
  const auto pair = [half](int32_t A, int32_t B) {
    half[A].Twin = B;
    half[B].Twin = A;
  };
  const auto room = [this](int32_t Triangles) {
    const int32_t s = static_cast<int32_t>(FUsed);
    FUsed += 3 * static_cast<size_t>(Triangles);
    return s;
  };
  // Walks, flips and hull steps cost some dozen a point; a budget far above
  // that stops a run gone wrong.
  FWork = 0;
  const int64_t budget = 1024 * int64_t{Count} + 65536;
  int32_t last = 0;  // a triangle near the last point
  for (int32_t k = 2; k < Count; ++k) {
    if (k == third) continue;
    const int32_t i = Sequence[k];
    if (FWork > budget || FUsed + 9 > FRoom) return false;
    const TPointXY& p = Xy[i];
    // The walk: across a side that has P strictly on its outer side, not
    // back over the side it came by, until the triangle holds P or a hull
    // edge sees it.
    int32_t h = last;
    int32_t from = -1;
    int32_t outside = -1;
    int32_t onSide = -1;
    for (;;) {
      ++FWork;
      if (FWork > budget) return false;
      int32_t across = -1;
      int32_t zero = -1;
      int zeros = 0;
      for (int32_t e = h; e < h + 3; ++e) {
        if (e == from) continue;
        const int sign = OrientSign(Xy[half[e].Origin], Xy[half[NextHalf(e)].Origin], p);
        if (sign < 0) {
          across = e;
          break;
        }
        if (sign == 0) {
          zero = e;
          ++zeros;
        }
      }
      if (across < 0) {
        if (same(p, Xy[half[h].Origin]) || same(p, Xy[half[h + 1].Origin]) ||
            same(p, Xy[half[h + 2].Origin])) {
          return false;  // a repeated point
        }
        if (zeros > 0) onSide = zero;
        break;
      }
      from = half[across].Twin;
      if (from < 0) {
        outside = across;
        break;
      }
      h = from - from % 3;
    }
    if (outside >= 0) {
      // The hull edges that see P, from the one the walk left by on each way.
      const int32_t e = half[outside].Origin;
      const int32_t q = half[NextHalf(outside)].Origin;
      const int32_t t = AddTriangle(e, i, q, -1, -1, outside);
      Legalize(Xy, t + 2);
      last = t;
      const int64_t steps = WrapHull(Xy, i, e, q);
      if (steps < 0) return false;
      FWork += steps;
      continue;
    }
    if (onSide < 0) {
      // Inside (a, b, c): (a, b, P) keeps its room, (b, c, P) and (c, a, P)
      // come new.
      const int32_t a = half[h].Origin, b = half[h + 1].Origin, c = half[h + 2].Origin;
      const int32_t tb = half[h + 1].Twin, tc = half[h + 2].Twin;
      const int32_t u = room(2), v = u + 3;
      half[h + 2].Origin = i;
      make(u, b, c, i, tb);
      make(v, c, a, i, tc);
      pair(h + 1, u + 2);
      pair(u + 1, v + 2);
      pair(v + 1, h + 2);
      Legalize(Xy, h);
      Legalize(Xy, u);
      Legalize(Xy, v);
      last = h;
      continue;
    }
    // On side a -> b of (a, b, c), which (b, a, d) shares unless it is on
    // the hull: (b, c, P), (c, a, P), and (a, d, P), (d, b, P).
    const int32_t e = onSide;
    const int32_t a = half[e].Origin, b = half[NextHalf(e)].Origin;
    const int32_t c = half[PrevHalf(e)].Origin;
    const int32_t tbc = half[NextHalf(e)].Twin;
    const int32_t tca = half[PrevHalf(e)].Twin;
    const int32_t f = half[e].Twin;
    const int32_t s1 = e - e % 3;
    if (f < 0) {
      const int32_t s2 = room(1);
      make(s1, b, c, i, tbc);
      make(s2, c, a, i, tca);
      pair(s1 + 1, s2 + 2);
      half[s2 + 1].Twin = -1;
      hullEdge[a] = s2 + 1;
      half[s1 + 2].Twin = -1;
      hullEdge[i] = s1 + 2;
      ItemAt(FHullNext, a) = i;
      ItemAt(FHullPrev, i) = a;
      ItemAt(FHullNext, i) = b;
      ItemAt(FHullPrev, b) = i;
      Legalize(Xy, s1);
      Legalize(Xy, s2);
      last = s1;
      continue;
    }
    const int32_t d = half[PrevHalf(f)].Origin;
    const int32_t tad = half[NextHalf(f)].Twin;
    const int32_t tdb = half[PrevHalf(f)].Twin;
    const int32_t s2 = f - f % 3;
    const int32_t s3 = room(2), s4 = s3 + 3;
    make(s1, b, c, i, tbc);
    make(s2, c, a, i, tca);
    make(s3, a, d, i, tad);
    make(s4, d, b, i, tdb);
    pair(s1 + 1, s2 + 2);
    pair(s2 + 1, s3 + 2);
    pair(s3 + 1, s4 + 2);
    pair(s4 + 1, s1 + 2);
    Legalize(Xy, s1);
    Legalize(Xy, s2);
    Legalize(Xy, s3);
    Legalize(Xy, s4);
    last = s1;
  }
  return true;
}

bool TSlabSweep::Certify(const TPointXY* Xy, int32_t Count, int Axis, double Lo, double Hi) {
  const int32_t halves = static_cast<int32_t>(FUsed);
  const int32_t triangles = halves / 3;
  // Every triangle is counter-clockwise by construction: each is made on a
  // hull edge that sees its new point by the exact sign, and a flip turns
  // two such triangles whose in-circle sign is strictly positive, which
  // makes their quadrilateral strictly convex and both new ones
  // counter-clockwise again.
  // The hull: one loop of half-edges without a twin, turning left or going
  // straight at each vertex.
  int32_t hullSteps = 0;
  int32_t v = FHullStart;
  FHull.clear();
  do {
    if (v < 0 || hullSteps > halves) return false;
    const int32_t h = ItemAt(FHullEdge, v);
    const int32_t next = ItemAt(FHullNext, v);
    if (h < 0 || h >= halves || Twin(h) >= 0 || Origin(h) != v || Origin(NextHalf(h)) != next) {
      return false;
    }
    if (Orient(Xy, ItemAt(FHullPrev, v), v, next) < 0) return false;
    FHull.emplace_back(v, next);
    ++hullSteps;
    v = next;
  } while (v != FHullStart);
  // The sweep's hull is no longer needed: its room goes before the flags come.
  FHullNext = {};
  FHullPrev = {};
  FHullEdge = {};
  FStack = {};
  // In one pass: neighbours consistent, the hull's half-edges all on that
  // loop, and every pair of neighbours locally Delaunay; a pair on one
  // circle makes neither triangle strict.
  int32_t hullEdges = 0;
  // The twins lie anywhere in the room: their records, and the points they
  // name, are asked for some way ahead of the pass.
  constexpr int32_t kAhead = 32;
  // By triangle: its three vertices read once, each side's ends and apex
  // known from them. False where a side's twin does not match it or a pair
  // is not locally Delaunay.
  const auto side = [&](int32_t H, int32_t From, int32_t To, int32_t Apex) {
    if (H + kAhead < halves) {
      const int32_t ahead = Twin(H + kAhead);
      if (ahead >= 0) __builtin_prefetch(&FHalf[ahead]);
      __builtin_prefetch(&Xy[Origin(H + kAhead)]);
    }
    const int32_t t = Twin(H);
    if (t < 0) {
      ++hullEdges;
      return true;
    }
    if (t >= halves) return false;
    const int32_t place = static_cast<int32_t>(static_cast<uint32_t>(t) % 3u);
    const int32_t tNext = place == 2 ? t - 2 : t + 1;
    const int32_t tPrev = place == 0 ? t + 2 : t - 1;
    if (Twin(t) != H || Origin(t) != To || Origin(tNext) != From) return false;
    if (t < H) return true;
    const int sign = InCircle(Xy[From], Xy[To], Xy[Apex], Xy[Origin(tPrev)]);
    if (sign > 0) return false;
    if (sign == 0) {
      MarkNotStrict(H / 3);
      MarkNotStrict(t / 3);
    }
    return true;
  };
  for (int32_t first = 0; first < halves; first += 3) {
    const int32_t v0 = Origin(first), v1 = Origin(first + 1), v2 = Origin(first + 2);
    if (!side(first, v0, v1, v2) || !side(first + 1, v1, v2, v0) || !side(first + 2, v2, v0, v1)) {
      return false;
    }
  }
  if (hullEdges != hullSteps || int64_t{triangles} != 2 * int64_t{Count} - 2 - hullEdges)
    return false;
  if (Lo == -kInfinity && Hi == kInfinity) return true;
  for (int32_t t = 0; t < triangles; ++t) {
    const TPointXY& a = Xy[Origin(3 * t)];
    const TPointXY& b = Xy[Origin(3 * t + 1)];
    const TPointXY& c = Xy[Origin(3 * t + 2)];
    if (!CircleWithin(a, b, c, Axis, Lo, Hi)) MarkNotStrict(t);
  }
  return true;
}

}  // namespace

struct TDelaunayMesh::TSlab {
  // The mesh's vertex of each of the slab's points, its own ones first, and
  // of the band's points v as ~v; in sweep order once the order is known.
  std::vector<int32_t> Names;
  bool Whole = false;  // Names is 0 .. n - 1: the slab holds every point
  TBox Box;            // of its points, set before they are ordered
  int32_t Own = 0;
  int32_t First = -1;  // where the sweep starts, an index into Names
  // A triangle is strict only where its circle lies strictly between these
  // along the cut's axis: every point outside the slab lies beyond them.
  double Lo = -kInfinity, Hi = kInfinity;
  std::vector<TPointXY> Swept;    // the points in sweep order
  bool Insert = false;            // made by insertion instead of the sweep
  std::vector<int32_t> Sequence;  // the order of insertion, places in Swept
  double CentreX = 0, CentreY = 0;
  size_t Base = 0, Room = 0;  // its half-edges
  size_t Used = 0;
  bool Built = false;
  // Its certified hull loop, (vertex, next vertex) in sweep order, named
  // as the mesh's vertices by NameSlab.
  std::vector<std::pair<int32_t, int32_t>> Hull;
};

namespace {

// Runs Work(0 .. Count - 1) on up to Count threads (and up to Threads where
// that is above 0), this one among them; the first exception any of them
// threw is thrown again here.
template <class TWork>
void RunSideBySide(size_t Count, int32_t Threads, const TWork& Work) {
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto worker = [&] {
    for (size_t k = next++; k < Count; k = next++) {
      try {
        Work(k);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  size_t threads = Threads > 0 ? std::min(Count, static_cast<size_t>(Threads)) : Count;
  // The core count is read from the system's files on every call: asked
  // only where more than one thread could run.
  if (threads > 1) {
    threads = std::min<size_t>(threads, std::max(1u, std::thread::hardware_concurrency()));
  }
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < threads; ++k) {
    // A thread the system will not start leaves its share to the others.
    try {
      helpers.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

TDelaunayMesh::TDelaunayMesh() : FInsertFrom(kInsertFrom) {}

void TDelaunayMesh::SetInsertionFrom(int32_t Points) {
  FInsertFrom = Points >= 0 ? Points : kInsertFrom;
}

void TDelaunayMesh::Clear() {
  FHalves = {};
  FNotStrict = {};
  FVertexHalf = {};
  FHullNext = {};
}

bool TDelaunayMesh::Build(const TPointXY* Xy, int32_t Count, int32_t First, int32_t Slabs,
                          bool Always) {
  Clear();
  // Every half-edge, up to 6 a point in rooms rounded up to whole flag
  // words, has a 32-bit number.
  if (Xy == nullptr || Count < 3 ||
      Count > (std::numeric_limits<int32_t>::max() - kHalvesPerFlagWord) / 6)
    return false;
  TBox box;
  if (!FiniteBox(Xy, Count, box)) return false;
  const double minX = box.MinX, maxX = box.MaxX, minY = box.MinY, maxY = box.MaxY;
  // The cut runs across the box's longer side, at the counts' quantiles
  // along it, rounded to a grid of 4096 steps.
  const int axis = maxY - minY > maxX - minX ? 1 : 0;
  const double from = axis == 0 ? minX : minY;
  const double span = axis == 0 ? maxX - minX : maxY - minY;
  const auto along = [axis](const TPointXY& P) { return axis == 0 ? P.X : P.Y; };
  // A cloud less than some 16 spacings of an even spread across the cut (a
  // strip) keeps one mesh: there the triangles along its long sides have
  // circles far wider than the bands, and too many of them near each cut
  // would be left to the search.
  const double across = axis == 0 ? maxY - minY : maxX - minX;
  const bool strip = !(across * Count >= 256.0 * span);
  const int32_t slabs = strip && !Always ? 1 : std::clamp(std::min(Slabs, Count / 3), 1, 64);
  std::vector<double> cuts;  // slab k holds cuts[k] <= along < cuts[k + 1]
  cuts.push_back(-kInfinity);
  if (slabs > 1 && span > 0 && std::isfinite(span)) {
    constexpr int32_t kSteps = 4096;
    const double scale = kSteps / span;
    std::vector<int32_t> counts(kSteps + 1, 0);
    for (int32_t i = 0; i < Count; ++i) {
      ++ItemAt(counts, std::min(kSteps, static_cast<int32_t>((along(Xy[i]) - from) * scale)));
    }
    int64_t below = 0;
    int32_t step = 0;
    for (int32_t k = 1; k < slabs; ++k) {
      const int64_t wanted = int64_t{Count} * k / slabs;
      while (step < kSteps && below + ItemAt(counts, step) <= wanted) {
        below += ItemAt(counts, step++);
      }
      const double cut = from + step / scale;
      if (cut > cuts.back()) cuts.push_back(cut);
    }
  }
  cuts.push_back(kInfinity);
  const size_t count = static_cast<size_t>(Count);
  std::vector<TSlab> slab(cuts.size() - 1);
  if (slab.size() == 1) {
    slab[0].Names.resize(count);
    for (size_t i = 0; i < count; ++i) slab[0].Names[i] = static_cast<int32_t>(i);
    slab[0].Whole = true;
    slab[0].Box = box;
    slab[0].Own = Count;
    slab[0].First = First >= 0 && First < Count ? First : -1;
  } else {
    // Each slab is widened by a band some four spacings of an even spread
    // deep, in which its triangles along the cut find their points.
    const double band = 4.0 * std::sqrt(span * across / Count);
    std::vector<std::vector<int32_t>> bands(slab.size());
    for (size_t k = 0; k < slab.size(); ++k) {
      if (k > 0) slab[k].Lo = cuts[k] - band;
      if (k + 1 < slab.size()) slab[k].Hi = cuts[k + 1] + band;
    }
    // A point's own slab by its place among the cuts; the bands it lies in
    // are those of the slabs next to it on either side, as far as they
    // reach (the bands' bounds grow with the slab's number).
    for (int32_t i = 0; i < Count; ++i) {
      const double a = along(Xy[i]);
      const size_t own = static_cast<size_t>(std::upper_bound(cuts.begin() + 1, cuts.end() - 1, a) -
                                             cuts.begin()) -
                         1;
      if (i == First) slab[own].First = static_cast<int32_t>(slab[own].Names.size());
      slab[own].Names.push_back(i);
      for (size_t k = own; k > 0 && a < slab[k - 1].Hi; --k) bands[k - 1].push_back(~i);
      for (size_t k = own + 1; k < slab.size() && a > slab[k].Lo; ++k) bands[k].push_back(~i);
    }
    size_t banded = 0;
    for (const std::vector<int32_t>& b : bands) banded += b.size();
    // Where the bands would hold more than a quarter as many points again
    // (most points in a small part of the box), the slabs would cost more
    // than they save; the bands' half-edges need their numbers too.
    const size_t most =
        static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kHalvesPerFlagWord * slab.size();
    if (!std::isfinite(band) || (banded > count / 4 && !Always) || 6 * (count + banded) > most) {
      return Build(Xy, Count, First, 1);
    }
    for (size_t k = 0; k < slab.size(); ++k) {
      slab[k].Own = static_cast<int32_t>(slab[k].Names.size());
      slab[k].Names.insert(slab[k].Names.end(), bands[k].begin(), bands[k].end());
      bands[k] = {};
    }
  }

  // The slabs share nothing but Xy, which they only read; each writes only
  // its own room and its own points' entries of FVertexHalf. The big arrays
  // come in when the ones before them have gone: first the sweep orders,
  // then the room of the triangles, and the index of the vertices last.
  RunSideBySide(slab.size(), FThreads, [&](size_t k) { OrderSlab(Xy, slab[k]); });
  size_t halves = 0;
  for (TSlab& s : slab) {
    s.Base = halves;
    s.Room =
        (6 * s.Names.size() + kHalvesPerFlagWord - 1) / kHalvesPerFlagWord * kHalvesPerFlagWord;
    halves += s.Room;
  }
  try {
    FHalves.resize(halves);
    FNotStrict.assign(halves / kHalvesPerFlagWord, 0);
    RunSideBySide(slab.size(), FThreads, [&](size_t k) { SweepSlab(slab[k], axis); });
    FVertexHalf.resize(count);
    std::fill(FVertexHalf.begin(), FVertexHalf.end(), kNoHalf);
    RunSideBySide(slab.size(), FThreads, [&](size_t k) { NameSlab(slab[k]); });
  } catch (...) {
    Clear();
    throw;
  }
  if (std::none_of(slab.begin(), slab.end(), [](const TSlab& s) { return s.Built; })) {
    Clear();
    return false;
  }
  // Where most triangles' circles reach past their slab's bands (a fan: an
  // apex far from a line of points), the slabs leave most steps to the
  // search: one mesh answers them instead.
  if (slab.size() > 1 && !Always) {
    int64_t made = 0;
    int64_t strict = 0;
    // A slab's room starts at a flag word: its triangles are the first
    // Used / 3 bits from there.
    for (const TSlab& s : slab) {
      const size_t triangles = s.Used / 3;
      const uint64_t* flags = FNotStrict.data() + s.Base / kHalvesPerFlagWord;
      int64_t notStrict = 0;
      for (size_t w = 0; w < triangles / 64; ++w) notStrict += std::popcount(flags[w]);
      if (triangles % 64 != 0) {
        notStrict += std::popcount(flags[triangles / 64] & ((uint64_t{1} << (triangles % 64)) - 1));
      }
      made += static_cast<int64_t>(triangles);
      strict += static_cast<int64_t>(triangles) - notStrict;
    }
    if (2 * strict < made) return Build(Xy, Count, First, 1);
  }
  // The hull of all the points is known only where every point is in a mesh.
  if (std::all_of(slab.begin(), slab.end(), [](const TSlab& s) { return s.Built; })) {
    NameHull(Xy, slab);
  }
  return true;
}

// A point on the boundary of the hull of all the points lies on the boundary
// of the hull of any subset holding it, so the slabs' hull loops (which keep
// the points along their sides) hold every such point. One mesh's loop is
// the hull itself; of several slabs the loops' points are chained again,
// left to right below and back above, dropping a point only on a strict
// right turn so that the points along a side stay. The loops are the ones
// the slabs' certificates walked.
void TDelaunayMesh::NameHull(const TPointXY* Xy, std::vector<TSlab>& Slabs) {
  const bool merge = Slabs.size() > 1;
  std::vector<std::pair<int32_t, int32_t>> next = std::move(Slabs[0].Hull);
  for (size_t k = 1; k < Slabs.size(); ++k) {
    next.insert(next.end(), Slabs[k].Hull.begin(), Slabs[k].Hull.end());
    Slabs[k].Hull = {};
  }
  if (merge) {
    std::vector<int32_t> points;
    points.reserve(next.size());
    for (const auto& [from, to] : next) points.push_back(from);
    std::sort(points.begin(), points.end(), [Xy](int32_t P, int32_t Q) {
      return Xy[P].X < Xy[Q].X || (Xy[P].X == Xy[Q].X && Xy[P].Y < Xy[Q].Y);
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<int32_t> loop;
    const auto chain = [&](auto First, auto Last) {
      const size_t start = loop.size();
      for (auto it = First; it != Last; ++it) {
        while (loop.size() >= start + 2 &&
               Orient(Xy, loop[loop.size() - 2], loop.back(), *it) < 0) {
          loop.pop_back();
        }
        loop.push_back(*it);
      }
      loop.pop_back();  // the first point of the other chain
    };
    chain(points.begin(), points.end());
    chain(points.rbegin(), points.rend());
    next.clear();
    for (size_t k = 0; k < loop.size(); ++k)
      next.emplace_back(loop[k], loop[(k + 1) % loop.size()]);
  }
  std::sort(next.begin(), next.end());
  FHullNext = std::move(next);
}

int32_t TDelaunayMesh::HullNext(int32_t Vertex) const {
  const auto it =
      std::lower_bound(FHullNext.begin(), FHullNext.end(), std::pair<int32_t, int32_t>{Vertex, -1});
  return it != FHullNext.end() && it->first == Vertex ? it->second : -1;
}

void TDelaunayMesh::OrderSlab(const TPointXY* Xy, TSlab& Slab) const {
  const int32_t count = static_cast<int32_t>(Slab.Names.size());
  if (count < 3) return;
  // A slab of every point reads them where they are (its box is the whole
  // one's); any other, a copy, whose box comes with it.
  std::vector<TPointXY> copy;
  if (!Slab.Whole) {
    copy.resize(Slab.Names.size());
    const int32_t name0 = Slab.Names[0];
    const TPointXY& p0 = Xy[name0 >= 0 ? name0 : ~name0];
    Slab.Box = {p0.X, p0.X, p0.Y, p0.Y};
    for (size_t k = 0; k < copy.size(); ++k) {
      const int32_t name = Slab.Names[k];
      const TPointXY& p = Xy[name >= 0 ? name : ~name];
      copy[k] = p;
      Slab.Box.MinX = std::min(Slab.Box.MinX, p.X);
      Slab.Box.MaxX = std::max(Slab.Box.MaxX, p.X);
      Slab.Box.MinY = std::min(Slab.Box.MinY, p.Y);
      Slab.Box.MaxY = std::max(Slab.Box.MaxY, p.Y);
    }
  }
  const TPointXY* const points = Slab.Whole ? Xy : copy.data();
  std::vector<int32_t> order;
  Slab.Insert = count >= FInsertFrom || !TSlabSweep::SweepOrder(points, count, Slab.Box, Slab.First,
                                                                order, Slab.CentreX, Slab.CentreY);
  if (Slab.Insert) TSlabSweep::InsertionOrder(points, count, Slab.Box, order, Slab.Sequence);
  Renumber(points, order, Slab);
}

// The points numbered in Order: the sweep reads those near its hull, the
// last ones added, and an insertion those near the last one, which then lie
// together in memory.
void TDelaunayMesh::Renumber(const TPointXY* Points, const std::vector<int32_t>& Order,
                             TSlab& Slab) {
  std::vector<TPointXY> swept(Order.size());
  for (size_t k = 0; k < Order.size(); ++k) swept[k] = Points[static_cast<size_t>(Order[k])];
  Slab.Swept.swap(swept);
  swept = {};
  std::vector<int32_t> names(Order.size());
  for (size_t k = 0; k < Order.size(); ++k) names[k] = ItemAt(Slab.Names, Order[k]);
  Slab.Names.swap(names);
}

void TDelaunayMesh::SweepSlab(TSlab& Slab, int Axis) {
  THalf* const half = FHalves.data() + Slab.Base;
  uint64_t* const notStrict = FNotStrict.data() + Slab.Base / kHalvesPerFlagWord;
  const int32_t count = static_cast<int32_t>(Slab.Swept.size());
  if (count > 0 && !Slab.Insert) {
    TSlabSweep sweep(half, notStrict, Slab.Room);
    Slab.Built = sweep.Sweep(Slab.Swept.data(), count, Slab.CentreX, Slab.CentreY) &&
                 sweep.Certify(Slab.Swept.data(), count, Axis, Slab.Lo, Slab.Hi);
    Slab.Used = Slab.Built ? sweep.Used() : 0;
    if (Slab.Built) Slab.Hull = sweep.TakeHull();
    // A sweep given up (points along a spiral or on crossing lines make its
    // work grow with the square of the count): an insertion, which no
    // order of the points stalls, makes the mesh instead.
    if (!Slab.Built) {
      std::fill(notStrict, notStrict + Slab.Room / kHalvesPerFlagWord, uint64_t{0});
      std::vector<int32_t> order;
      TSlabSweep::InsertionOrder(Slab.Swept.data(), count, Slab.Box, order, Slab.Sequence);
      const std::vector<TPointXY> swept = Slab.Swept;
      Renumber(swept.data(), order, Slab);
      Slab.Insert = true;
    }
  }
  if (count > 0 && Slab.Insert) {
    TSlabSweep insert(half, notStrict, Slab.Room);
    Slab.Built = insert.Insert(Slab.Swept.data(), count, Slab.Sequence.data()) &&
                 insert.Certify(Slab.Swept.data(), count, Axis, Slab.Lo, Slab.Hi);
    Slab.Used = Slab.Built ? insert.Used() : 0;
    if (Slab.Built) Slab.Hull = insert.TakeHull();
  }
  Slab.Swept = {};
  Slab.Sequence = {};
  for (size_t h = Slab.Used; h < Slab.Room; ++h) half[h] = {-1, kNoHalf};
  for (size_t t = Slab.Used / 3; t < Slab.Room / 3; ++t)
    notStrict[t / 64] |= uint64_t{1} << (t % 64);
}

void TDelaunayMesh::NameSlab(TSlab& Slab) {
  THalf* const half = FHalves.data() + Slab.Base;
  const int32_t base = static_cast<int32_t>(Slab.Base);
  for (size_t h = 0; h < Slab.Used; ++h) {
    const int32_t name = ItemAt(Slab.Names, half[h].Origin);
    if (half[h].Twin >= 0) half[h].Twin += base;
    if (name >= 0) {
      half[h].Origin = name;
      ItemAt(FVertexHalf, name) = base + static_cast<int32_t>(h);
    } else {
      half[h].Origin = ~name;
    }
  }
  for (auto& [from, to] : Slab.Hull) {
    const int32_t nameFrom = ItemAt(Slab.Names, from), nameTo = ItemAt(Slab.Names, to);
    from = nameFrom >= 0 ? nameFrom : ~nameFrom;
    to = nameTo >= 0 ? nameTo : ~nameTo;
  }
  Slab.Names = {};
}

THalfEdge TDelaunayMesh::Find(int32_t From, int32_t To) const {
  if (From < 0 || static_cast<size_t>(From) >= FVertexHalf.size()) return kNoHalf;
  const THalfEdge first = ItemAt(FVertexHalf, From);
  if (first < 0) return kNoHalf;
  constexpr int32_t kSteps = 1024;
  // Around From one way, h -> Twin(Prev(h)), and from the hull on the other
  // way, h -> Next(Twin(h)).
  THalfEdge h = first;
  for (int32_t step = 0; step < kSteps; ++step) {
    if (Origin(NextHalf(h)) == To) return h;
    h = Twin(PrevHalf(h));
    if (h == first) return kNoHalf;
    if (h < 0) break;
  }
  if (h >= 0) return kNoHalf;
  h = first;
  for (int32_t step = 0; step < kSteps; ++step) {
    const THalfEdge twin = Twin(h);
    if (twin < 0) return kNoHalf;
    h = NextHalf(twin);
    if (Origin(NextHalf(h)) == To) return h;
  }
  return kNoHalf;
}

}  // namespace varnel::tri_detail
