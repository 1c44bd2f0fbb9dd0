// Whole triangulations checked independently: the regression fixtures,
// uniform clouds and shapes that stress the grid and the front.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "check/triangulation_checker.hpp"
#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

using test::TPoint3;

// Runs one cloud through load, default run and independent check, with what naming the cloud in
// every failure message.
void TriangulateAndCheck(const std::vector<TPoint3>& points, const std::string& what) {
  TTriangle t;
  test::LoadPoints(t, points);
  // A failed fatal assertion returns from this helper only: the checker never sees a failed run,
  // but a caller looping over several clouds still goes on to the next.
  ASSERT_TRUE(test::RunDefault(t)) << what;
  const check::TCheckReport report = check::CheckTriangulation(t);
  EXPECT_TRUE(report.Ok()) << what << "\n" << test::DescribeCounts(report);
  // Required besides Ok(), so that an empty result cannot pass.
  EXPECT_GT(report.Triangles, 0) << what;
}

class Fixture : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixture, TriangulatesCompletely) {
  const std::vector<TPoint3> points = test::ReadFixture(GetParam());
  // Stops here so that an unreadable file is reported as such and not as a failed triangulation.
  ASSERT_FALSE(points.empty()) << "cannot read " << GetParam();
  TriangulateAndCheck(points, GetParam());
}

// Each of these once left points isolated, triangles missing or triangles
// holding points (see the README beside the files).
INSTANTIATE_TEST_SUITE_P(Regressions, Fixture,
                         ::testing::Values("rhombus4.xyz", "oneedge12.xyz", "iso66.xyz",
                                           "notch243.xyz", "nested429.xyz", "overlap200.xyz"),
                         [](const auto& case_info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // suffix is cut: "iso66.xyz" becomes "iso66".
                           std::string name = case_info.param;
                           return name.substr(0, name.find('.'));
                         });

TEST(Clouds, FixturesAtEveryScale) {
  for (const char* name : {"notch243.xyz", "nested429.xyz"}) {
    const std::vector<TPoint3> base = test::ReadFixture(name);
    for (double scale : {1e-9, 1e-3, 1e3, 1e9}) {
      // A fresh copy for each factor, so that the scales do not compound. Z keeps its value, and
      // the products are rounded, so points exactly in line in the file may end up slightly off
      // it.
      std::vector<TPoint3> points = base;
      for (TPoint3& p : points) {
        p.X *= scale;
        p.Y *= scale;
      }
      TriangulateAndCheck(points, std::string(name) + " x " + std::to_string(scale));
    }
  }
}

TEST(Clouds, DemoCloudShiftedFarFromTheOrigin) {
  std::vector<TPoint3> points;
  // Near 1e9 neighbouring doubles are about 1.2e-7 apart, so the shift rounds away low digits of x
  // and the cloud is not an exact translate.
  GenerateDemoCloud([&](double x, double y, double z) { points.push_back({x + 1e9, y - 3e8, z}); });
  TriangulateAndCheck(points, "demo + (1e9, -3e8)");
}

struct TUniformCase {
  int Count;
  uint32_t Seed;
};

class Uniform : public ::testing::TestWithParam<TUniformCase> {};

TEST_P(Uniform, CloudInTheDemoBox) {
  const TUniformCase& c = GetParam();
  TriangulateAndCheck(test::UniformCloud(c.Count, c.Seed),
                      std::to_string(c.Count) + " points, seed " + std::to_string(c.Seed));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Uniform,
                         ::testing::Values(TUniformCase{10000, 1}, TUniformCase{10000, 2},
                                           TUniformCase{10000, 3}, TUniformCase{100000, 4},
                                           TUniformCase{100000, 5}, TUniformCase{1000000, 6}),
                         [](const auto& case_info) {
                           // The count alone would repeat, and test names must be unique within a
                           // suite; the seed tells them apart, as in "10000_seed1".
                           return std::to_string(case_info.param.Count) + "_seed" +
                                  std::to_string(case_info.param.Seed);
                         });

std::vector<TPoint3> Clustered(uint32_t seed) {
  TLcgRandom rng(seed);
  std::vector<TPoint3> points;
  const double centres[4][2] = {{10, 10}, {400, 20}, {250, 280}, {30, 250}};
  for (int i = 0; i < 8000; ++i) {
    const double* c = centres[i % 4];
    // Half the side of the square around centre i % 4: 0.5, 1, 1.5 and 2, so equal numbers of
    // points give four different densities.
    const double r = (i % 4 + 1) * 0.5;
    // A draw of 0 maps to -r, 50000 to the centre and 100000 to +r. Braced lists are evaluated
    // left to right, so x takes its draw before y and a seed gives the same cloud with every
    // compiler.
    points.push_back({c[0] + (rng.Random(100001) / 50000.0 - 1) * r,
                      c[1] + (rng.Random(100001) / 50000.0 - 1) * r, 0});
  }
  // A sparse backdrop in steps of 0.1, which puts large empty areas next to the dense squares.
  for (int i = 0; i < 300; ++i)
    points.push_back({rng.Random(5000) / 10.0, rng.Random(3000) / 10.0, 0});
  return points;
}

TEST(Clouds, Clusters) { TriangulateAndCheck(Clustered(11), "clusters"); }

TEST(Clouds, FarOutliers) {
  std::vector<TPoint3> points = test::UniformCloud(5000, 21, 100, 100);
  // These three stretch the bounding box to 1.7e6 by 1.4e6, leaving the other 5000 points crowded
  // in a tiny part of it.
  points.push_back({1e6, 5e5, 0});
  points.push_back({-7e5, 50, 0});
  points.push_back({50, -9e5, 0});
  TriangulateAndCheck(points, "outliers");
}

TEST(Clouds, ThinStrips) {
  TriangulateAndCheck(test::UniformCloud(5000, 31, 1e4, 1), "horizontal strip");
  TriangulateAndCheck(test::UniformCloud(5000, 32, 0.01, 300), "vertical strip");
}

TEST(Clouds, LShape) {
  std::vector<TPoint3> points;
  for (const TPoint3& p : test::UniformCloud(12000, 41, 500, 500)) {
    // Keeps two arms 60 wide that meet at the origin; the empty 440 by 440 corner must be bridged
    // by long triangles.
    if (p.X < 60 || p.Y < 60) points.push_back(p);
  }
  TriangulateAndCheck(points, "L-shape");
}

TEST(Clouds, LatticesStraightAndRotated) {
  std::vector<TPoint3> straight;
  std::vector<TPoint3> rotated;
  const double c = std::cos(0.3), s = std::sin(0.3);
  for (int i = 0; i < 30; ++i) {
    for (int j = 0; j < 30; ++j) {
      // Small integers are exact, so the four corners of each unit square lie exactly on one
      // circle and rows are exactly collinear.
      straight.push_back({static_cast<double>(i), static_cast<double>(j), 0});
      // The same lattice turned by 0.3 radians; rounding turns the exact ties into near ones.
      rotated.push_back({i * c - j * s, i * s + j * c, 0});
    }
  }
  TriangulateAndCheck(straight, "30 x 30 lattice");
  TriangulateAndCheck(rotated, "rotated lattice");
}

TEST(Clouds, NearlyCocircularRings) {
  std::vector<TPoint3> points;
  const double pi = std::acos(-1.0);
  for (int ring = 1; ring <= 3; ++ring) {
    for (int k = 0; k < 300; ++k) {
      // k stops at 299, so the start point is not repeated at 2 pi. All rings use the same angles,
      // so their points also line up along rays: k = 0 gives x = 10, 20 and 30.
      const double a = 2 * pi * k / 300;
      points.push_back({ring * 10 * std::cos(a), ring * 10 * std::sin(a), 0});
    }
  }
  // Lies inside the smallest ring but off its centre, so its distances to the ring points differ.
  points.push_back({0.1, -0.2, 0});
  TriangulateAndCheck(points, "concentric rings");
}

TEST(Clouds, HeavyDuplicates) {
  std::vector<TPoint3> points;
  for (const TPoint3& p : test::UniformCloud(2000, 51, 50, 50)) {
    // Rounds down to a multiple of 5, so 12.7 becomes 10. The 2000 points fall on about 100
    // places, some 20 on each, and Z is set to 0 so that they coincide in all coordinates.
    const TPoint3 snapped{std::floor(p.X / 5) * 5, std::floor(p.Y / 5) * 5, 0};
    points.push_back(snapped);
  }
  TriangulateAndCheck(points, "snapped to a 10 x 10 lattice");
}

}  // namespace
}  // namespace varnel
