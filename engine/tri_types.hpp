#pragma once
// Records shared by the triangulator and its clients.

#include <cstdint>
#include <vector>

#include "base/huge_page_allocator.hpp"

namespace varnel {

// Numbers of stored points, edge records and grid cells: each runs from 1
// to its store's count, and 0 is "none".
using TPointNo = int32_t;
using TEdgeNo = int32_t;
using TCellNo = int32_t;
inline constexpr TPointNo kNoPoint = 0;
inline constexpr TEdgeNo kNoEdge = 0;
inline constexpr TCellNo kNoCell = 0;

// Outcomes of the front step kept in TTriEdge::LeftApex (above 0: the apex).
inline constexpr TPointNo kApexNoCandidate = -1;
inline constexpr TPointNo kApexAllRefused = -2;
inline constexpr TPointNo kApexReverseMade = -3;

// How the last run of Triangulate ended; its Boolean result is true for
// kDone alone.
enum class TRunStatus : uint8_t {
  kNotRun,  // no run yet
  kDone,
  kCrossingsUnresolved,  // the constraints cross and crossing resolution is off
  kNoPoints,
  kBadParameters,         // fewer than 1 point per cell
  kNonFiniteCoordinates,  // a NaN or infinite coordinate
  kCoordinatesTooLarge,   // past the accepted magnitude (kMaxCoordinate)
  kExtentTooSmall,        // the box is narrower or lower than kMinExtent
  kNoGrid,                // no cell size could be formed over the box
  kTooFewPoints,          // fewer than 3 stored points
  kAllCoincident,         // no usable point apart from the first one's place
  kStopped,               // the progress reporter asked the run to stop
  kOutOfMemory,
};

// A short English phrase for Status ("stopped", "all points coincide", ...).
[[nodiscard]] const char* RunStatusText(TRunStatus Status);

// Coordinates first: 32 bytes without padding, aligned so that a record
// never straddles two cache lines (the front reads records in random order).
struct alignas(32) TTriPoint {
  double X = 0;
  double Y = 0;
  double Z = 0;
  TPointNo Num = 0;  // own number; 0 once the grid build excluded the point
  int32_t Poly = 0;  // constraint polygon the point came from; 0: a free point
};

// The point store. Items[1..Count] are the points; slot 0 is never used.
struct TTriPointList {
  int32_t Count = 0;
  int32_t Capacity = 0;
  THugeVector<TTriPoint> Items;
};

struct TTriEdge {
  TPointNo FromPoint = 0;  // 0 once the edge is dropped
  TPointNo ToPoint = 0;
  TPointNo LeftApex = 0;  // 0 waiting; > 0 apex; or one of kApex...
  TPointNo RightApex = 0;
  int32_t Poly = 0;
  uint8_t Done = 0;
  uint8_t Used = 0;
  TPointNo TwinApex = 0;
};

// A triangle as three point numbers in counter-clockwise order.
struct TTriFace {
  TPointNo A = 0;
  TPointNo B = 0;
  TPointNo C = 0;
};

// A view of the edge store: Items[1..Count] are the edges (slot 0 unused).
// Valid until the triangulator's next clear or growth of the store.
struct TTriEdgeList {
  int32_t Count = 0;
  int32_t Capacity = 0;
  int32_t Current = 0;
  const TTriEdge* Items = nullptr;
};

}  // namespace varnel
