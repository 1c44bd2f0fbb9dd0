// The plain entry point: both input forms, its failures and its stop paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <stop_token>
#include <vector>

#include "api/varnel.hpp"
#include "base/lcg_random.hpp"

namespace varnel {
namespace {

// Braces evaluate left to right, so X takes the first draw and Y the second. Dividing by 1024, a
// power of two, is exact in a double, so one seed gives the same coordinates on each call.
std::vector<Point> RandomCloud(int Count, uint32_t Seed) {
  TLcgRandom rng(Seed);
  std::vector<Point> points;
  for (int i = 0; i < Count; ++i) {
    points.push_back({rng.Random(1u << 30) / 1024.0, rng.Random(1u << 30) / 1024.0, 0.0});
  }
  return points;
}

// With 3000 points, edges minus triangles must come to 2999. A point left out of the mesh would
// break that count.
TEST(Api, BothInputFormsGiveTheSameMesh) {
  const std::vector<Point> points = RandomCloud(3000, 11);
  std::vector<double> xy;
  // The flat form is x, y, x, y and so on. Z is dropped, which loses nothing as the cloud's Z is
  // 0.
  for (const Point& p : points) xy.insert(xy.end(), {p.X, p.Y});

  const Mesh a = Triangulate(points);
  const Mesh b = Triangulate(xy, 2);
  ASSERT_TRUE(a.Ok()) << a.Message;
  ASSERT_TRUE(b.Ok()) << b.Message;
  EXPECT_EQ(a.Triangles, b.Triangles);
  EXPECT_EQ(a.Edges, b.Edges);
  // A fatal check, because the next line indexes into b.Points.
  ASSERT_EQ(b.Points.size(), points.size());
  EXPECT_EQ(b.Points[17].Y, points[17].Y);
  // Euler's formula for a triangulation of the whole hull: V - E + T = 1.
  EXPECT_EQ(a.EdgeCount() - a.TriangleCount(), points.size() - 1);
}

TEST(Api, MalformedInputIsRefusedWithItsReason) {
  const std::vector<double> seven(7, 1.0);
  // Seven values make three points and one left over. Seven is no multiple of 4 either, yet that
  // case must name the dimensions, so their check reports first. Four distinct points on the x
  // axis still count as degenerate, and 1e308 * 10 overflows to infinity.
  const struct {
    std::vector<double> Coordinates;
    size_t Dimensions;
    RunStatus Status;
    const char* Words;
  } cases[] = {
      {seven, 2, RunStatus::kBadInput, "whole points"},
      {seven, 4, RunStatus::kBadInput, "2 or 3 coordinates"},
      {{0, 0, 1, 1}, 2, RunStatus::kTooFewPoints, "at least 3"},
      {{0, 0, 1, 0, 2, 0, 3, 0}, 2, RunStatus::kDegenerate, "distinct places"},
      {{0, 0, 1, 1, 0, 1e308 * 10}, 2, RunStatus::kBadInput, "not a finite number"},
  };
  for (const auto& c : cases) {
    const Mesh mesh = Triangulate(c.Coordinates, c.Dimensions);
    EXPECT_EQ(mesh.Status, c.Status) << c.Words;
    EXPECT_NE(mesh.Message.find(c.Words), std::string::npos) << mesh.Message;
    // A refused input leaves no partial mesh behind.
    EXPECT_TRUE(mesh.Triangles.empty() && mesh.Edges.empty());
  }
}

TEST(Api, StopTokenAndProgressCallbackStopTheRun) {
  const std::vector<Point> points = RandomCloud(40000, 12);

  std::stop_source source;
  TriangulateOptions byToken;
  // This callback returns true throughout, so only the token can end the first run. Requests after
  // the first have no effect.
  byToken.Progress = [&source](int32_t Percent) {
    if (Percent >= 20) source.request_stop();
    return true;
  };
  byToken.Stop = source.get_token();
  const Mesh stopped = Triangulate(points, byToken);
  EXPECT_EQ(stopped.Status, RunStatus::kStopped) << stopped.Message;
  EXPECT_TRUE(stopped.Triangles.empty());

  std::vector<int32_t> seen;
  TriangulateOptions byCallback;
  // Returns false from 50 on. The last value seen must then be exactly 50: that value is reported,
  // and nothing follows the refusal.
  byCallback.Progress = [&seen](int32_t Percent) {
    seen.push_back(Percent);
    return Percent < 50;
  };
  EXPECT_EQ(Triangulate(points, byCallback).Status, RunStatus::kStopped);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 50);

  // The same cloud still runs to its end after two stopped runs.
  const Mesh done = Triangulate(points);
  EXPECT_TRUE(done.Ok()) << done.Message;
}

TEST(Api, OutlineRingOfTheDemoCloud) {
  const OutlineResult outline = Outline(DemoPoints());
  ASSERT_TRUE(outline.Ok()) << outline.Message;
  EXPECT_EQ(outline.Ring.size(), 28u);
  // Ring entries count from 0, unlike the form's one-based point numbers.
  for (const int32_t i : outline.Ring) EXPECT_TRUE(i >= 0 && i < 1000) << i;
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(Api, CrossingsOfPolylines) {
  // The first two lines cross at (1, 1). The third lies on the first one's line y = x but starts
  // at (5, 5), past its end at (2, 2), so it adds no crossing.
  const CrossingsResult two = FindCrossings({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{5, 5}, {6, 6}}});
  ASSERT_TRUE(two.Ok()) << two.Message;
  ASSERT_EQ(two.Points.size(), 1u);
  EXPECT_EQ(two.Points[0].X, 1.0);
  EXPECT_EQ(two.Points[0].Y, 1.0);

  const std::vector<Point> vertices = {{0, 0}, {1, 1}, {0, 1}};
  const std::vector<int32_t> tooMany = {2, 2};
  EXPECT_EQ(FindCrossings(vertices, tooMany).Status, RunStatus::kBadInput);
  // The counts 4 and -1 add up to the three vertices there are, so a check of the sum alone would
  // let them pass.
  const std::vector<int32_t> negative = {4, -1};
  EXPECT_EQ(FindCrossings(vertices, negative).Status, RunStatus::kBadInput);
  EXPECT_TRUE(FindCrossings(std::vector<std::vector<Point>>{}).Ok());
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(Api, ConstraintsJoinThePointsAndBadRingsAreRefused) {
  std::vector<Point> points;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) points.push_back({i + 0.25 * (j % 3), j + 0.125 * (i % 5), 0});
  }
  TriangulateOptions options;
  // Neither end coincides with a lattice point, so the mesh has 100 + 2 points. They follow the
  // input points in the order given, which puts (8.3, 7.7) last.
  options.Constraints.push_back({{{0.5, 0.3}, {8.3, 7.7}}, {}, 4.5});
  const Mesh mesh = Triangulate(points, options);
  ASSERT_TRUE(mesh.Ok()) << mesh.Message;
  ASSERT_EQ(mesh.Points.size(), points.size() + 2);
  EXPECT_EQ(mesh.Points.back().X, 8.3);
  EXPECT_EQ(mesh.Points.back().Z, 4.5);

  TriangulateOptions badRing;
  badRing.Constraints.push_back({{{0, 0}, {1, 1}}, {3}, 0});
  EXPECT_EQ(Triangulate(points, badRing).Status, RunStatus::kBadInput);
  TriangulateOptions badBoundary;
  // Two rings of two need four points, and three are given.
  badBoundary.Boundary = {{{0, 0}, {9, 0}, {9, 9}}, {2, 2}, 0};
  const Mesh refused = Triangulate(points, badBoundary);
  EXPECT_EQ(refused.Status, RunStatus::kBadInput);
  EXPECT_NE(refused.Message.find("boundary"), std::string::npos) << refused.Message;
}

}  // namespace
}  // namespace varnel
