/*
 * Turns the split records into insertion lists, one polyline at a time. Sorting is lazy: the first
 * query after the ordered flag is clear sorts and deduplicates the shared record array and sets
 * the pending count, and later queries reuse that order. Collecting then binary-searches the block
 * of one (Attr, PolylineId) key, marks its records taken and fills two parallel arrays, points and
 * positions.
 */
#include "base/split_points.hpp"

#include <algorithm>
#include <tuple>

#include "base/crossing.hpp"
#include "base/robust_predicates.hpp"

namespace varnel {

void OrderSplitRecords(std::vector<TSplitRecord>& Records) {
  std::sort(Records.begin(), Records.end(), [](const TSplitRecord& a, const TSplitRecord& b) {
    if (a.Attr != b.Attr) return a.Attr < b.Attr;
    if (a.PolylineId != b.PolylineId) return a.PolylineId < b.PolylineId;
    // Going from high to low keeps the remaining positions valid: inserting at 7 does not shift
    // the place meant by 3.
    if (a.Position != b.Position) return a.Position > b.Position;
    if (a.Segment != b.Segment) return a.Segment < b.Segment;
    // Same segment, same end: nearest to the end first, by exact distance.
    const int d = CompareDistanceSign(a.EndX, a.EndY, a.X, a.Y, b.X, b.Y);
    // Points sharing a position rely on this too: with 0.8 and 0.3 along a segment both going
    // before vertex 5, inserting 0.8 and then 0.3 at 5 leaves 0.3, 0.8.
    if (d != 0) return d < 0;
    return std::tie(a.X, a.Y) < std::tie(b.X, b.Y);
  });
  const auto last =
      std::unique(Records.begin(), Records.end(), [](const TSplitRecord& a, const TSplitRecord& b) {
        return a.Segment == b.Segment && a.X == b.X && a.Y == b.Y;
      });
  Records.erase(last, Records.end());
}

void TIntersect::OrderSplits() const {
  if (FSplitsOrdered) return;
  OrderSplitRecords(FSplits);
  FPendingSplits = static_cast<int32_t>(FSplits.size());
  FSplitsOrdered = true;
}

int32_t TIntersect::PendingSplitCount() const {
  OrderSplits();
  return FPendingSplits;
}

bool TIntersect::CollectSplitPoints(int32_t Attr, double PolylineId) {
  if (FCrossingPoints.Count() == 0) return false;
  OrderSplits();
  FSplitPoints.Reset();
  FSplitPositions.Reset();
  const auto range =
      std::equal_range(FSplits.begin(), FSplits.end(), std::make_pair(Attr, PolylineId),
                       [](const auto& a, const auto& b) {
                         if constexpr (std::is_same_v<std::decay_t<decltype(a)>, TSplitRecord>) {
                           return std::make_pair(a.Attr, a.PolylineId) < b;
                         } else {
                           return a < std::make_pair(b.Attr, b.PolylineId);
                         }
                       });
  for (auto it = range.first; it != range.second; ++it) {
    if (it->Taken) continue;
    // A record is handed out once, so repeating the call for the same key finds nothing new and
    // returns false.
    it->Taken = true;
    --FPendingSplits;
    FSplitPoints.Add(TPointXY{it->X, it->Y});
    FSplitPositions.Add(it->Position);
  }
  return FSplitPoints.Count() > 0;
}

}  // namespace varnel
