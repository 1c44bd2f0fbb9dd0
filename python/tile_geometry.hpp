#pragma once
// The per-triangle work of a tile of varnel.distributed, over a tile's
// points xy (n x 2, row-major) and triangles (m x 3 local indices). Each
// function does in one pass what python/varnel/_tiles.py spells with NumPy
// arrays, in the same floating-point operations in the same order, so that
// every decision comes out bit for bit the same; where a floating-point
// filter cannot decide, the case is handed back for the exact rational test
// there.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varnel::tiles {

// The error bounds of the filters, in units of the double's roundoff.
struct Bounds {
  double Eps = 0x1p-53;
  // The margin of a circle test, in multiples of the worst rounding of the
  // circumcentre and radius (first order in the unit roundoff, so a factor
  // of some two hundred over the analysis).
  double CircleMargin = 1024.0;
  // Below this ratio of |det| to the sum of its terms, a triangle is too
  // thin for the floating-point circle: its circle is decided exactly.
  double Thin = 1e-6;
  double Incircle = (10.0 + 96.0 * 0x1p-53) * 0x1p-53;
  double Orient = (3.0 + 16.0 * 0x1p-53) * 0x1p-53;
};
inline constexpr Bounds kBounds{};

struct HalfEdges {
  std::string Error;  // empty where the triangles make a valid mesh
  // Twin of half-edge 3t + k (from corner k to corner k + 1 of triangle t),
  // -1 on the hull.
  std::vector<int64_t> Twin;
  // A pair of neighbours whose shared edge fails the empty-circle test.
  bool NotDelaunay = false;
  // The half-edges h < Twin[h], ascending, whose neighbours' empty-circle
  // test the filter could not decide.
  std::vector<int64_t> Undecided;
};

[[nodiscard]] HalfEdges PairHalfEdges(std::span<const double> Xy,
                                      std::span<const int64_t> Triangles);

// Circumcentre (x, y), radius and the slack bounding their error together,
// infinite where the triangle is too thin for floating point.
struct Circles {
  std::vector<double> X, Y, R, Slack;
};

[[nodiscard]] Circles CirclesOf(std::span<const double> Xy, std::span<const int64_t> Triangles);

// Whether each counter-clockwise triangle may meet the closed rectangle
// (x0, x1, y0, y1): boxes overlap and no side has all four corners beyond it.
[[nodiscard]] std::vector<uint8_t> MeetRect(std::span<const double> Xy,
                                            std::span<const int64_t> Triangles,
                                            const double (&Rect)[4]);

// The grid's inner column and row lines and its width in columns: a point
// belongs to column i where i of the inner lines are at most its x.
struct GridLines {
  std::span<const double> Xs, Ys;
  int64_t Cols = 1;
};

// The triangles (where Keep is empty or Keep[t]) whose centroid, summed
// in the order of the corners' global indices, lies in Tile's cell: as
// global indices, each row turned to start at its least, orientation kept.
[[nodiscard]] std::vector<int64_t> OwnedTriangles(std::span<const double> Xy,
                                                  std::span<const int64_t> Triangles,
                                                  std::span<const int64_t> Global,
                                                  std::span<const bool> Keep, const GridLines& Grid,
                                                  int64_t Tile);

// The stable order of the keys, each in [0, Count): a counting sort.
[[nodiscard]] std::vector<int64_t> CountingOrder(std::span<const int64_t> Keys, size_t Count);

// Which points repeat the x, y of one of lower global index (-0.0 is 0.0).
[[nodiscard]] std::vector<uint8_t> Repeated(std::span<const double> Xy,
                                            std::span<const int64_t> Global);

// Which points may be corners of the convex hull: all but those strictly
// inside the convex polygon Ring (k x 2, counter-clockwise, k >= 3) by more
// than four orient bounds.
[[nodiscard]] std::vector<uint8_t> OutsideRing(std::span<const double> Xy,
                                               std::span<const double> Ring);

}  // namespace varnel::tiles
