// The crossing engine against the exact all-pairs oracle on seeded random
// polyline sets of the kinds constraint data is made of.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "base/polygon_set.hpp"
#include "tests/base/crossing_oracle.hpp"
#include "tests/base/crossing_test_support.hpp"

namespace varnel {
namespace {

using oracle::TPolygonInput;

// Xorshift steps on unsigned 64-bit integers give the same sequence on any platform, so a failing
// set can be rebuilt from the seed in its message.
class TRandom {
 public:
  // Zero is a fixed point of the shifts in Next, so the added 1 keeps seed 0 away from it; the odd
  // multiplier spreads small seeds over the whole word.
  explicit TRandom(uint64_t Seed) : FState(Seed * 0x9e3779b97f4a7c15ULL + 1) {}
  uint64_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 7;
    FState ^= FState << 17;
    return FState;
  }
  // The top 53 bits fit a double exactly, so the result lies in [0, 1) and never rounds up to 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  int Int(int N) { return static_cast<int>(Next() % static_cast<uint64_t>(N)); }

 private:
  uint64_t FState;
};

struct TClass {
  const char* Name;
  std::function<TPointXY(TRandom&)> Point;
  int Polygons = 30;
  int MaxRings = 1;
  int MaxVertices = 5;
  double ClosedShare = 0.3;
  bool Spikes = false;
  bool AxisParallel = false;
};

std::vector<TPolygonInput> MakeSet(const TClass& C, TRandom& R) {
  std::vector<TPolygonInput> set;
  for (int p = 0; p < C.Polygons; ++p) {
    TPolygonInput poly;
    poly.Attr = R.Int(3);
    poly.Id = p + 1;
    const int rings = 1 + R.Int(C.MaxRings);
    for (int r = 0; r < rings; ++r) {
      std::vector<TPointXY> ring;
      // Gives 2 to MaxVertices base vertices, so 2 to 5 for the default; MaxVertices has to be at
      // least 2, as 1 would make Int take a remainder by zero.
      const int n = 2 + R.Int(C.MaxVertices - 1);
      for (int i = 0; i < n; ++i) {
        TPointXY q = C.Point(R);
        // Copying one coordinate from the vertex before makes this side horizontal or vertical;
        // the side that closes the ring is not adjusted and may slant.
        if (C.AxisParallel && !ring.empty()) {
          if (R.Int(2) == 0) {
            q.X = ring.back().X;
          } else {
            q.Y = ring.back().Y;
          }
        }
        ring.push_back(q);
        if (C.Spikes && i > 0 && R.Int(3) == 0) {
          ring.push_back(C.Point(R));  // out and straight back
          ring.push_back(q);
        }
      }
      // Unit is drawn before the size test, so short rings use up the same number of draws; two
      // vertices stay open, as closing them would only retrace one segment.
      if (R.Unit() < C.ClosedShare && ring.size() >= 3) ring.push_back(ring.front());
      poly.Rings.push_back(std::move(ring));
    }
    set.push_back(std::move(poly));
  }
  return set;
}

// Braces evaluate left to right, so X is drawn before Y with any compiler and a seed keeps its
// meaning.
TPointXY Lattice(TRandom& R, int N, double Step) { return {R.Int(N) * Step, R.Int(N) * Step}; }

const std::vector<TClass>& Classes() {
  static const std::vector<TClass> classes = {
      {"generic_floats",
       [](TRandom& r) {
         return TPointXY{r.Unit(), r.Unit()};
       }},
      {"shared_vertices",
       [](TRandom& r) {
         // A small pool of random places, so vertices coincide often.
         TRandom pool(static_cast<uint64_t>(r.Int(12)) + 1000);
         // A generator started afresh from one of twelve seeds repeats its first two numbers, so
         // at most twelve places occur.
         return TPointXY{pool.Unit(), pool.Unit()};
       }},
      {"t_meetings_and_overlaps", [](TRandom& r) { return Lattice(r, 7, 1.0); }},
      {"decimal_tenths",
       [](TRandom& r) {
         return TPointXY{r.Int(31) / 10.0, r.Int(31) / 10.0};
       }},
      {"several_rings", [](TRandom& r) { return Lattice(r, 9, 0.5); }, 20, 3},
      {"dense_cluster",
       [](TRandom& r) {
         if (r.Int(10) == 0) return TPointXY{r.Unit() * 100, r.Unit() * 100};
         return TPointXY{50 + r.Int(5) * 1e-9, 50 + r.Int(5) * 1e-9};
       },
       40},
      {"grid_rows_and_columns", [](TRandom& r) { return Lattice(r, 12, 0.25); }, 30, 1, 5, 0.2,
       false, true},
      {"closed_rings_with_spikes", [](TRandom& r) { return Lattice(r, 8, 1.0); }, 15, 2, 5, 0.9,
       true},
      {"decimal_spikes",
       [](TRandom& r) {
         return TPointXY{1 + r.Int(21) * 0.1, 7 + r.Int(21) * 0.1};
       },
       15, 2, 4, 0.8, true},
  };
  return classes;
}

class CrossingOracle : public ::testing::TestWithParam<size_t> {};

TEST_P(CrossingOracle, SeededSetsAgreeAndAreNodedAfterInsertion) {
  const TClass& c = Classes()[GetParam()];
  int extraPassRuns = 0;
  int maxExtraPasses = 0;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    // With nine classes the index stays below 131, so no two pairs of class and seed start alike:
    // seed 1 takes 131 to 139, seed 2 starts at 262.
    TRandom random(seed * 131 + GetParam());
    const std::vector<TPolygonInput> polygons = MakeSet(c, random);
    // Seeds 4 and 8 run mode 1 and the others mode 2, after mode 0; a new set is loaded per mode
    // because InsertCrossings alters the polygons.
    for (const int32_t mode : {0, seed % 4 == 0 ? 1 : 2}) {
      TCrossPolyPolygonM set;
      ASSERT_TRUE(testing::Load(polygons, set));
      int32_t count = 0;
      ASSERT_TRUE(set.FindCrossings(mode, count, nullptr));
      const oracle::TResult exact = oracle::Crossings(polygons, mode);
      ASSERT_EQ(oracle::CompareCrossings(exact, set.GetCrossingPoints()), "")
          << c.Name << " seed " << seed << " mode " << mode;
      ASSERT_TRUE(set.InsertCrossings()) << c.Name << " seed " << seed;
      ASSERT_EQ(oracle::CheckInsertion(polygons, testing::ToOracle(set), exact, mode), "")
          << c.Name << " seed " << seed << " mode " << mode;
      if (set.ExtraPasses() > 0) ++extraPassRuns;
      maxExtraPasses = std::max(maxExtraPasses, set.ExtraPasses());
    }
  }
  std::cout << c.Name << ": 16 runs, " << extraPassRuns << " needed further insertion passes (most "
            << maxExtraPasses << ")\n";
}

INSTANTIATE_TEST_SUITE_P(Classes, CrossingOracle, ::testing::Range<size_t>(0, Classes().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           return std::string(Classes()[p.param].Name);
                         });

}  // namespace
}  // namespace varnel
