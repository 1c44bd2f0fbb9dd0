// The front step: candidate ranking, crossing tests and the outcomes of
// AdvanceEdge.

#include <gtest/gtest.h>

#include "engine/triangle.hpp"
#include "engine_test_support.hpp"

namespace varnel {
namespace {

TEST(Front, CandidatesAreRankedByTheAngleTheySeeTheEdgeUnder) {
  TTriangle t;
  // 1 = A, 2 = B; 3 and 4 on the left; 5 on the right; 6 on the line.
  test::LoadPoints(t, {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 0.5, 0}, {1, -1, 0}, {3, 0, 0}});
  ASSERT_TRUE(t.BuildCellGrid());
  ASSERT_TRUE(t.CollectCells(1, t.GridCols(), 1, t.GridRows(), 0));
  int32_t best = 0;
  t.FindCandidates(1, 2, best);
  EXPECT_EQ(best, 4);
  const TDoubleIntCont& candidates = t.Candidates();
  ASSERT_EQ(candidates.Count(), 2);
  for (int32_t k = 1; k <= 2; ++k) {
    TDoubleInt c;
    candidates.Get(k, c);
    const double expected = c.Num == 3 ? -0.001 : -0.00175;
    EXPECT_DOUBLE_EQ(c.Key, expected);
    EXPECT_TRUE(c.Num == 3 || c.Num == 4);
  }
}

class FrontOnTriangle : public ::testing::Test {
 protected:
  void SetUp() override {
    test::LoadPoints(t, {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}});
    ASSERT_TRUE(t.BuildCellGrid());
  }
  TTriangle t;
};

TEST_F(FrontOnTriangle, HullEdgeWithNothingOnItsLeftClosesAtOnce) {
  ASSERT_TRUE(t.AddEdgeAndRegister(2, 1, 0));  // left of (4,0)->(0,0) is below: empty
  t.SetCurrentEdge(1);
  EXPECT_FALSE(t.AdvanceEdge(1));
  EXPECT_EQ(t.Edge(1).Done, 1);
  EXPECT_EQ(t.Edge(1).LeftApex, kApexNoCandidate);
  EXPECT_EQ(t.CurrentEdge(), 1);
  EXPECT_FALSE(t.AdvanceEdge(1));  // closed already: nothing changes
  EXPECT_EQ(t.EdgeCount(), 1);
}

TEST_F(FrontOnTriangle, SmallMarginLeavesTheEmptyEdgeOpenAndStepsTheCursor) {
  ASSERT_TRUE(t.AddEdgeAndRegister(2, 1, 0));
  t.SetCurrentEdge(1);
  EXPECT_FALSE(t.AdvanceEdge(0));
  EXPECT_EQ(t.Edge(1).Done, 0);
  EXPECT_EQ(t.Edge(1).LeftApex, 0);
  EXPECT_EQ(t.CurrentEdge(), 2);
}

TEST_F(FrontOnTriangle, AcceptedApexAddsTwoEdgesWithTheirRightApexes) {
  ASSERT_TRUE(t.AddEdgeAndRegister(1, 2, 0));
  t.SetCurrentEdge(1);
  EXPECT_TRUE(t.AdvanceEdge(1));
  EXPECT_EQ(t.Edge(1).LeftApex, 3);
  EXPECT_EQ(t.Edge(1).Done, 1);
  ASSERT_EQ(t.EdgeCount(), 3);
  EXPECT_EQ(t.Edge(2).FromPoint, 1);
  EXPECT_EQ(t.Edge(2).ToPoint, 3);
  EXPECT_EQ(t.Edge(2).RightApex, 2);
  EXPECT_EQ(t.Edge(3).FromPoint, 3);
  EXPECT_EQ(t.Edge(3).ToPoint, 2);
  EXPECT_EQ(t.Edge(3).RightApex, 1);
}

TEST(Front, RefusesMissingEndsAndExcludedPoints) {
  TTriangle t;
  test::LoadPoints(t, {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, 3, 0}});
  EXPECT_FALSE(t.AdvanceEdge(1));  // no edge, no grid
  ASSERT_TRUE(t.AddEdge(1, 3, 0, 0));
  t.SetCurrentEdge(1);
  EXPECT_FALSE(t.AdvanceEdge(1));  // no grid yet
  EXPECT_EQ(t.Edge(1).Done, 0);
  ASSERT_TRUE(t.BuildCellGrid());  // point 3 gives way to point 4
  ASSERT_EQ(t.GetPoints().Items[3].Num, 0);
  EXPECT_FALSE(t.AdvanceEdge(1));
  EXPECT_EQ(t.Edge(1).Done, 0);
  EXPECT_EQ(t.EdgeCount(), 1);
  t.SetCurrentEdge(5);
  EXPECT_FALSE(t.AdvanceEdge(1));
}

// Every candidate of A->B is blocked: C by edge P1-R1, R1 by P2-R2 and R2 by
// P1-R1; P1 and P2 lie on the line of A->B and are no candidates.
//
//   R2 .                     . R1
//         ' .  C       . '
//             ' X .  '
//   P1 ----- A ----' B '--- P2
class FrontBlocked : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1 A, 2 B, 3 C, 4 P1, 5 R1, 6 P2, 7 R2
    test::LoadPoints(
        t, {{0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {-3, 0, 0}, {9, 1.5, 0}, {7, 0, 0}, {-5, 1.5, 0}});
    ASSERT_TRUE(t.BuildCellGrid());
    ASSERT_EQ(t.GridCols(), 4);
    ASSERT_EQ(t.GridRows(), 1);
    ASSERT_TRUE(t.AddEdgeAndRegister(1, 2, 0));
    ASSERT_TRUE(t.AddEdgeAndRegister(4, 5, 0));
    ASSERT_TRUE(t.AddEdgeAndRegister(6, 7, 0));
    t.SetCurrentEdge(1);
  }
  TTriangle t;
};

TEST_F(FrontBlocked, CrossingSidesAreRefused) {
  EXPECT_FALSE(t.TriangleSidesFree(1, 2, 3));
  EXPECT_FALSE(t.TriangleSidesFree(1, 2, 5));
  EXPECT_FALSE(t.TriangleSidesFree(1, 2, 7));
}

TEST_F(FrontBlocked, RefusalEverywhereClosesTheEdgeWithMinusTwo) {
  // Margin 0 searches columns 2..3; the widened ring brings columns 1 and 4.
  EXPECT_FALSE(t.AdvanceEdge(0));
  EXPECT_EQ(t.Edge(1).Done, 1);
  EXPECT_EQ(t.Edge(1).LeftApex, kApexAllRefused);
  EXPECT_EQ(t.EdgeCount(), 3);
}

TEST_F(FrontBlocked, NoRingBeyondTheWholeGridLeavesTheEdgeOpen) {
  EXPECT_FALSE(t.AdvanceEdge(1));
  EXPECT_EQ(t.Edge(1).Done, 0);
  EXPECT_EQ(t.Edge(1).LeftApex, 0);
  EXPECT_EQ(t.CurrentEdge(), 1);
  EXPECT_TRUE(t.CollectCells(1, 4, 1, 1, 1));
  EXPECT_EQ(t.CellList().Count(), 0);
}

TEST(Front, TouchingAndOverlappingAreNoCrossing) {
  TTriangle t;
  // 1 A, 2 C, 3 M on A-C, 4 L; 5 and 6 on A-C; 7 and 8 across it
  test::LoadPoints(
      t,
      {{0, 0, 0}, {4, 4, 0}, {2, 2, 0}, {3, 0, 0}, {1, 1, 0}, {3, 3, 0}, {0, 4, 0}, {4, 0.5, 0}});
  ASSERT_TRUE(t.BuildCellGrid());
  ASSERT_TRUE(t.AddEdgeAndRegister(3, 4, 0));  // ends on A-C at M
  ASSERT_TRUE(t.AddEdgeAndRegister(5, 6, 0));  // lies along A-C
  ASSERT_TRUE(t.CollectEdgesNearPoints(1, 2));
  ASSERT_GE(t.NearEdges().Count(), 2);
  EXPECT_TRUE(t.SegmentFree(1, 2));
  ASSERT_TRUE(t.AddEdgeAndRegister(7, 8, 0));  // crosses A-C properly
  ASSERT_TRUE(t.CollectEdgesNearPoints(1, 2));
  EXPECT_FALSE(t.SegmentFree(1, 2));
}

TEST(Front, OneListedEdgeIsAcceptedWithoutATest) {
  TTriangle t;
  // 2 x 2 cells of side 2; both segments lie in cell 1 and cross.
  test::LoadPoints(
      t, {{0.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}, {1.5, 0.5, 0}, {0, 0, 0}, {4, 4, 0}});
  ASSERT_TRUE(t.BuildCellGrid());
  ASSERT_EQ(t.GridCols(), 2);
  ASSERT_TRUE(t.AddEdgeAndRegister(3, 4, 0));
  ASSERT_TRUE(t.CollectEdgesNearPoints(1, 2));
  ASSERT_EQ(t.NearEdges().Count(), 1);
  EXPECT_TRUE(t.SegmentFree(1, 2));
}

TEST(Front, ReverseSideOfAStoredEdgeClosesIt) {
  TTriangle t;
  test::LoadPoints(t, {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, -3, 0}});
  ASSERT_TRUE(t.BuildCellGrid());
  ASSERT_TRUE(t.AddEdgeAndRegister(1, 2, 0));   // apex above: 3
  EXPECT_FALSE(t.AddEdgeAndRegister(2, 1, 0));  // pair stored: closes 1->2
  EXPECT_EQ(t.Edge(1).LeftApex, kApexReverseMade);
  TTriangle u;
  test::LoadPoints(u, {{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, -3, 0}});
  ASSERT_TRUE(u.BuildCellGrid());
  ASSERT_TRUE(u.AddEdgeAndRegister(3, 1, 0));  // 3->1 stored first
  ASSERT_TRUE(u.AddEdgeAndRegister(1, 2, 0));
  u.SetCurrentEdge(2);
  ASSERT_TRUE(u.AdvanceEdge(1));  // makes 1->3, the reverse of edge 1
  EXPECT_EQ(u.Edge(1).LeftApex, kApexReverseMade);
  EXPECT_EQ(u.Edge(1).TwinApex, 2);
  EXPECT_EQ(u.EdgeCount(), 3);
}

}  // namespace
}  // namespace varnel
