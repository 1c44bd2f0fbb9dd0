#pragma once
// Storage for by-cell data of a grid that is mostly empty: a grid refined to
// its cap over points on a line has millions of cells and a few thousand
// that hold points. TCellRecords keeps records only for the cells that hold
// something: every cell has a 4-byte slot, and an empty cell's slot names
// record 0, a default record that is never written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "base/checked.hpp"

namespace varnel::tri_detail {

// A fixed-size array of zeros, taken zeroed from the system (calloc): the
// pages of a large one are mapped only where an entry is written, so that a
// by-cell array costs the memory of the cells written, not of the grid.
template <class T>
class TZeroArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // Size entries, all zero (all bits 0).
  void Assign(size_t Size) {
    Release();
    if (Size == 0) return;
    FItems.reset(static_cast<T*>(std::calloc(Size, sizeof(T))));
    if (!FItems) throw std::bad_alloc();
    FSize = Size;
  }
  void Release() {
    FItems.reset();
    FSize = 0;
  }
  [[nodiscard]] size_t size() const { return FSize; }
  [[nodiscard]] bool empty() const { return FSize == 0; }
  [[nodiscard]] T* data() { return FItems.get(); }
  [[nodiscard]] const T* data() const { return FItems.get(); }
  T& operator[](size_t I) { return FItems.get()[I]; }
  const T& operator[](size_t I) const { return FItems.get()[I]; }

 private:
  struct TFree {
    void operator()(T* P) const { std::free(P); }
  };
  std::unique_ptr<T, TFree> FItems;
  size_t FSize = 0;
};

template <class TRecord>
class TCellRecords {
 public:
  // Cells 1 .. Cells, all empty (slot 0 too, which names no cell).
  void Reset(size_t Cells) {
    FSlots.Assign(Cells + 1);
    FRecords.assign(1, TRecord{});
  }
  void Release() {
    FSlots.Release();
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

 private:
  TZeroArray<int32_t> FSlots;
  std::vector<TRecord> FRecords;
};

}  // namespace varnel::tri_detail
