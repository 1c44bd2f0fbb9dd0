#pragma once
// The state of one apex search (candidate_search.cpp, search_cells.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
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
    FEntries.clear();
    FPlaces.clear();
    FFirst = 0;
    Pending.A = 0;
  }
  // Records are kept as they are made and taken as the cursor reaches
  // them, both in increasing order: a queue, whose entries for records
  // closed before their turn are dropped as the cursor passes them. A
  // record out of that order is not kept (its step then finds the tie
  // itself).
  // Right: the apex on the record's right, the tie's apex, on whose circle
  // the places lie.
  void Keep(int32_t Edge, int32_t Right, const std::vector<int32_t>& Places) {
    if (Places.empty() || (!Empty() && Edge <= FEntries.back().Edge)) return;
    FEntries.push_back({Edge, Right, FPlaces.size(), Places.size()});
    FPlaces.insert(FPlaces.end(), Places.begin(), Places.end());
  }
  // The places kept for Edge and its right apex then, taken out; false
  // where none are. Records below Edge are not asked for again.
  bool Take(int32_t Edge, std::vector<int32_t>& Places, int32_t& Right) {
    while (FFirst < FEntries.size() && FEntries[FFirst].Edge < Edge) ++FFirst;
    if (FFirst == FEntries.size() || FEntries[FFirst].Edge != Edge) {
      Compact();
      return false;
    }
    const TEntry& e = FEntries[FFirst++];
    Right = e.Right;
    Places.assign(FPlaces.begin() + static_cast<std::ptrdiff_t>(e.First),
                  FPlaces.begin() + static_cast<std::ptrdiff_t>(e.First + e.Count));
    Compact();
    return true;
  }
  [[nodiscard]] bool Empty() const { return FFirst == FEntries.size(); }
  TPending Pending;

 private:
  struct TEntry {
    int32_t Edge, Right;
    size_t First, Count;  // in FPlaces
  };
  // The taken entries' room is given back once they are most of the queue.
  void Compact() {
    if (FFirst == FEntries.size()) {
      FEntries.clear();
      FPlaces.clear();
      FFirst = 0;
      return;
    }
    if (FFirst < 1024 || 2 * FFirst < FEntries.size()) return;
    const size_t from = FEntries[FFirst].First;
    FEntries.erase(FEntries.begin(), FEntries.begin() + static_cast<std::ptrdiff_t>(FFirst));
    FPlaces.erase(FPlaces.begin(), FPlaces.begin() + static_cast<std::ptrdiff_t>(from));
    for (TEntry& e : FEntries) e.First -= from;
    FFirst = 0;
  }
  std::vector<TEntry> FEntries;  // by increasing record number
  size_t FFirst = 0;             // the first entry not taken or passed
  std::vector<int32_t> FPlaces;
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
