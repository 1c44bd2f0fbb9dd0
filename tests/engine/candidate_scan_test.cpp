// The AVX2 candidate-scan kernel against the scalar one: the same places on
// the left and in doubt, and the same bits of every criterion and bound; and
// the minima both summaries keep against the ones read off the lists.

#include "engine/candidate_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace varnel::tri_detail {
namespace {

struct TKernelRun {
  std::vector<int32_t> Left, Doubtful;
  std::vector<double> Value, Low;
  TScanSummary Summary;
  std::vector<int32_t> SummaryDoubtful;
};

TKernelRun RunKernel(bool Vector, const std::vector<TPointXY>& Xy, size_t Begin, size_t End,
                     const TEdgeFrame& F) {
  const size_t count = End - Begin;
  std::vector<int32_t> left(count + 3), doubtful(count + 3);
  std::vector<double> value(count + 3), low(count + 3);
  TScanOutput out{left.data(), doubtful.data(), value.data(), low.data()};
  if (Vector) {
    ScanTermsVector(Xy.data(), Begin, End, F, out);
  } else {
    ScanTermsScalar(Xy.data(), Begin, End, F, out);
  }
  TKernelRun run;
  std::vector<int32_t> left2(count + 3), doubtful2(count + 3);
  std::vector<double> value2(count + 3), low2(count + 3);
  TScanOutput scratch{left2.data(), doubtful2.data(), value2.data(), low2.data()};
  if (Vector) {
    SummarizeTermsVector(Xy.data(), Begin, End, F, scratch, run.Summary);
  } else {
    SummarizeTermsScalar(Xy.data(), Begin, End, F, scratch, run.Summary);
  }
  run.SummaryDoubtful.assign(doubtful2.begin(), doubtful2.begin() + static_cast<std::ptrdiff_t>(
                                                                        run.Summary.DoubtfulCount));
  run.Left.assign(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(out.LeftCount));
  run.Doubtful.assign(doubtful.begin(),
                      doubtful.begin() + static_cast<std::ptrdiff_t>(out.DoubtfulCount));
  for (const int32_t k : run.Left) {
    run.Value.push_back(value[static_cast<size_t>(k) - Begin]);
    run.Low.push_back(low[static_cast<size_t>(k) - Begin]);
  }
  return run;
}

uint64_t Bits(double X) {
  uint64_t b = 0;
  std::memcpy(&b, &X, sizeof b);
  return b;
}

// The summary a run's lists call for, worked out the plain way.
void ExpectSummaryOfLists(const TKernelRun& Run, const std::string& Where) {
  const TScanSummary& s = Run.Summary;
  ASSERT_EQ(s.LeftCount, Run.Left.size()) << Where;
  ASSERT_EQ(Run.SummaryDoubtful, Run.Doubtful) << Where;
  if (Run.Left.empty()) {
    EXPECT_EQ(s.BestPlace, -1) << Where;
    EXPECT_EQ(s.Low1Place, -1) << Where;
    return;
  }
  size_t best = 0, least = 0;
  for (size_t i = 1; i < Run.Left.size(); ++i) {
    if (Run.Value[i] < Run.Value[best]) best = i;
    if (Run.Low[i] < Run.Low[least]) least = i;
  }
  std::vector<double> lows = Run.Low;
  std::sort(lows.begin(), lows.end());
  const double second = lows.size() > 1 ? lows[1] : std::numeric_limits<double>::infinity();
  EXPECT_EQ(Bits(s.Best), Bits(Run.Value[best])) << Where;
  EXPECT_EQ(s.BestPlace, Run.Left[best]) << Where;
  EXPECT_EQ(s.BestRank, static_cast<int32_t>(best)) << Where;
  EXPECT_EQ(Bits(s.Low1), Bits(lows[0])) << Where;
  EXPECT_EQ(s.Low1Place, Run.Left[least]) << Where;
  EXPECT_EQ(Bits(s.Low2), Bits(second)) << Where;
}

struct TEdgeCase {
  const char* Name;
  double Xa, Ya, Xb, Yb;
  double Spread;  // points fall within this distance of the edge's box
};

TEST(CandidateScanKernel, VectorMatchesScalarBitForBit) {
  if (!VectorScanAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  const double inf = std::numeric_limits<double>::infinity();
  const TEdgeCase cases[] = {
      {"demo-sized edge", 192, 86, 230.5, 101.25, 40},
      {"short edge", 10, 10, 10.001, 10.0005, 0.01},
      {"vertical", 5, 0, 5, 3, 2},
      {"magnitude 1e15", 1e15, 2e15, 1e15 + 512, 2e15 - 256, 4096},
      {"box 1e6 wide, 1e-6 high", -5e5, 0, 5e5, 1e-6, 1e-6},
      {"tiny coordinates", 1e-290, 2e-290, 3e-290, -1e-290, 5e-290},
      {"infinite end", 0, 0, inf, 1, 1},
  };
  std::mt19937_64 random(7);
  size_t compared = 0;
  for (const TEdgeCase& c : cases) {
    const TEdgeFrame f = EdgeFrame(c.Xa, c.Ya, c.Xb, c.Yb);
    std::uniform_real_distribution<double> along(-0.5, 1.5);
    std::uniform_real_distribution<double> off(-c.Spread, c.Spread);
    for (size_t count = 0; count <= 41; ++count) {
      std::vector<TPointXY> xy;
      // A few leading places so that the kernels start off the array's start.
      for (int pad = 0; pad < 3; ++pad) xy.push_back({0.0, 0.0});
      for (size_t i = 0; i < count; ++i) {
        const double t = along(random);
        TPointXY p{c.Xa + t * (c.Xb - c.Xa), c.Ya + t * (c.Yb - c.Ya)};
        switch (i % 6) {
          case 0:
            break;  // on the line, up to rounding
          case 1:
            p = {c.Xa, c.Ya};
            break;
          case 2:
            p = {c.Xb, c.Yb};
            break;
          case 3:
            p.Y += off(random) * 1e-12;
            break;  // all but on the line
          default:
            p.X += off(random);
            p.Y += off(random);
            break;
        }
        // Repeats of an earlier point tie in every term.
        if (i % 7 == 6 && xy.size() > 3) p = xy[3 + random() % (xy.size() - 3)];
        xy.push_back(p);
      }
      const size_t begin = 3;
      const size_t end = xy.size();
      const TKernelRun scalar = RunKernel(false, xy, begin, end, f);
      const TKernelRun vector = RunKernel(true, xy, begin, end, f);
      const std::string where = std::string(c.Name) + ", " + std::to_string(count) + " points";
      ExpectSummaryOfLists(scalar, where + ", scalar");
      ExpectSummaryOfLists(vector, where + ", vector");
      ASSERT_EQ(vector.Left, scalar.Left) << where;
      ASSERT_EQ(vector.Doubtful, scalar.Doubtful) << where;
      for (size_t i = 0; i < scalar.Left.size(); ++i) {
        ASSERT_EQ(Bits(vector.Value[i]), Bits(scalar.Value[i])) << where << ", place " << i;
        ASSERT_EQ(Bits(vector.Low[i]), Bits(scalar.Low[i])) << where << ", place " << i;
        ++compared;
      }
    }
  }
  // The table must reach the criterion, not only the orientation.
  EXPECT_GT(compared, 1000u);
}

// The lower bound is certified where the float terms are far from their
// error bounds, and missing (-infinity) for a point all but on the line.
TEST(CandidateScanKernel, LowerBoundOnlyWhereCertified) {
  const TEdgeFrame f = EdgeFrame(0, 0, 1, 0);
  const TCriterion apex = Criterion(f, 0.5, 0.5);  // a right angle at the point
  EXPECT_LT(apex.Low, apex.Value);
  EXPECT_LE(apex.Value - apex.Low, 8e-6 * std::fabs(apex.Value) + 1e-300);
  const TCriterion flat = Criterion(f, 0.5, 1e-300);
  EXPECT_EQ(flat.Low, -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace varnel::tri_detail
