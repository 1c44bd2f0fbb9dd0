#pragma once
// The constraint polygon set: polygons of one or more rings, each with an
// (attribute, id) key, whose crossings the set finds with its crossing
// engine and inserts into the polygons as new vertices, so that afterwards
// the rings meet only at vertices.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "base/containers.hpp"
#include "base/crossing.hpp"

namespace varnel {

// A polygon of one or more rings. Vertex numbers run from 1 over all rings;
// ring r starts at 1 + the sum of the sizes of rings 1 .. r - 1. A ring whose
// last vertex repeats its first is closed.
class TPolyMetric {
 public:
  void Clear() {
    FVertices.Reset();
    FRingSizes.Reset();
  }
  // Replaces the contents; false (nothing changed) when a size is negative
  // or the sizes do not add up to the vertex count.
  bool Assign(std::span<const TPointXY> Points, std::span<const int32_t> RingSizes);

  [[nodiscard]] int32_t VertexCount() const { return FVertices.Count(); }
  [[nodiscard]] int32_t RingCount() const { return FRingSizes.Count(); }
  // 0 for a ring number outside 1 .. RingCount.
  [[nodiscard]] int32_t RingSize(int32_t Ring) const { return FRingSizes.Get(Ring); }
  // An all-zero point outside 1 .. VertexCount.
  void GetVertex(int32_t Index, TPointXY& Point) const { FVertices.Get(Index, Point); }
  // The ring holding vertex Index and its position in that ring.
  bool LocateVertex(int32_t Index, int32_t& Ring, int32_t& Position) const;
  // Point becomes vertex Index of the ring that holds Index (the last ring
  // for Index = VertexCount + 1); false outside 1 .. VertexCount + 1.
  bool InsertVertex(int32_t Index, const TPointXY& Point);
  // Address of vertex 1 / ring size 1, valid until the next change; null
  // when empty.
  [[nodiscard]] const TPointXY* VertexData() const {
    return FVertices.Count() > 0 ? FVertices.Items() : nullptr;
  }
  [[nodiscard]] const int32_t* RingSizeData() const {
    return FRingSizes.Count() > 0 ? FRingSizes.Items() : nullptr;
  }

 private:
  TDoubleDoubleCont FVertices;
  TIntCont FRingSizes;
};

// Owning array of polygons, numbered from 1.
class cArrPolyMetric {
 public:
  void Clear() { std::vector<std::unique_ptr<TPolyMetric>>().swap(FItems); }
  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Null outside 1 .. Count.
  [[nodiscard]] TPolyMetric* Get(int32_t Index) const {
    if (Index < 1 || Index > Count()) return nullptr;
    return FItems[static_cast<size_t>(Index - 1)].get();
  }
  void Add(std::unique_ptr<TPolyMetric> Polygon) { FItems.push_back(std::move(Polygon)); }

 private:
  std::vector<std::unique_ptr<TPolyMetric>> FItems;
};

class TCrossPolyPolygonM {
 public:
  // Most passes InsertCrossings makes over the polygons after the first
  // insertion; further passes are needed only where rounded inserted points
  // moved a segment off its line onto another.
  static constexpr int32_t kMaxNodingPasses = 8;

  TCrossPolyPolygonM() = default;
  ~TCrossPolyPolygonM() { Clear(); }
  TCrossPolyPolygonM(const TCrossPolyPolygonM&) = delete;
  TCrossPolyPolygonM& operator=(const TCrossPolyPolygonM&) = delete;

  void Clear();

  // Appends a polygon and its key (Attr, Id) at the same position. Id 0 is
  // replaced by a number no polygon of the set has; a repeated Id is
  // refused. False, nothing added, also when there is no ring, a size is
  // negative or the sizes do not add up to the vertex count.
  bool AddPolygon(std::span<const TPointXY> Points, std::span<const int32_t> RingSizes,
                  int32_t Attr, int32_t Id);

  [[nodiscard]] const cArrPolyMetric& GetPolygons() const { return FPolygons; }
  // I1 = attribute, I2 = id of polygon Index (all zero outside 1 .. Count).
  [[nodiscard]] TIntInt PolygonKey(int32_t Index) const;

  // Mode as TIntersect::FindCrossings. False with CrossingCount 0 on an
  // empty set or when the engine cannot search (Failure says why); the
  // engine is then empty.
  bool FindCrossings(int32_t Mode, int32_t& CrossingCount, TCrossHitList* Hits);
  [[nodiscard]] TCrossFailure Failure() const { return FFailure; }
  // The crossings of the last FindCrossings, valid until the next
  // ClearCrossings, FindCrossings or Clear.
  [[nodiscard]] const TDoubleDoubleCont& GetCrossingPoints() const {
    return FEngine.GetCrossingPoints();
  }
  [[nodiscard]] const TIntersect& GetEngine() const { return FEngine; }

  // Inserts the crossings of the last FindCrossings into the polygons: every
  // segment that has a crossing strictly inside it is split there, points in
  // order along it. Then searches the changed set again (same mode) and
  // inserts what rounding made, until a search finds no crossing away from
  // shared vertices, at most kMaxNodingPasses times. False on an empty set,
  // or when the set is still not noded after the last pass.
  bool InsertCrossings();
  // Passes of the last InsertCrossings that inserted points after the first.
  [[nodiscard]] int32_t ExtraPasses() const { return FExtraPasses; }

  void ClearCrossings() { FEngine.Clear(); }

 private:
  void LoadEngine(TIntersect& Engine) const;
  bool InsertFrom(TIntersect& Engine);

  TIntersect FEngine;
  cArrPolyMetric FPolygons;
  std::vector<TIntInt> FPolygonKeys;
  std::unordered_set<int32_t> FIds;
  int32_t FMaxId = 0;
  int32_t FLastMode = 0;
  int32_t FExtraPasses = 0;
  TCrossFailure FFailure = TCrossFailure::None;
};

}  // namespace varnel
