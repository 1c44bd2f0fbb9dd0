#pragma once
// The state of one apex search (candidate_search.cpp, search_cells.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/checked.hpp"
#include "base/numeric.hpp"
#include "engine/cell_records.hpp"
#include "engine/scan_index.hpp"

namespace varnel::tri_detail {

// No entry of the candidate list.
inline constexpr int32_t kNoListEntry = -1;

// What an apex search knows of its candidates so far: the best one, the one
// with the least criterion, the least certified bounds. Each search starts
// from a fresh value (FindCandidates assigns one), so no field outlives the
// edge it was found for.
struct TSearchBest {
  int32_t Best = 0;                  // point number of the best candidate; 0: none yet
  int32_t BestIndex = kNoListEntry;  // Best's place in the candidate list
  int32_t BestScan = kNoPlace;       // Best's place in the scan arrays
  double BestValue = kEmptyMin;      // least criterion so far, of candidate MinIndex
  int32_t MinIndex = kNoListEntry;
  int32_t MinScan = kNoPlace;  // MinIndex's place in the scan arrays
  // The error bounds of candidate MinErrorIndex (CandidateBounds), kept
  // because the tie window and the uniqueness test both need them.
  double MinError = 0;
  double MinCert = 0;
  int32_t MinErrorIndex = kNoListEntry;
  // The two least certified lower bounds of criterion minus error over the
  // candidates, and the point with the least.
  double Low1 = std::numeric_limits<double>::infinity();
  double Low2 = std::numeric_limits<double>::infinity();
  int32_t Low1Point = 0;
  // A narrow search seldom reads its candidate list: it keeps the heads it
  // scanned, in order, and the number of candidates, and the list is written
  // out from them only when a tie rule or a reader needs it.
  bool DeferList = false;
  int32_t DeferredCount = 0;
  bool ListRead = false;  // a reader asked for the list (EnsureCandidateList)
};

// The first pass's rectangle of cells, and whether the circle completion of
// this search reached every cell that the left cap of the best candidate's
// circle can meet, rounding included.
struct TSearchArea {
  bool CircleCovered = false;
  int32_t Col1 = 0;
  int32_t Col2 = 0;
  int32_t Row1 = 0;
  int32_t Row2 = 0;
};

// A point that sees the edge under the largest angle, with others: the
// first listing of its head in the full search's first pass (set by
// ChooseTiedApex), its place, point number and criterion.
struct TTiedCandidate {
  int64_t Listing;
  int32_t Place;
  int32_t Num;
  double Key;
};

// The points on the circle of a tied step's triangle beyond each of its new
// sides (by scan place), kept by the side's record: all the points on the
// left of that record that lie on its triangle's circle, none inside, so
// its own step is a tie among them. Pending holds a choice's split until
// the step makes its triangle.
class TTiedSides {
 public:
  struct TPending {
    int32_t A = 0, B = 0, Apex = 0;
    std::vector<int32_t> BeyondA, BeyondB;  // beyond A->Apex, beyond Apex->B
  };
  void Clear() {
    FSides.clear();
    Pending = TPending{};
  }
  void Keep(int32_t Edge, std::vector<int32_t> Places) {
    if (!Places.empty()) FSides[Edge] = std::move(Places);
  }
  // The places kept for Edge, taken out; false where none are.
  bool Take(int32_t Edge, std::vector<int32_t>& Places) {
    const auto it = FSides.find(Edge);
    if (it == FSides.end()) return false;
    Places = std::move(it->second);
    FSides.erase(it);
    return true;
  }
  [[nodiscard]] bool Empty() const { return FSides.empty(); }
  TPending Pending;

 private:
  std::unordered_map<int32_t, std::vector<int32_t>> FSides;
};

// A set of cell numbers 0 .. Size - 1 that empties in constant time: a
// number is in the set when its stamp equals the current epoch. The stamps
// of numbers never inserted take no memory (TZeroArray).
class TStampSet {
 public:
  void Resize(size_t Size) {
    FStamps.Assign(Size);
    FEpoch = 0;
  }
  void Release() {
    FStamps.Release();
    FEpoch = 0;
  }
  // Empties the set (all stamps back to 0 once in 2^32 epochs).
  void Clear() {
    if (++FEpoch == 0) {
      FStamps.Assign(FStamps.size());
      FEpoch = 1;
    }
  }
  [[nodiscard]] size_t Size() const { return FStamps.size(); }
  [[nodiscard]] bool Contains(int32_t N) const { return ItemAt(FStamps, N) == FEpoch; }
  void Insert(int32_t N) { ItemAt(FStamps, N) = FEpoch; }

 private:
  TZeroArray<uint32_t> FStamps;
  uint32_t FEpoch = 0;
};

}  // namespace varnel::tri_detail
