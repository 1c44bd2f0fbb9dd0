/*
 * Stores polygons as flat vertex lists cut up by ring sizes, finds where their edges cross and
 * splits them there. Each search copies nothing back by itself: LoadEngine hands every polygon
 * with its key to a TIntersect, FindCrossings runs it, and InsertCrossings then uses the keys to
 * put the split points into the right polygons. FindCrossings must therefore come before
 * InsertCrossings, which works from the engine state and the mode it left.
 */
#include "base/polygon_set.hpp"

#include <limits>

namespace varnel {

namespace {

bool ValidRings(size_t VertexCount, std::span<const int32_t> RingSizes) {
  if (RingSizes.empty() || VertexCount > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      RingSizes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  // Summed in 64 bits: two rings of 2^31 - 1 would already overflow 32. A size of 0 is accepted.
  int64_t sum = 0;
  for (const int32_t n : RingSizes) {
    if (n < 0) return false;
    sum += n;
  }
  return sum == static_cast<int64_t>(VertexCount);
}

}  // namespace

// The check precedes Clear, so a refusal keeps the old contents. Points and RingSizes must not
// view this object's own arrays, which are reset before being read.
bool TPolyMetric::Assign(std::span<const TPointXY> Points, std::span<const int32_t> RingSizes) {
  if (!ValidRings(Points.size(), RingSizes)) return false;
  Clear();
  for (const TPointXY& p : Points) FVertices.Add(p);
  for (const int32_t n : RingSizes) FRingSizes.Add(n);
  return true;
}

bool TPolyMetric::LocateVertex(int32_t Index, int32_t& Ring, int32_t& Position) const {
  Ring = 0;
  Position = 0;
  if (Index < 1 || Index > VertexCount()) return false;
  // Walks the rings with start as each one's first vertex number. Sizes 4, 0, 3 and Index 5: ring
  // 1 covers 1..4, ring 2 covers nothing, ring 3 covers 5..7, giving ring 3, position 1.
  int64_t start = 1;
  for (int32_t r = 1; r <= RingCount(); ++r) {
    const int32_t n = RingSize(r);
    if (Index >= start && Index < start + n) {
      Ring = r;
      Position = static_cast<int32_t>(Index - start + 1);
      return true;
    }
    start += n;
  }
  return false;
}

bool TPolyMetric::InsertVertex(int32_t Index, const TPointXY& Point) {
  int32_t ring = 0;
  if (Index == VertexCount() + 1) {
    ring = RingCount();
    if (ring == 0) return false;
  } else {
    int32_t position = 0;
    if (!LocateVertex(Index, ring, position)) return false;
  }
  // The ring grows along with the vertex list, or every later ring would start one vertex off.
  // With sizes 4 and 3, Index 5 goes to the front of ring 2, not the end of ring 1.
  FRingSizes.Put(ring, FRingSizes.Get(ring) + 1);
  return FVertices.Insert(Index, Point);
}

void TCrossPolyPolygonM::Clear() {
  FPolygons.Clear();
  std::vector<TIntInt>().swap(FPolygonKeys);
  FIds.clear();
  FMaxId = 0;
  FExtraPasses = 0;
  FFailure = TCrossFailure::None;
  FEngine.Clear();
}

bool TCrossPolyPolygonM::AddPolygon(std::span<const TPointXY> Points,
                                    std::span<const int32_t> RingSizes, int32_t Attr, int32_t Id) {
  if (!ValidRings(Points.size(), RingSizes)) return false;
  if (Id != 0 && FIds.count(Id) != 0) return false;
  // With ids 3 and 7 the new one is 8. Once the largest int32 is taken, Id stays 0 and the loop
  // counts up from 1.
  if (Id == 0) {
    // A number no polygon has: past the largest, or the first free one.
    if (FMaxId < std::numeric_limits<int32_t>::max()) {
      Id = FMaxId + 1;
      if (Id <= 0) Id = 1;
    }
    while (Id == 0 || FIds.count(Id) != 0) ++Id;
  }
  auto polygon = std::make_unique<TPolyMetric>();
  if (!polygon->Assign(Points, RingSizes)) return false;
  // Polygon and key are appended together because PolygonKey pairs them by position alone.
  FPolygons.Add(std::move(polygon));
  FPolygonKeys.push_back(TIntInt{Attr, Id});
  FIds.insert(Id);
  if (Id > FMaxId) FMaxId = Id;
  return true;
}

TIntInt TCrossPolyPolygonM::PolygonKey(int32_t Index) const {
  if (Index < 1 || Index > static_cast<int32_t>(FPolygonKeys.size())) return TIntInt{};
  return FPolygonKeys[static_cast<size_t>(Index - 1)];
}

void TCrossPolyPolygonM::LoadEngine(TIntersect& Engine) const {
  Engine.Clear();
  for (int32_t i = 1; i <= FPolygons.Count(); ++i) {
    const TPolyMetric* p = FPolygons.Get(i);
    const TIntInt k = PolygonKey(i);
    Engine.AddPolyline(p->VertexData(), p->RingSizeData(), p->RingCount(), 0, 0, k.I1, k.I2);
  }
}

bool TCrossPolyPolygonM::FindCrossings(int32_t Mode, int32_t& CrossingCount, TCrossHitList* Hits) {
  CrossingCount = 0;
  FFailure = TCrossFailure::None;
  if (FPolygons.Count() == 0) return false;
  LoadEngine(FEngine);
  FLastMode = Mode;
  if (!FEngine.FindCrossings(Mode, true, Hits)) {
    FFailure = FEngine.Failure();
    FEngine.Clear();
    return false;
  }
  CrossingCount = FEngine.GetCrossingPoints().Count();
  return true;
}

bool TCrossPolyPolygonM::InsertFrom(TIntersect& Engine) {
  bool inserted = false;
  for (int32_t i = 1; i <= FPolygons.Count(); ++i) {
    const TIntInt k = PolygonKey(i);
    // An int32 id converts to double exactly, so distinct ids stay distinct.
    if (!Engine.CollectSplitPoints(k.I1, static_cast<double>(k.I2))) continue;
    const TDoubleDoubleCont& points = Engine.GetSplitPoints();
    const TIntCont& positions = Engine.GetSplitPositions();
    TPolyMetric* polygon = FPolygons.Get(i);
    for (int32_t j = 1; j <= points.Count(); ++j) {
      TPointXY p;
      points.Get(j, p);
      // The |= still evaluates the call after an earlier success, so no point is skipped.
      inserted |= polygon->InsertVertex(positions.Get(j), p);
    }
  }
  return inserted;
}

bool TCrossPolyPolygonM::InsertCrossings() {
  FExtraPasses = 0;
  if (FPolygons.Count() == 0) return false;
  if (!InsertFrom(FEngine)) return true;
  // Inserted points are rounded: a split segment may have moved off its
  // line onto another one. Search again until nothing is left to split.
  TIntersect check;
  for (int32_t pass = 0; pass < kMaxNodingPasses; ++pass) {
    LoadEngine(check);
    if (!check.FindCrossings(FLastMode, true, nullptr)) return false;
    if (check.PendingSplitCount() == 0) return true;
    ++FExtraPasses;
    InsertFrom(check);
  }
  // The loop's last act was an insertion, so one more search must tell whether it left anything to
  // split.
  LoadEngine(check);
  return check.FindCrossings(FLastMode, true, nullptr) && check.PendingSplitCount() == 0;
}

}  // namespace varnel
