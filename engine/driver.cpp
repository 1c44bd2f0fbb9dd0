// The driver: grid build, seed edge, the walk of the front queue with its
// progress checkpoints, and the boundary pass.

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace {

constexpr long double kEdgeReserveFactor = 3.3L;
constexpr int32_t kCheckpointInterval = 100;
// Whole-cloud empty-circle checks a run may make (each reads every point):
// the seed's triangle and the few whose circle completion is not certified.
constexpr int32_t kWholeCloudChecks = 32;

}  // namespace

bool TTriangle::Triangulate(int32_t& CrossingCount, IProgress* Progress) {
  // No exception leaves the engine: a run that cannot get its memory stops
  // with the records it has made.
  try {
    FRunStatus = RunTriangulation(CrossingCount, Progress);
  } catch (const std::bad_alloc&) {
    FRunStatus = TRunStatus::kOutOfMemory;
  }
  return FRunStatus == TRunStatus::kDone;
}

TRunStatus TTriangle::RunTriangulation(int32_t& CrossingCount, IProgress* Progress) {
  CrossingCount = 0;
  ClearPointCells();
  const TDoubleDoubleCont* crossings = nullptr;
  static_cast<void>(PrepareConstraints(crossings));
  if (crossings != nullptr) {
    CrossingCount = crossings->Count();
    if (!FResolveCrossings && CrossingCount > 0) return TRunStatus::kCrossingsUnresolved;
  }
  // The point store grew by doubling; the run's own structures come on top
  // of it, so the unused part goes first.
  if (FPoints.Items.capacity() > FPoints.Items.size() + FPoints.Items.size() / 8) {
    FPoints.Items.shrink_to_fit();
  }
  // Without a grid no cell may be looked up: stop before the reserve and the
  // seed; edges of an earlier run stay as they are.
  if (!BuildCellGrid()) return FGridStatus;
  const long double reserve =
      std::nearbyint(static_cast<long double>(FPoints.Count) * kEdgeReserveFactor);
  static_cast<void>(ReserveEdges(SaturatingCast<int32_t>(static_cast<double>(reserve))));

  bool madeSeed = false;
  if (FEdgeCount < 1) {
    FEqualHeightMode = false;
    int32_t a = 0;
    int32_t b = 0;
    if (!FindSeedEdge(a, b)) {
      return FPoints.Count < 3 ? TRunStatus::kTooFewPoints : TRunStatus::kAllCoincident;
    }
    if (AddEdgeAndRegister(a, b, 0)) {
      FSeedEdge = FEdgeCount;
      FSeedRightApex = 0;
      madeSeed = true;
    }
  }
  // A store that holds only what this run's pre-pass loaded starts afresh
  // as well.
  const bool onlyConstraints =
      FConstrained.Run && FEdgeCount == static_cast<int32_t>(FConstrained.Edges.size());
  if (madeSeed || onlyConstraints) BeginDelaunayRun();
  EnsureEdgeRoom();
  // A small run's whole map stays in the cache: pruning it would only cost
  // the deletions, and the first tie the map's rebuild.
  const int32_t pruneAbove = FEdgeMapPruningAbove >= 0 ? FEdgeMapPruningAbove : kPrunedMapAbove;
  FRun.EdgeMapPruning = FRun.DelaunayRun && FPoints.Count > pruneAbove;
  // Ends the shortcut and the pruning with the run, whichever way it returns.
  struct TRunEnd {
    TTriangle& T;
    ~TRunEnd() {
      T.FRun = tri_detail::TRunMode{};
      T.ReleaseMesh();
      T.FConstrained.ClearCells();
    }
  } runEnd{*this};
  FCurrentEdge = 1;
  const int64_t denominator = 3 * static_cast<int64_t>(FPoints.Count);
  bool seedRightTried = !madeSeed;
  for (;;) {
    int32_t e = 0;
    while (NextEdge(e)) {
      if (!EdgeAt(e).Done) {
        // A step that found nothing with a margin below 1 moved the cursor
        // itself; step only when it did not.
        if (!AdvanceEdge(FCellMargin) && FCurrentEdge == e) ++FCurrentEdge;
      }
      if (e % kCheckpointInterval != 0) continue;
      if (FMessagePump) FMessagePump();
      const int64_t percentage = denominator > 0 ? int64_t{e} * 100 / denominator : 0;
      if (Progress != nullptr) {
        if (Progress->GetStop()) return TRunStatus::kStopped;
        Progress->SetMin(0);
        Progress->SetMax(100);
        Progress->SetPosition(static_cast<int32_t>(percentage > 100 ? 100 : percentage));
      }
    }
    // The seed's right side has no record of its own to wait in the queue:
    // give it its search once the queue is empty, and let the front resume.
    if (!seedRightTried) {
      seedRightTried = true;
      if (CloseSeedRightSide()) continue;
    }
    if (CloseConstrainedSides()) continue;
    break;
  }
  if (FClipToBoundary) {
    // A boundary pass may take edges out: those still waiting are listed
    // as they were made.
    if (!FBoundaryPoints.empty()) ListWaitingEdges();
    static_cast<void>(ClipEdgesToBoundary());
  }
  // A fifth of the run's memory that only the front reads.
  ReleaseScanIndex();
  return TRunStatus::kDone;
}

bool TTriangle::CloseSeedRightSide() {
  const int32_t s = FSeedEdge;
  if (!IsEdge(s)) return false;
  const TTriEdge& seed = EdgeAt(s);
  if (seed.RightApex != 0) return false;
  // Searched as the reversed edge B->A, whose left is the seed's right.
  const int32_t a = seed.ToPoint;
  const int32_t b = seed.FromPoint;
  if (!EndsUsable(a, b)) return false;
  if (!GridReady()) return false;
  EnsureScanIndex();
  int32_t apex = 0;
  // The seed's left triangle lies on the right of B->A.
  const int32_t rightApex = seed.LeftApex > 0 ? seed.LeftApex : 0;
  if (SearchApex(a, b, rightApex, FCellMargin, apex) != TSearch::kAccepted) return false;
  static_cast<void>(AddEdgeAndRegister(a, apex, b));
  static_cast<void>(AddEdgeAndRegister(apex, b, a));
  FRun.StrongStep = false;
  EdgeAt(s).RightApex = apex;
  FSeedRightApex = apex;
  return true;
}

// A run from an empty store starts with the seed alone; the first triangle
// made on it has no triangle on its right and is checked against the whole
// cloud.
void TTriangle::BeginDelaunayRun() {
  // The narrow search and the certificates know no constraint; the mesh
  // answers a constrained step only where the search would take its apex.
  const bool searchComplete = SearchReachesBest();
  FRun.DelaunayRun = CircleRuleRun();
  FRun.ConstrainedMesh = searchComplete && FConstrained.Run;
  FRun.FullChecksLeft = kWholeCloudChecks;
  FTiedSides.Clear();
  if ((FRun.DelaunayRun || FRun.ConstrainedMesh) && FMeshApexes) BuildMesh();
  if (FRun.ConstrainedMesh && FConstrained.Noded && !FMeshOracle.Empty()) IndexConstraintCells();
}

// Whether every search of this grid gathers the point that sees its edge
// under the strictly largest angle, wherever that point lies: the first pass
// reaches a cell beyond the edge's cells, and each round of the circle
// completion gathers every cell the exact left part of its circle meets, so
// the rounds cannot end before that point is a candidate. This is what lets
// a step take the apex from the mesh instead of searching (mesh_oracle.cpp).
bool TTriangle::SearchReachesBest() const { return FCoverCertifiable && FCellMargin >= 1; }

bool TTriangle::CircleRuleRun() const { return SearchReachesBest() && !FConstrained.Run; }

bool TTriangle::NextEdge(int32_t& E) {
  E = 0;
  if (FEdgeCount <= 0 || FCurrentEdge > FEdgeCount) return false;
  if (FCurrentEdge < 1) FCurrentEdge = 1;
  const TTriEdge& edge = EdgeAt(FCurrentEdge);
  if (edge.Done && edge.Used) ++FCurrentEdge;
  if (FCurrentEdge > FEdgeCount) return false;
  E = FCurrentEdge;
  return true;
}

bool TTriangle::FindSeedEdge(int32_t& A, int32_t& B) const {
  A = 0;
  B = 0;
  if (FPoints.Count < 3) return false;
  const auto& pts = FPoints.Items;
  int32_t first = 0;
  for (int32_t i = 1; i <= FPoints.Count; ++i) {
    if (ItemAt(pts, i).Num > 0) {
      first = i;
      break;
    }
  }
  if (first == 0) return false;
  const double fx = ItemAt(pts, first).X;
  const double fy = ItemAt(pts, first).Y;
  if (!std::isfinite(fx) || !std::isfinite(fy)) return false;
  // A usable point other than First at a different place; only such a point
  // can be Nearest. Its rounded squared distance, or NaN when it has none.
  const auto distance = [&](int32_t j) {
    const TTriPoint& p = ItemAt(pts, j);
    if (j == first || p.Num <= 0 || !std::isfinite(p.X) || !std::isfinite(p.Y) ||
        (p.X == fx && p.Y == fy)) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    const double dx = fx - p.X;
    const double dy = fy - p.Y;
    return dx * dx + dy * dy;
  };
  // The rounded distances err by less than 4 eps of themselves (plus a few
  // subnormal units): every point that may truly be nearer than the one found
  // lies within this window of the least, and the exact comparison decides
  // among them. Of exactly equal distances the lowest number wins.
  const auto windowOf = [](double Best) { return Best + Best * 0x1p-48 + 0x1p-1000; };
  // In one pass: the least distance so far, and in order of number the
  // points within its window. The window only narrows as the least falls,
  // so those within the last one's window are all kept.
  double best = std::numeric_limits<double>::infinity();
  int32_t nearest = 0;
  std::vector<std::pair<int32_t, double>> near;
  for (int32_t j = 1; j <= FPoints.Count; ++j) {
    const double d = distance(j);
    if (d != d) continue;
    if (nearest == 0 || d < best) {
      best = d;
      nearest = j;
      const double window = windowOf(best);
      std::erase_if(near, [window](const auto& N) { return !(N.second <= window); });
    }
    if (d <= windowOf(best)) near.emplace_back(j, d);
  }
  if (nearest == 0) return false;
  int32_t chosen = 0;
  for (const auto& [j, d] : near) {
    if (chosen == 0) {
      chosen = j;
      continue;
    }
    const TTriPoint& q = ItemAt(pts, j);
    const TTriPoint& r = ItemAt(pts, chosen);
    if (CompareDistanceSign(fx, fy, q.X, q.Y, r.X, r.Y) < 0) chosen = j;
  }
  nearest = chosen;
  const double qx = ItemAt(pts, nearest).X;
  const double qy = ItemAt(pts, nearest).Y;
  for (int32_t r = 1; r <= FPoints.Count; ++r) {
    const TTriPoint& pr = ItemAt(pts, r);
    if (Orient2dSign(fx, fy, qx, qy, pr.X, pr.Y) > 0) {
      A = first;
      B = nearest;
      return true;
    }
  }
  A = nearest;
  B = first;
  return true;
}

}  // namespace varnel
