#pragma once
// The scan index: a compact copy of the grid's usable points, cell by cell,
// which every apex search and the mesh read instead of the point store and
// the cell records.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/checked.hpp"
#include "base/containers.hpp"
#include "base/huge_page_allocator.hpp"
#include "engine/cell_records.hpp"

namespace varnel::tri_detail {

// A place of the scan arrays (XY and Id), from 0; kNoPlace holds no point:
// the place of a point the arrays do not list (excluded, or the index not
// built).
using TScanPlace = int32_t;
inline constexpr TScanPlace kNoPlace = -1;

// One entry of the head list: a cell that holds points and the rectangle, in
// cells, that its points come from.
struct THead {
  int32_t Cell = 0;
  int32_t Col1 = 0;
  int32_t Row1 = 0;
  int32_t Col2 = 0;
  int32_t Row2 = 0;
};

// The places of one cell's points: First .. End - 1 ({0, 0} for a cell
// that lists none, which is most cells of a sparse grid).
struct TPlaceRange {
  int32_t First = 0;
  int32_t End = 0;
};

// Usable points (Num > 0) of every cell in list order, contiguous per cell
// and in cell order: cell n holds places Ranges[n].First .. Ranges[n].End - 1
// of XY and Id. Valid only between a build (TTriangle::BuildScanIndex) and
// the next change of the cells or of a point's usability, which clears
// Valid.
struct TScanIndex {
  bool Valid = false;
  TZeroArray<TPlaceRange> Ranges;  // by cell, written only where a cell lists points
  THugeVector<TPointXY> XY;
  THugeVector<int32_t> Id;          // by place: the point number
  THugeVector<TScanPlace> Pos;      // by point number: its place, or kNoPlace
  std::vector<THead> Heads;         // in cell order
  std::vector<int32_t> BlockHeads;  // heads of merged blocks (more than one cell), by index

  // The places of the points the front met last, by a hash of the point
  // number: the front's points stay in it while they are on the front, and
  // the table (at most 256 KiB) stays in the cache where Pos cannot.
  struct TPlaceEntry {
    int32_t Point = 0;
    TScanPlace Place = kNoPlace;
  };
  mutable std::vector<TPlaceEntry> PlaceCache;  // empty or 2^PlaceBits entries
  int PlaceBits = 8;

  // The places of cell N's points: FirstPlace(N) .. EndPlace(N) - 1.
  [[nodiscard]] size_t FirstPlace(int32_t N) const {
    return static_cast<size_t>(ItemAt(Ranges, N).First);
  }
  [[nodiscard]] size_t EndPlace(int32_t N) const { return static_cast<size_t>(ItemAt(Ranges, N).End); }
  // Point's place, kNoPlace where it is not listed (or the index is not valid).
  [[nodiscard]] TScanPlace PlaceOf(int32_t Point) const {
    if (!Valid || Point < 0 || static_cast<size_t>(Point) >= Pos.size()) return kNoPlace;
    TPlaceEntry& entry = PlaceCache[PlaceSlot(Point)];
    if (entry.Point != Point) entry = {Point, ItemAt(Pos, Point)};
    return entry.Place;
  }
  [[nodiscard]] size_t PlaceSlot(int32_t Point) const {
    return (static_cast<uint32_t>(Point) * 2654435761u) >> (32 - PlaceBits);
  }
  void RememberPlace(int32_t Point, TScanPlace Place) {
    if (Valid && Point > 0 && static_cast<size_t>(Point) < Pos.size() && !PlaceCache.empty()) {
      PlaceCache[PlaceSlot(Point)] = {Point, Place};
    }
  }
  // Frees the arrays a search reads point by point; the head lists stay.
  void Release() {
    Valid = false;
    THugeVector<TPointXY>().swap(XY);
    THugeVector<int32_t>().swap(Id);
    THugeVector<int32_t>().swap(Pos);
    std::vector<TPlaceEntry>().swap(PlaceCache);
  }
};

}  // namespace varnel::tri_detail
