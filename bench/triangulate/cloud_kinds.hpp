#pragma once
// The kinds of point clouds the triangulator is timed on and tested with: an
// even spread, and the shapes that once made its cost grow with the square
// of the count (points on few lines, a fan, a line blurred by one unit in
// the last place, a box a trillion times longer than high), besides the
// lattice, points on a circle around an even spread, clusters and a strip.
// Each is a pure function of its count and seed, the same on every machine.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace varnel::clouds {

struct TXY {
  double X = 0;
  double Y = 0;
};

// A double in [0, 1) from the top 53 bits of the generator's word, which
// the standard fixes for std::mt19937_64 (its distributions it does not).
inline double Unit(std::mt19937_64& Random) {
  return static_cast<double>(Random() >> 11) * 0x1p-53;
}

// Uniform in [0, 499) x [0, 299), the demo's box.
inline std::vector<TXY> Uniform(int32_t Count, uint64_t Seed) {
  std::mt19937_64 random(Seed);
  std::vector<TXY> points(static_cast<size_t>(Count));
  for (TXY& p : points) p = {499.0 * Unit(random), 299.0 * Unit(random)};
  return points;
}

// Two axis-parallel lines crossing at the origin (a plus sign), integer
// points one apart, about half of them on each line.
inline std::vector<TXY> PlusSign(int32_t Count) {
  std::vector<TXY> points;
  const int32_t k = (Count - 1) / 4;
  for (int32_t i = -k; i <= k; ++i) points.push_back({static_cast<double>(i), 0});
  for (int32_t j = -k; j <= k; ++j) {
    if (j != 0) points.push_back({0, static_cast<double>(j)});
  }
  return points;
}

// Count - 1 points on a line and one apex off it: the line y = x / 2, or
// with Axis the line y = 0.
inline std::vector<TXY> Fan(int32_t Count, bool Axis) {
  std::vector<TXY> points;
  for (int32_t i = 0; i + 1 < Count; ++i) {
    points.push_back({static_cast<double>(i), Axis ? 0.0 : i / 2.0});
  }
  points.push_back({Count / 2.0, Count / (Axis ? 4.0 : 2.0)});
  return points;
}

// Points on the line y = 0.3 x, each y moved by -1, 0 or +1 unit in the last
// place.
inline std::vector<TXY> JitteredLine(int32_t Count, uint64_t Seed) {
  std::mt19937_64 random(Seed);
  std::vector<TXY> points;
  for (int32_t i = 0; i < Count; ++i) {
    const double x = i;
    double y = 0.3 * x;
    const uint64_t r = random() % 3;
    if (r == 1) y = std::nextafter(y, INFINITY);
    if (r == 2) y = std::nextafter(y, -INFINITY);
    points.push_back({x, y});
  }
  return points;
}

// Uniform in a box 1e6 long and 1e-6 high.
inline std::vector<TXY> ThinBox(int32_t Count, uint64_t Seed) {
  std::mt19937_64 random(Seed);
  std::vector<TXY> points(static_cast<size_t>(Count));
  for (TXY& p : points) p = {1e6 * Unit(random), 1e-6 * Unit(random)};
  return points;
}

// The integer lattice Side x Side.
inline std::vector<TXY> Lattice(int32_t Side) {
  std::vector<TXY> points;
  for (int32_t i = 0; i < Side; ++i) {
    for (int32_t j = 0; j < Side; ++j)
      points.push_back({static_cast<double>(i), static_cast<double>(j)});
  }
  return points;
}

// A tenth of the points evenly on the unit circle, the rest uniform inside it.
inline std::vector<TXY> CircleAndInside(int32_t Count, uint64_t Seed) {
  std::mt19937_64 random(Seed);
  std::vector<TXY> points;
  const int32_t rim = Count / 10;
  const double pi = std::acos(-1.0);
  for (int32_t k = 0; k < rim; ++k) {
    const double a = 2 * pi * k / rim;
    points.push_back({std::cos(a), std::sin(a)});
  }
  while (static_cast<int32_t>(points.size()) < Count) {
    const double x = 2 * Unit(random) - 1, y = 2 * Unit(random) - 1;
    if (x * x + y * y < 0.99) points.push_back({x, y});
  }
  return points;
}

// Clusters Gaussian clusters of equal counts (deviation 1) with their
// centres uniform in a 100 x 100 box.
inline std::vector<TXY> GaussianClusters(int32_t Count, int32_t Clusters, uint64_t Seed) {
  std::mt19937_64 random(Seed);
  std::vector<TXY> centres(static_cast<size_t>(Clusters));
  for (TXY& c : centres) c = {100 * Unit(random), 100 * Unit(random)};
  std::vector<TXY> points;
  const double pi = std::acos(-1.0);
  for (int32_t i = 0; i < Count; ++i) {
    // Box-Muller, written out so that the values are fixed by the generator.
    const double u = 1.0 - Unit(random), v = Unit(random);
    const double r = std::sqrt(-2.0 * std::log(u));
    const TXY& c = centres[static_cast<size_t>(i % Clusters)];
    points.push_back({c.X + r * std::cos(2 * pi * v), c.Y + r * std::sin(2 * pi * v)});
  }
  return points;
}

// Uniform in a strip 10^4 long and 1 high.
inline std::vector<TXY> Strip(int32_t Count, uint64_t Seed) {
  std::mt19937_64 random(Seed);
  std::vector<TXY> points(static_cast<size_t>(Count));
  for (TXY& p : points) p = {1e4 * Unit(random), Unit(random)};
  return points;
}

}  // namespace varnel::clouds
