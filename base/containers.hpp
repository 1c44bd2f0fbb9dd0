#pragma once
// Typed dynamic arrays. Elements are numbered 1..Count; number 0 names no
// element. Capacities follow fixed rules that callers may observe:
// the integer, record and triple lists grow to "needed + 10", the point list
// by GrowCapacity (11, 24, 50, 102, ...). Reset keeps the storage, Clear
// releases it.
//
// Out-of-range element numbers never touch memory outside the list: Get
// yields the zero value and Put with N < 1 does nothing.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/numeric.hpp"

namespace varnel {

struct TPointXY {
  double X = 0;
  double Y = 0;
};

struct T3Double {
  double V1 = 0;
  double V2 = 0;
  double V3 = 0;
};

struct TDoubleInt {
  int32_t Num = 0;
  double Key = 0;
};

struct TIntInt {
  int32_t I1 = 0;
  int32_t I2 = 0;
};

namespace detail {

// Storage shared by all lists: FCount elements in use out of FCapacity.
template <typename T>
class TListStorage {
 public:
  TListStorage() = default;
  TListStorage(const TListStorage&) = delete;
  TListStorage& operator=(const TListStorage&) = delete;

  [[nodiscard]] int32_t Count() const { return FCount; }
  [[nodiscard]] int32_t Capacity() const { return FCapacity; }

 protected:
  void Release() {
    std::vector<T>().swap(FItems);
    FCapacity = 0;
    FCount = 0;
  }
  // Reallocates to exactly n elements, contents kept.
  void Reallocate(int32_t n) {
    FItems.resize(static_cast<size_t>(n));
    FCapacity = n;
  }
  // The fixed-step rule: when n exceeds the capacity, capacity := n + step.
  void GrowBy(int32_t n, int32_t step) {
    if (n > FCapacity) Reallocate(SaturateToInt32(static_cast<int64_t>(n) + step));
  }
  [[nodiscard]] bool InRange(int32_t n) const { return n >= 1 && n <= FCount; }
  T& At(int32_t n) { return FItems[static_cast<size_t>(n - 1)]; }
  const T& At(int32_t n) const { return FItems[static_cast<size_t>(n - 1)]; }

  // Opens a slot at n (1 <= n <= FCount, after the caller appended one).
  void ShiftUp(int32_t n) {
    for (int32_t i = FCount; i > n; --i) At(i) = At(i - 1);
  }
  void ShiftDown(int32_t n) {
    for (int32_t i = n; i < FCount; ++i) At(i) = At(i + 1);
  }

  int32_t FCount = 0;
  int32_t FCapacity = 0;
  std::vector<T> FItems;
};

// The quicksort the engine relies on for the order of equal keys: Hoare
// partition around a copied middle pivot. The smaller side is sorted by
// recursion and the larger by the loop, which keeps the stack shallow; the
// two sides are disjoint, so the result is the same as sorting left first.
template <typename T, typename KeyOf>
void QuickSort(T* items, int32_t lo, int32_t hi, KeyOf key) {
  while (lo < hi) {
    const double pivot = key(items[lo + (hi - lo) / 2]);  // = (lo + hi) / 2, no overflow
    int32_t i = lo;
    int32_t j = hi;
    do {
      while (key(items[i]) < pivot) ++i;
      while (key(items[j]) > pivot) --j;
      if (i <= j) {
        T tmp = items[i];
        items[i] = items[j];
        items[j] = tmp;
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) QuickSort(items, lo, j, key);
      lo = i;
    } else {
      if (i < hi) QuickSort(items, i, hi, key);
      hi = j;
    }
  }
}

}  // namespace detail

class TIntCont : public detail::TListStorage<int32_t> {
 public:
  ~TIntCont() { Clear(); }

  void Clear() {
    Release();
    Reset();
  }
  void Reset() {
    FCount = 0;
    FFlag = 0;
    FTag1 = FTag2 = FTag3 = FTag4 = 0;
  }
  void Grow(int32_t n) { GrowBy(n, FDelta); }
  void Add(int32_t e) {
    ++FCount;
    Grow(FCount);
    At(FCount) = e;
  }
  [[nodiscard]] int32_t Get(int32_t n) const { return InRange(n) ? At(n) : 0; }
  void Put(int32_t n, int32_t e) {
    if (n < 1) return;
    if (n > FCount) {
      Grow(n);
      for (int32_t i = FCount + 1; i < n; ++i) At(i) = 0;
      FCount = n;
    }
    At(n) = e;
  }
  bool Insert(int32_t n, int32_t e) {
    if (n < 1 || n > FCount + 1) return false;
    Add(e);
    ShiftUp(n);
    At(n) = e;
    return true;
  }
  bool Delete(int32_t n) {
    if (!InRange(n)) return false;
    ShiftDown(n);
    --FCount;
    return true;
  }
  // Address of element 1; valid until the next growth or clear.
  [[nodiscard]] int32_t* Items() { return FItems.data(); }
  [[nodiscard]] const int32_t* Items() const { return FItems.data(); }

  void SetTags(int32_t t1, int32_t t2, int32_t t3, int32_t t4) {
    FTag1 = t1;
    FTag2 = t2;
    FTag3 = t3;
    FTag4 = t4;
  }
  void GetTags(int32_t& t1, int32_t& t2, int32_t& t3, int32_t& t4) const {
    t1 = FTag1;
    t2 = FTag2;
    t3 = FTag3;
    t4 = FTag4;
  }
  [[nodiscard]] uint8_t Flag() const { return FFlag; }

 private:
  int32_t FTag1 = 0, FTag2 = 0, FTag3 = 0, FTag4 = 0;
  uint8_t FFlag = 0;
  int32_t FDelta = 10;
};

// Read-only list of doubles: its owners only Get from it and Clear it.
class TDoubleCont : public detail::TListStorage<double> {
 public:
  ~TDoubleCont() { Clear(); }
  void Clear() {
    Release();
    Reset();
  }
  void Reset() {
    FCount = 0;
    FFlag = 0;
  }
  [[nodiscard]] double Get(int32_t n) const { return InRange(n) ? At(n) : 0.0; }

 private:
  uint8_t FFlag = 0;
};

class TDoubleIntCont : public detail::TListStorage<TDoubleInt> {
 public:
  ~TDoubleIntCont() { Clear(); }
  void Clear() {
    Release();
    Reset();
  }
  void Reset() {
    FCount = 0;
    FSorted = false;
  }
  void Add(const TDoubleInt& e) {
    const TDoubleInt copy = e;
    ++FCount;
    GrowBy(FCount, FDelta);
    At(FCount) = copy;
  }
  // Appends n elements at once, with the growth rule of Add.
  void AddRange(const TDoubleInt* e, int32_t n) {
    if (e == nullptr || n <= 0) return;
    const int32_t count = SaturateToInt32(static_cast<int64_t>(FCount) + n);
    GrowBy(count, FDelta);
    std::copy(e, e + (count - FCount), FItems.begin() + FCount);
    FCount = count;
  }
  void Get(int32_t n, TDoubleInt& out) const { out = InRange(n) ? At(n) : TDoubleInt{}; }
  // Ascending by Key; false with fewer than 2 elements (FSorted unchanged).
  bool Sort() {
    if (FCount < 2) return false;
    detail::QuickSort(FItems.data(), 0, FCount - 1, [](const TDoubleInt& e) { return e.Key; });
    FSorted = true;
    return true;
  }
  [[nodiscard]] bool Sorted() const { return FSorted; }
  [[nodiscard]] const TDoubleInt* Items() const { return FItems.data(); }

 private:
  bool FSorted = false;
  int32_t FDelta = 10;
};

// Read-only list of integer pairs: its owners only Get from it and Clear it.
class TIntIntCont : public detail::TListStorage<TIntInt> {
 public:
  ~TIntIntCont() { Clear(); }
  void Clear() { Release(); }
  void Get(int32_t n, TIntInt& out) const { out = InRange(n) ? At(n) : TIntInt{}; }
};

class T3DoubleCont : public detail::TListStorage<T3Double> {
 public:
  ~T3DoubleCont() { Clear(); }
  void Clear() {
    Release();
    Reset();
  }
  void Reset() { FCount = 0; }
  void Add(const T3Double& e) {
    const T3Double copy = e;
    ++FCount;
    GrowBy(FCount, FDelta);
    At(FCount) = copy;
  }
  void Get(int32_t n, T3Double& out) const { out = InRange(n) ? At(n) : T3Double{}; }
  bool Delete(int32_t n) {
    if (!InRange(n)) return false;
    ShiftDown(n);
    --FCount;
    return true;
  }
  // Ascending by V1, V2 or V3 (Axis 1, 2, 3).
  bool Sort(int32_t axis);
  // Deletes each element within Tolerance of its predecessor, from the end.
  void RemoveDuplicates(double tolerance);

 private:
  int32_t FDelta = 10;
};

class TDoubleDoubleCont : public detail::TListStorage<TPointXY> {
 public:
  ~TDoubleDoubleCont() { Clear(); }
  void Clear() {
    Release();
    Reset();
  }
  void Reset() {
    FCount = 0;
    FChanged = false;
  }
  void Add(const TPointXY& e) {
    const TPointXY copy = e;
    ++FCount;
    int32_t newCapacity = 0;
    if (GrowCapacity(FCount, FCapacity, newCapacity, FGrowFactor, FMaxDelta, FMinDelta)) {
      Reallocate(newCapacity);
    }
    At(FCount) = copy;
    FChanged = true;
  }
  void Get(int32_t n, TPointXY& out) const { out = InRange(n) ? At(n) : TPointXY{}; }
  void Put(int32_t n, const TPointXY& e) {
    if (n < 1) return;
    const TPointXY copy = e;
    if (n > FCount) {
      if (n > FCapacity) Reallocate(n);
      for (int32_t i = FCount + 1; i < n; ++i) At(i) = TPointXY{};
      FCount = n;
    }
    At(n) = copy;
    FChanged = true;
  }
  bool Insert(int32_t n, const TPointXY& e) {
    if (n < 1 || n > FCount + 1) return false;
    const TPointXY copy = e;
    Add(copy);
    ShiftUp(n);
    At(n) = copy;
    FChanged = true;
    return true;
  }
  bool Delete(int32_t n) {
    if (!InRange(n)) return false;
    ShiftDown(n);
    --FCount;
    FChanged = true;
    return true;
  }
  [[nodiscard]] TPointXY* Items() { return FItems.data(); }
  [[nodiscard]] const TPointXY* Items() const { return FItems.data(); }

  // Copies n records; false (nothing changed) when data is null or n < 1.
  bool SetData(const TPointXY* data, int32_t n);
  bool Assign(const TDoubleDoubleCont& source);
  [[nodiscard]] bool Changed() const { return FChanged; }

 private:
  int32_t FMaxDelta = 10000;
  int32_t FMinDelta = 10;
  double FGrowFactor = 1.0;
  bool FChanged = false;
};

}  // namespace varnel
