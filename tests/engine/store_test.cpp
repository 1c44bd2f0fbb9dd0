// The triangulator object: parameters, point store, clears and readers.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

TEST(TriangleStore, NewObjectIsEmptyWithDefaultParameters) {
  TTriangle t;
  // Each variable starts at a value other than the expected default (0 against 20, true against
  // false), so an argument that GetParams left unwritten would fail its check.
  int32_t perCell = 0, margin = 0;
  bool equalHeight = true, clip = false, resolve = false;
  EXPECT_TRUE(t.GetParams(perCell, margin, equalHeight, clip, resolve));
  EXPECT_EQ(perCell, 20);
  EXPECT_EQ(margin, 1);
  EXPECT_FALSE(equalHeight);
  EXPECT_TRUE(clip);
  EXPECT_TRUE(resolve);
  EXPECT_EQ(t.GetPoints().Count, 0);
  EXPECT_EQ(t.EdgeCount(), 0);
  // With no edges stored the current edge is already 1, since edge records are numbered from one.
  EXPECT_EQ(t.CurrentEdge(), 1);
  EXPECT_EQ(t.MinX(), kEmptyMin);
  EXPECT_EQ(t.MinY(), kEmptyMin);
  EXPECT_EQ(t.MaxX(), kEmptyMax);
  EXPECT_EQ(t.MaxY(), kEmptyMax);
}

TEST(TriangleStore, ParametersAreStoredUnclamped) {
  TTriangle t;
  EXPECT_TRUE(t.SetParams(7, 2, true, false, false));
  int32_t perCell = 0, margin = 0;
  bool equalHeight = false, clip = true, resolve = true;
  static_cast<void>(t.GetParams(perCell, margin, equalHeight, clip, resolve));
  EXPECT_EQ(perCell, 7);
  EXPECT_EQ(margin, 2);
  EXPECT_TRUE(equalHeight);
  EXPECT_FALSE(clip);
  EXPECT_FALSE(resolve);
  // The lowest int32 is written as a subtraction because 2147483648 does not fit an int before the
  // minus sign is applied.
  EXPECT_TRUE(t.SetParams(-5, -2147483647 - 1, false, true, true));
  static_cast<void>(t.GetParams(perCell, margin, equalHeight, clip, resolve));
  EXPECT_EQ(perCell, -5);
  EXPECT_EQ(margin, -2147483647 - 1);
}

TEST(TriangleStore, AddPointNumbersRecordsAndWidensTheBox) {
  TTriangle t;
  EXPECT_TRUE(t.AddPoint(192, 86, 20));
  // The reference is to the list itself and not to a record, so it still shows the right count and
  // capacity after the later points have made the store grow.
  const TTriPointList& pts = t.GetPoints();
  ASSERT_EQ(pts.Count, 1);
  EXPECT_EQ(pts.Capacity, 11);  // first growth: 1 + max(10, 1)
  EXPECT_EQ(pts.Items[1].Num, 1);
  EXPECT_EQ(pts.Items[1].Poly, 0);
  EXPECT_EQ(pts.Items[1].Z, 20);
  EXPECT_EQ(t.MinX(), 192);
  EXPECT_EQ(t.MaxX(), 192);
  EXPECT_EQ(t.MinY(), 86);
  EXPECT_EQ(t.MaxY(), 86);
  // Equal coordinates are stored again; the capacity follows the growth rule.
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(t.AddPoint(192, 86, 0));
  // Twelve points exceed the 11 of the first growth, so the capacity below can only come from a
  // second one.
  EXPECT_EQ(pts.Count, 12);
  EXPECT_EQ(pts.Capacity, 24);
  EXPECT_EQ(pts.Items[12].Num, 12);
}

TEST(TriangleStore, ClearsAreIndependent) {
  TTriangle t;
  test::LoadDemoCloud(t);
  ASSERT_TRUE(test::RunDefault(t));
  // The count is kept before the clear because ClearPoints must leave the edges as they were, and
  // only a nonzero count can show that.
  const int32_t edges = t.EdgeCount();
  ASSERT_GT(edges, 0);
  t.ClearPoints();
  EXPECT_EQ(t.GetPoints().Count, 0);
  EXPECT_EQ(t.EdgeCount(), edges);
  EXPECT_EQ(t.MinX(), kEmptyMin);
  EXPECT_EQ(t.DuplicateCount(), 0);

  // The first object has lost its points, so the opposite clear needs a second one with a full run
  // behind it.
  TTriangle u;
  test::LoadDemoCloud(u);
  ASSERT_TRUE(test::RunDefault(u));
  u.ClearEdges();
  EXPECT_EQ(u.EdgeCount(), 0);
  EXPECT_EQ(u.EdgeCapacity(), 0);
  EXPECT_EQ(u.CurrentEdge(), 1);
  EXPECT_EQ(u.GetPoints().Count, 1000);
  // The box belongs to the points and so outlives the edges, while the triangles read below come
  // out empty even though all 1000 points are still stored.
  EXPECT_EQ(u.MinX(), 0);
  EXPECT_EQ(u.MaxX(), 499);
  std::vector<TTriFace> faces;
  u.GetTriangles(faces);
  EXPECT_TRUE(faces.empty());
}

TEST(TriangleStore, NonFinitePointsAreStoredAndPoisonTheBox) {
  TTriangle t;
  EXPECT_TRUE(t.AddPoint(1, 1, 0));
  EXPECT_TRUE(t.AddPoint(std::nan(""), 2, 0));
  EXPECT_EQ(t.GetPoints().Count, 2);
  // An ordinary less-than test against NaN is false and would leave the minimum at 1, so this
  // holds the store to letting the NaN through.
  EXPECT_TRUE(std::isnan(t.MinX()));
}

TEST(TriangleStore, EdgeSnapshotViewsTheStore) {
  TTriangle t;
  test::LoadPoints(t, {{0, 0, 0}, {4, 1, 0}, {1, 3, 0}, {0, 3, 0}});
  ASSERT_TRUE(test::RunDefault(t));
  TTriEdgeList snapshot;
  t.GetEdges(snapshot);
  EXPECT_EQ(snapshot.Count, t.EdgeCount());
  EXPECT_EQ(snapshot.Capacity, t.EdgeCapacity());
  EXPECT_EQ(snapshot.Current, t.CurrentEdge());
  ASSERT_NE(snapshot.Items, nullptr);
  // Edge records start at slot 1, like the points. The null check above has to stop the test
  // first, because this line dereferences the pointer.
  EXPECT_EQ(snapshot.Items[1].FromPoint, t.Edge(1).FromPoint);
}

}  // namespace
}  // namespace varnel
