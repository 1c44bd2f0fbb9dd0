#pragma once
// Keyed maps to 32-bit values: a 64-bit-integer key (TMapII64) and a string
// key (TMapSI). Insert never overwrites: it returns false for a present key
// and keeps the stored value.
//
// Both are open-addressing tables: power-of-two capacity, linear probing,
// at most 70 % full, deletion by backward shift (no tombstones, so probe
// runs never degrade under insert/delete churn). Clear keeps the table for
// refilling unless it is more than four times larger than its contents at
// the time of the Clear needed; then it shrinks to fit them. So a run that
// refills a map of similar size reuses the storage, and one huge run does
// not pin a huge table for the life of the owner.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// Composite key of two 32-bit numbers: high in the upper half, low (taken
// unsigned) in the lower half.
[[nodiscard]] inline int64_t CompositeKey(int32_t high, int32_t low) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                              static_cast<uint32_t>(low));
}

namespace detail {

// splitmix64 finaliser: every key bit reaches the low bits used as index.
[[nodiscard]] inline uint64_t MixKey(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Load limit: at most 7/10 of the slots in use.
[[nodiscard]] inline bool OverLoad(size_t used, size_t capacity) {
  return used * 10 > capacity * 7;
}

// Smallest power-of-two capacity (at least 16) that holds count entries at
// the maximum load.
[[nodiscard]] size_t TableCapacityFor(size_t count);

}  // namespace detail

class TMapII64 {
 public:
  TMapII64() = default;
  ~TMapII64() = default;
  TMapII64(const TMapII64&) = delete;
  TMapII64& operator=(const TMapII64&) = delete;

  // True when the key was absent and is now stored; false when present (the
  // stored value is kept) or when the map holds INT32_MAX entries already.
  bool Insert(int64_t key, int32_t value) {
    const uint64_t k = static_cast<uint64_t>(key);
    if (k == kEmptyKey || FSlots.empty() || detail::OverLoad(FUsed + 1, FSlots.size())) {
      return InsertSlow(key, value);
    }
    for (size_t i = detail::MixKey(k) & FMask;; i = (i + 1) & FMask) {
      Slot& s = FSlots[i];
      if (s.Key == k) return false;
      if (s.Key == kEmptyKey) {
        if (FCount == kMaxCount) return false;
        s.Key = k;
        s.Value = value;
        ++FUsed;
        ++FCount;
        return true;
      }
    }
  }
  // True and the value when present; false and value untouched otherwise.
  bool Find(int64_t key, int32_t& value) const {
    const uint64_t k = static_cast<uint64_t>(key);
    if (k == kEmptyKey) {
      if (!FHasEmptyKey) return false;
      value = FEmptyKeyValue;
      return true;
    }
    if (FSlots.empty()) return false;
    for (size_t i = detail::MixKey(k) & FMask;; i = (i + 1) & FMask) {
      const Slot& s = FSlots[i];
      if (s.Key == k) {
        value = s.Value;
        return true;
      }
      if (s.Key == kEmptyKey) return false;
    }
  }
  // True when the key was present and is now removed.
  bool Delete(int64_t key);
  void Clear();
  // Room for count entries without growing.
  void Reserve(int32_t count);
  [[nodiscard]] int32_t Count() const { return FCount; }
  [[nodiscard]] size_t Capacity() const { return FSlots.size(); }

 private:
  // A free slot holds this key; the key itself is kept beside the table.
  static constexpr uint64_t kEmptyKey = 0x8000000000000000ULL;
  struct Slot {
    uint64_t Key = kEmptyKey;
    int32_t Value = 0;
  };

  static constexpr int32_t kMaxCount = std::numeric_limits<int32_t>::max();

  bool InsertSlow(int64_t key, int32_t value);
  void Rehash(size_t capacity);

  std::vector<Slot> FSlots;
  size_t FMask = 0;
  size_t FUsed = 0;  // occupied slots, the side entry not included
  int32_t FCount = 0;
  bool FHasEmptyKey = false;
  int32_t FEmptyKeyValue = 0;
};

class TMapSI {
 public:
  TMapSI() = default;
  ~TMapSI() = default;
  TMapSI(const TMapSI&) = delete;
  TMapSI& operator=(const TMapSI&) = delete;

  // True when the key was absent and is now stored; false when present (the
  // stored value is kept) or when the map holds INT32_MAX entries already.
  bool Insert(std::string_view key, int32_t value);
  bool Find(std::string_view key, int32_t& value) const;
  bool Delete(std::string_view key);
  void Clear();
  [[nodiscard]] int32_t Count() const { return FCount; }
  [[nodiscard]] size_t Capacity() const { return FSlots.size(); }

 private:
  struct Slot {
    uint64_t Hash = 0;  // 0 marks a free slot; stored hashes are never 0
    int32_t Value = 0;
    std::string Key;
  };

  [[nodiscard]] static uint64_t HashOf(std::string_view key);
  [[nodiscard]] size_t Locate(std::string_view key, uint64_t hash) const;
  void Rehash(size_t capacity);

  std::vector<Slot> FSlots;
  size_t FMask = 0;
  int32_t FCount = 0;
};

}  // namespace varnel
