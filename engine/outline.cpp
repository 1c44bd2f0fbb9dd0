#include "engine/outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "base/geometry.hpp"
#include "base/numeric.hpp"

namespace varnel {

namespace {

bool IsFinite(const TPointXY& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

bool SamePlace(const TPointXY& A, const TPointXY& B) { return A.X == B.X && A.Y == B.Y; }

// The point that fills the gap P -> N: among the indexed points near the edge
// on its outer (left) side or on it, whose foot of perpendicular falls on the
// edge, the one with the widest angle at P; equal angles go to the nearer
// point, then to the first in query order. 0 when none qualifies.
int32_t BestForGap(const TDoubleDoubleCont& Points, TSpatInd& Index, int32_t P, int32_t N,
                   TIntCont& Candidates, TIntCont& SecondIds) {
  const TPointXY* pts = Points.Items();
  const int32_t count = Points.Count();
  const TPointXY pp = pts[P - 1];
  const TPointXY nn = pts[N - 1];
  if (!Index.QueryRing(pp.X, pp.Y, nn.X, nn.Y, 1, Candidates, SecondIds)) {
    // Stale ids of an earlier gap must not fill this one.
    Candidates.Reset();
    SecondIds.Reset();
    return 0;
  }
  int32_t best = 0;
  double bestAngle = -1;
  double bestDist = kEmptyMin;
  const int32_t* ids = Candidates.Items();
  const int32_t k = Candidates.Count();
  for (int32_t j = 0; j < k; ++j) {
    const int32_t c = ids[j];
    if (c == P || c == N || c < 1 || c > count) continue;
    const TPointXY cc = pts[c - 1];
    if (!IsFinite(cc)) continue;
    const double cross = CrossProduct(cc.X, cc.Y, pp.X, pp.Y, nn.X, nn.Y);
    if (cross < 0 || std::isnan(cross)) continue;
    if (SamePlace(cc, pp) || SamePlace(cc, nn)) continue;
    double angle = 0;
    if (cross != 0 && !VertexAngle(nn, pp, cc, angle)) continue;
    // A candidate that would not displace the best so far is dropped before
    // the costlier foot test; the choice is the same either way.
    if (!(angle >= bestAngle)) continue;
    const double d = Distance(pp, cc);
    if (angle == bestAngle && !(d < bestDist)) continue;
    double height = 0;
    if (PointSegmentDistance(cc, nn, pp, height) != 0) continue;
    best = c;
    bestAngle = angle;
    bestDist = d;
  }
  return best;
}

// The progress of a trace: the outline runs clockwise from the least-x point,
// so the clockwise turn of its last point about the middle of the extremes'
// box, as a share of a full turn, tells roughly how far it has come.
class TTurnMeter {
 public:
  TTurnMeter(const TDoubleDoubleCont& Points, int32_t MinX, int32_t MaxX, int32_t MinY,
             int32_t MaxY, IProgress* Progress)
      : FPoints(Points.Items()), FProgress(Progress) {
    if (FProgress == nullptr) return;
    FCentreX = (FPoints[MinX - 1].X + FPoints[MaxX - 1].X) / 2;
    FCentreY = (FPoints[MinY - 1].Y + FPoints[MaxY - 1].Y) / 2;
    FStart = Direction(MinX);
    FProgress->SetPosition(0);
  }

  // Point N was written; Last: it closes the outline.
  void Passed(int32_t N, bool Last) {
    if (FProgress == nullptr) return;
    if (Last) {
      FProgress->SetPosition(100);
      return;
    }
    // An atan2 for every point would cost more than the reports are worth.
    constexpr int32_t kEvery = 256;
    if (++FWritten % kEvery != 0) return;
    double turn = FStart - Direction(N);  // clockwise
    if (turn < 0) turn += 2 * std::numbers::pi;
    const auto percent = static_cast<int32_t>(turn / (2 * std::numbers::pi) * 100);
    if (percent > FShown && percent < 100) {
      FShown = percent;
      FProgress->SetPosition(percent);
    }
  }

 private:
  double Direction(int32_t N) const {
    return std::atan2(FPoints[N - 1].Y - FCentreY, FPoints[N - 1].X - FCentreX);
  }

  const TPointXY* FPoints;
  IProgress* FProgress;
  double FCentreX = 0;
  double FCentreY = 0;
  double FStart = 0;
  int32_t FWritten = 0;
  int32_t FShown = 0;
};

void Append(TIntCont& Outline, int32_t e) {
  // The list itself grows by 10 at a time; double it instead.
  if (Outline.Count() >= Outline.Capacity()) Outline.Grow(std::max(2 * Outline.Count(), 16));
  Outline.Add(e);
}

}  // namespace

bool VertexAngle(const TPointXY& A, const TPointXY& B, const TPointXY& C, double& Angle) {
  Angle = 0;
  const double a = Distance(A, B);
  if (a == 0) return false;
  const double b = Distance(B, C);
  if (b == 0) return false;
  const double c = Distance(A, C);
  double cosine = (a * a + b * b - c * c) / (2 * a * b);
  if (std::isnan(cosine)) return false;  // sides too long for a double
  if (cosine < -1) cosine = -1;
  if (cosine > 1) cosine = 1;
  Angle = std::acos(cosine) * 180 / std::numbers::pi;
  return true;
}

bool TraceOutline(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                  TIntCont& Candidates, TIntCont& SecondIds) {
  return TraceOutline(Points, Index, Outline, Candidates, SecondIds, nullptr);
}

bool TraceOutline(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                  TIntCont& Candidates, TIntCont& SecondIds, IProgress* Progress) {
  return detail::TraceOutlineWithLimit(Points, Index, Outline, Candidates, SecondIds,
                                       2 * static_cast<int64_t>(Points.Count()), Progress);
}

namespace detail {

bool TraceOutlineWithLimit(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                           TIntCont& Candidates, TIntCont& SecondIds, int64_t MaxInsertions,
                           IProgress* Progress) {
  const int32_t count = Points.Count();
  if (count < 3) return false;
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  if (!TSpatInd::FindExtremes(Points, minX, maxX, minY, maxY)) return false;
  if (minX == 0 || maxX == 0 || minY == 0 || maxY == 0) return false;
  Outline.Clear();

  // Starting chain: least x -> greatest y -> greatest x -> least y -> least x,
  // clockwise with y up, coinciding extremes merged.
  std::vector<int32_t> chain{minX};
  for (const int32_t e : {maxY, maxX, minY, minX}) {
    if (chain.back() != e) chain.push_back(e);
  }
  Append(Outline, minX);

  // Each gap is refined depth first, its part up to the inserted point before
  // the part after it; the stack holds the far ends of the open gaps, nearest
  // on top, and P is the last point written. A point may be chosen for more
  // than one gap, so the insertions are bounded; past the bound the open gaps
  // close as straight edges and the chain stays closed.
  std::vector<int32_t> open(chain.rbegin(), chain.rend() - 1);
  int64_t insertions = 0;
  int32_t p = minX;
  TTurnMeter meter(Points, minX, maxX, minY, maxY, Progress);
  while (!open.empty()) {
    const int32_t n = open.back();
    int32_t best = 0;
    if (insertions < MaxInsertions) best = BestForGap(Points, Index, p, n, Candidates, SecondIds);
    if (best == 0) {
      open.pop_back();
      Append(Outline, n);
      p = n;
      meter.Passed(n, open.empty());
    } else {
      open.push_back(best);
      ++insertions;
    }
  }
  Candidates.Clear();
  SecondIds.Clear();
  return true;
}

}  // namespace detail

}  // namespace varnel
