/*
 * Works out a tile's triangle questions in plain loops: twins and empty-circle verdicts,
 * circumcircles, rectangle overlap, ownership by centroid, repeated points and hull candidates.
 * The functions share no mutable state; they read flat coordinates two doubles a point and index
 * triples whose half-edge h belongs to triangle h / 3. Indices and keys are used as array
 * positions unchecked, so the caller must have validated them first. The filters lean one way when
 * rounding clouds a sign: a circle test is listed as undecided, a triangle counts as meeting, a
 * point counts as outside.
 */
#include "tile_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel::tiles {
namespace {

struct Corner {
  double X, Y;
};

Corner At(std::span<const double> Xy, int64_t I) {
  const auto i = static_cast<size_t>(I);
  return {Xy[2 * i], Xy[2 * i + 1]};
}

// +1 where d lies inside the circle of the counter-clockwise a, b, c, -1
// outside, 0 where the filter cannot tell.
int IncircleFilter(Corner A, Corner B, Corner C, Corner D) {
  // Taking D as the origin leaves a 3 x 3 determinant. For A (0,0), B (1,0), C (0,1), the point D
  // (0.5,0.5) gives det 0.5 and so +1, while D (1,1) lies on the circle, gives 0 and stays
  // undecided.
  const double adx = A.X - D.X, ady = A.Y - D.Y;
  const double bdx = B.X - D.X, bdy = B.Y - D.Y;
  const double cdx = C.X - D.X, cdy = C.Y - D.Y;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
                     clift * (adx * bdy - bdx * ady);
  // The terms of det with every product made positive: this grows with the rounding error det may
  // carry, so the bound scales with the coordinates.
  const double permanent = (std::abs(bdx * cdy) + std::abs(cdx * bdy)) * alift +
                           (std::abs(cdx * ady) + std::abs(adx * cdy)) * blift +
                           (std::abs(adx * bdy) + std::abs(bdx * ady)) * clift;
  const double bound = kBounds.Incircle * permanent;
  // A NaN fails both comparisons and so ends as undecided too.
  if (det > bound) return 1;
  if (det < -bound) return -1;
  return 0;
}

// Inner lines at most V: the column (or row) of V.
int64_t LineIndex(std::span<const double> Lines, double V) {
  return std::upper_bound(Lines.begin(), Lines.end(), V) - Lines.begin();
}

}  // namespace

HalfEdges PairHalfEdges(std::span<const double> Xy, std::span<const int64_t> Triangles) {
  HalfEdges out;
  const size_t halves = Triangles.size();
  const size_t count = Xy.size() / 2;
  auto origin = [&](size_t H) { return Triangles[H]; };
  // Steps to the next corner within the same triangle: half-edge 5 is corner 2 of triangle 1, so
  // its target wraps round to Triangles[3].
  auto target = [&](size_t H) { return Triangles[H - H % 3 + (H % 3 + 1) % 3]; };

  // The half-edges grouped by their lesser end (a counting sort), then
  // each group sorted by the greater end: twins meet side by side.
  std::vector<size_t> start(count + 1, 0);
  // Counts go one place up, so that the running sum turns start[v] into the first position of
  // group v and start[v + 1] into its end.
  for (size_t h = 0; h < halves; ++h) {
    ++start[static_cast<size_t>(std::min(origin(h), target(h))) + 1];
  }
  for (size_t v = 0; v < count; ++v) start[v + 1] += start[v];
  // The filling advances slot; start must stay untouched because it bounds the groups in the loop
  // that pairs them.
  std::vector<size_t> slot(start.begin(), start.end() - 1);
  std::vector<std::pair<int64_t, size_t>> grouped(halves);  // (greater end, half-edge)
  for (size_t h = 0; h < halves; ++h) {
    const auto low = static_cast<size_t>(std::min(origin(h), target(h)));
    grouped[slot[low]++] = {std::max(origin(h), target(h)), h};
  }
  out.Twin.assign(halves, -1);
  bool thrice = false, same_direction = false;
  for (size_t v = 0; v < count; ++v) {
    const auto first = grouped.begin() + static_cast<std::ptrdiff_t>(start[v]);
    const auto last = grouped.begin() + static_cast<std::ptrdiff_t>(start[v + 1]);
    std::sort(first, last);
    for (auto run = first; run != last;) {
      auto end = run + 1;
      while (end != last && end->first == run->first) ++end;
      if (end - run > 2) {
        thrice = true;
      } else if (end - run == 2) {
        const size_t a = run->second, b = (run + 1)->second;
        // Neighbours of like orientation run along their shared edge in opposite directions; an
        // equal origin means that the two triangles disagree.
        if (origin(a) == origin(b)) same_direction = true;
        out.Twin[a] = static_cast<int64_t>(b);
        out.Twin[b] = static_cast<int64_t>(a);
      }
      run = end;
    }
  }
  // Checked before the circle tests, which rely on each twin being the one true neighbour. On an
  // error Twin keeps the pairs found so far, and an edge used too often outranks a direction
  // clash.
  if (thrice) {
    out.Error = "an edge has more than two triangles";
    return out;
  }
  if (same_direction) {
    out.Error = "an edge is used twice in one direction";
    return out;
  }

  for (size_t h = 0; h < halves; ++h) {
    const int64_t twin = out.Twin[h];
    // Skips the hull's -1 and the second half of each pair, so an inner edge is tested once and
    // Undecided comes out ascending.
    if (twin <= static_cast<int64_t>(h)) continue;
    const size_t t = h / 3, k = h % 3;
    const auto u = static_cast<size_t>(twin) / 3, j = static_cast<size_t>(twin) % 3;
    // Half-edge j joins corners j and j + 1 of the neighbour, so j + 2 is the corner opposite the
    // shared edge.
    const int64_t apex = Triangles[3 * u + (j + 2) % 3];
    const int sign =
        IncircleFilter(At(Xy, Triangles[3 * t + k]), At(Xy, Triangles[3 * t + (k + 1) % 3]),
                       At(Xy, Triangles[3 * t + (k + 2) % 3]), At(Xy, apex));
    if (sign > 0) out.NotDelaunay = true;
    if (sign == 0) out.Undecided.push_back(static_cast<int64_t>(h));
  }
  return out;
}

Circles CirclesOf(std::span<const double> Xy, std::span<const int64_t> Triangles) {
  const size_t m = Triangles.size() / 3;
  Circles out;
  out.X.resize(m);
  out.Y.resize(m);
  out.R.resize(m);
  out.Slack.resize(m);
  const double margin = kBounds.CircleMargin * kBounds.Eps;
  for (size_t t = 0; t < m; ++t) {
    const Corner a = At(Xy, Triangles[3 * t]);
    const Corner b = At(Xy, Triangles[3 * t + 1]);
    const Corner c = At(Xy, Triangles[3 * t + 2]);
    // Relative to corner a the formula needs only two vectors. For a (0,0), b (2,0), c (0,2): bl =
    // cl = 4, det = 4, and the centre offset is (1,1) with radius about 1.414.
    const double bx = b.X - a.X, by = b.Y - a.Y;
    const double cx = c.X - a.X, cy = c.Y - a.Y;
    const double bl = bx * bx + by * by, cl = cx * cx + cy * cy;
    const double det = bx * cy - by * cx;
    const double det_sum = std::abs(bx * cy) + std::abs(by * cx);
    // Written as a negated comparison so that NaN, and a triangle collapsed to one point with
    // det_sum 0, count as thin.
    const bool thin = !(std::abs(det) > kBounds.Thin * det_sum);
    const double ux = (cy * bl - by * cl) / (2 * det);
    const double uy = (bx * cl - cx * bl) / (2 * det);
    const double numerator_sum =
        std::abs(cy * bl) + std::abs(by * cl) + std::abs(bx * cl) + std::abs(cx * bl);
    const double r = std::hypot(ux, uy);
    // NaN where a.x or a.y is, as NumPy's maximum gives it.
    const double largest =
        std::isnan(a.X) || std::isnan(a.Y) ? std::nan("") : std::max(std::abs(a.X), std::abs(a.Y));
    // Three sources of error add up: the numerators' rounding over det, det's own relative
    // rounding scaled by the radius, and the size of the corner that is added back.
    double slack =
        margin * (numerator_sum / std::abs(det) + r * (1 + det_sum / std::abs(det)) + largest);
    // Centre and radius are still stored for a thin triangle and may be infinite or NaN, so read
    // the slack before using them.
    if (thin || !std::isfinite(slack)) slack = INFINITY;
    out.X[t] = a.X + ux;
    out.Y[t] = a.Y + uy;
    out.R[t] = r;
    out.Slack[t] = slack;
  }
  return out;
}

std::vector<uint8_t> MeetRect(std::span<const double> Xy, std::span<const int64_t> Triangles,
                              const double (&Rect)[4]) {
  const size_t m = Triangles.size() / 3;
  const double x0 = Rect[0], x1 = Rect[1], y0 = Rect[2], y1 = Rect[3];
  const double quad[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const double beyond_bound = -4 * kBounds.Orient;
  std::vector<uint8_t> meets(m, 0);
  for (size_t t = 0; t < m; ++t) {
    Corner p[3];
    for (size_t k = 0; k < 3; ++k) p[k] = At(Xy, Triangles[3 * t + k]);
    const double lx = std::min({p[0].X, p[1].X, p[2].X}), hx = std::max({p[0].X, p[1].X, p[2].X});
    const double ly = std::min({p[0].Y, p[1].Y, p[2].Y}), hy = std::max({p[0].Y, p[1].Y, p[2].Y});
    // The box test covers the rectangle's two axes; touching counts as overlap because both ends
    // are compared with equality allowed.
    if (!(lx <= x1 && hx >= x0 && ly <= y1 && hy >= y0)) continue;
    bool off = false;
    // Tries each triangle side as a separating line and stops at the first that has the whole
    // rectangle on its outer side.
    for (size_t k = 0; k < 3 && !off; ++k) {
      const double ax = p[k].X, ay = p[k].Y;
      const double ex = p[(k + 1) % 3].X - ax, ey = p[(k + 1) % 3].Y - ay;
      bool beyond = true;
      for (const auto& q : quad) {
        const double left = ex * (q[1] - ay), right = ey * (q[0] - ax);
        // left - right is the cross product, negative to the right of a counter-clockwise side.
        // For the side (0,0) to (1,0), a corner at y = -1 gives -1 and is beyond; one within the
        // rounding bound is not.
        beyond = beyond && left - right < beyond_bound * (std::abs(left) + std::abs(right));
      }
      off = beyond;
    }
    meets[t] = off ? 0 : 1;
  }
  return meets;
}

std::vector<int64_t> OwnedTriangles(std::span<const double> Xy, std::span<const int64_t> Triangles,
                                    std::span<const int64_t> Global, std::span<const bool> Keep,
                                    const GridLines& Grid, int64_t Tile) {
  const size_t m = Triangles.size() / 3;
  std::vector<int64_t> out;
  for (size_t t = 0; t < m; ++t) {
    if (!Keep.empty() && !Keep[t]) continue;
    int64_t local[3], global[3];
    for (size_t k = 0; k < 3; ++k) {
      local[k] = Triangles[3 * t + k];
      global[k] = Global[static_cast<size_t>(local[k])];
    }
    // Corners by global index, so that every tile sums them alike.
    size_t order[3] = {0, 1, 2};
    // Floating-point addition depends on its order, and tiles may hold the same triangle under
    // different local numbers. Without one common order, a centroid near a line could be claimed
    // by two tiles or by none.
    std::sort(order, order + 3, [&](size_t A, size_t B) { return global[A] < global[B]; });
    const Corner a = At(Xy, local[order[0]]), b = At(Xy, local[order[1]]),
                 c = At(Xy, local[order[2]]);
    const double gx = (a.X + b.X + c.X) / 3.0;
    const double gy = (a.Y + b.Y + c.Y) / 3.0;
    // Cells are numbered row by row: with 3 columns, row 1 and column 2 make tile 5.
    if (LineIndex(Grid.Ys, gy) * Grid.Cols + LineIndex(Grid.Xs, gx) != Tile) continue;
    const size_t first = order[0];
    // Turns the triple instead of writing it sorted, which could flip the orientation: global
    // corners 7, 2, 5 come out as 2, 5, 7.
    for (size_t k = 0; k < 3; ++k) out.push_back(global[(first + k) % 3]);
  }
  return out;
}

std::vector<int64_t> CountingOrder(std::span<const int64_t> Keys, size_t Count) {
  std::vector<size_t> start(Count + 1, 0);
  for (const int64_t key : Keys) ++start[static_cast<size_t>(key) + 1];
  for (size_t k = 0; k < Count; ++k) start[k + 1] += start[k];
  std::vector<int64_t> order(Keys.size());
  // Going through i in ascending order keeps equal keys in input order: keys 2, 0, 2 with Count 3
  // give 1, 0, 2.
  for (size_t i = 0; i < Keys.size(); ++i) {
    order[start[static_cast<size_t>(Keys[i])]++] = static_cast<int64_t>(i);
  }
  return order;
}

std::vector<uint8_t> Repeated(std::span<const double> Xy, std::span<const int64_t> Global) {
  const size_t n = Global.size();
  std::vector<uint8_t> repeated(n, 0);
  if (n < 2) return repeated;
  // Equal points share a square of a grid of about eight points a square:
  // only each square's few points are sorted, by x, y, then global index,
  // so that a run of one place starts at its least index.
  double x0 = Xy[0], x1 = Xy[0], y0 = Xy[1], y1 = Xy[1];
  for (size_t i = 1; i < n; ++i) {
    x0 = std::min(x0, Xy[2 * i]), x1 = std::max(x1, Xy[2 * i]);
    y0 = std::min(y0, Xy[2 * i + 1]), y1 = std::max(y1, Xy[2 * i + 1]);
  }
  // 800 points give sqrt(100) = 10, a grid of 10 x 10 squares; small inputs get a single square.
  const auto side = static_cast<size_t>(std::max(1.0, std::sqrt(static_cast<double>(n) / 8.0)));
  const double sx = (x1 - x0) / static_cast<double>(side),
               sy = (y1 - y0) / static_cast<double>(side);
  auto cell = [&](double V, double Low, double Size) {
    // All points on one vertical or horizontal line give a size of 0, which must not be divided
    // by.
    if (!(Size > 0)) return size_t{0};
    const double f = (V - Low) / Size;
    // The greatest coordinate yields about side itself, one past the last square, hence the clamp.
    return std::min(static_cast<size_t>(std::max(f, 0.0)), side - 1);
  };
  std::vector<int64_t> keys(n);
  for (size_t i = 0; i < n; ++i) {
    keys[i] = static_cast<int64_t>(cell(Xy[2 * i + 1], y0, sy) * side + cell(Xy[2 * i], x0, sx));
  }
  const std::vector<int64_t> order = CountingOrder(keys, side * side);
  auto before = [&](int64_t A, int64_t B) {
    const auto a = static_cast<size_t>(A), b = static_cast<size_t>(B);
    if (Xy[2 * a] != Xy[2 * b]) return Xy[2 * a] < Xy[2 * b];
    if (Xy[2 * a + 1] != Xy[2 * b + 1]) return Xy[2 * a + 1] < Xy[2 * b + 1];
    return Global[a] < Global[b];
  };
  std::vector<int64_t> square;
  for (size_t start = 0; start < n;) {
    size_t stop = start + 1;
    const int64_t key = keys[static_cast<size_t>(order[start])];
    while (stop < n && keys[static_cast<size_t>(order[stop])] == key) ++stop;
    square.assign(order.begin() + static_cast<std::ptrdiff_t>(start),
                  order.begin() + static_cast<std::ptrdiff_t>(stop));
    std::sort(square.begin(), square.end(), before);
    // Equal points are adjacent after the sort, so comparing neighbours is enough: of three copies
    // with global indices 4, 9 and 12, 9 and 12 are marked and 4 is not.
    for (size_t k = 1; k < square.size(); ++k) {
      const auto a = static_cast<size_t>(square[k - 1]), b = static_cast<size_t>(square[k]);
      if (Xy[2 * a] == Xy[2 * b] && Xy[2 * a + 1] == Xy[2 * b + 1]) repeated[b] = 1;
    }
    start = stop;
  }
  return repeated;
}

std::vector<uint8_t> OutsideRing(std::span<const double> Xy, std::span<const double> Ring) {
  const size_t n = Xy.size() / 2, k = Ring.size() / 2;
  const double bound = kBounds.Orient * 4;
  std::vector<uint8_t> outside(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const double x = Xy[2 * i], y = Xy[2 * i + 1];
    bool inside = true;
    for (size_t e = 0; e < k && inside; ++e) {
      const double ax = Ring[2 * e], ay = Ring[2 * e + 1];
      const double bx = Ring[2 * ((e + 1) % k)], by = Ring[2 * ((e + 1) % k) + 1];
      const double left = (bx - ax) * (y - ay), right = (by - ay) * (x - ax);
      // Inside demands a clear margin at every edge, so a point on an edge (0 > 0) or with a NaN
      // coordinate is kept as a hull candidate.
      inside = left - right > bound * (std::abs(left) + std::abs(right));
    }
    outside[i] = inside ? 0 : 1;
  }
  return outside;
}

}  // namespace varnel::tiles
