#pragma once
// The records of a grid's cells, kept only for the cells that hold
// something: every cell has a 4-byte slot, and an empty cell's slot names
// record 0, a default record that is never written. A grid refined to its
// cap over points on a line has millions of cells and a few thousand that
// hold points, so that the grid costs about its slots rather than a full
// record a cell.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/checked.hpp"

namespace varnel::tri_detail {

template <class TRecord>
class TCellRecords {
 public:
  // Cells 1 .. Cells, all empty (slot 0 too, which names no cell).
  void Reset(size_t Cells) {
    FSlots.assign(Cells + 1, 0);
    FRecords.assign(1, TRecord{});
  }
  void Release() {
    std::vector<int32_t>().swap(FSlots);
    std::vector<TRecord>().swap(FRecords);
  }
  // Cell N's record, the default one while N holds nothing.
  [[nodiscard]] const TRecord& Get(int32_t N) const { return ItemAt(FRecords, ItemAt(FSlots, N)); }
  // Cell N's own record, made on first use. A reference stays valid until
  // the next record is made.
  TRecord& Touch(int32_t N) {
    int32_t& slot = ItemAt(FSlots, N);
    if (slot == 0) {
      slot = static_cast<int32_t>(FRecords.size());
      FRecords.emplace_back();
    }
    return ItemAt(FRecords, slot);
  }
  // The record index of cell N (0: none); records are numbered from 1.
  [[nodiscard]] int32_t SlotOf(int32_t N) const { return ItemAt(FSlots, N); }
  [[nodiscard]] size_t RecordCount() const { return FRecords.empty() ? 0 : FRecords.size() - 1; }
  [[nodiscard]] const TRecord& Record(size_t Slot) const { return ItemAt(FRecords, Slot); }
  void Reserve(size_t Records) { FRecords.reserve(Records + 1); }
  void PrefetchSlot(int32_t N) const { __builtin_prefetch(FSlots.data() + N); }

 private:
  std::vector<int32_t> FSlots;
  std::vector<TRecord> FRecords;
};

}  // namespace varnel::tri_detail
