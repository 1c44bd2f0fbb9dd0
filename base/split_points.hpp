#pragma once
// Split records of the crossing engine: one per crossing point and segment
// that has the point strictly inside it, and the order in which a polyline
// receives them (TIntersect::CollectSplitPoints, split_points.cpp).

#include <cstdint>
#include <vector>

namespace varnel {

struct TSplitRecord {
  double X = 0, Y = 0;        // the crossing point
  double EndX = 0, EndY = 0;  // the segment's end vertex
  double PolylineId = 0;
  int32_t Attr = 0;
  int32_t Segment = 0;
  int32_t EndVertex = 0;
  int32_t Position = 0;  // index in the polyline's vertex array it goes before
  bool Taken = false;
};

// Sorts by key (Attr, PolylineId), then from the highest position down and,
// on one segment, from the point nearest the segment's end (exact distance
// comparison) to the farthest; removes repeated (segment, point) records.
void OrderSplitRecords(std::vector<TSplitRecord>& Records);

}  // namespace varnel
