#include "base/keyed_maps.hpp"

#include <limits>
#include <utility>

namespace varnel {

namespace {

constexpr size_t kMinCapacity = 16;
// Clear shrinks a table more than this many times larger than it needs.
constexpr size_t kShrinkFactor = 4;

// True when the entry at pos has its home slot cyclically in (hole, pos]:
// its probe run does not pass the hole, so it must not move there.
[[nodiscard]] bool StaysBehind(size_t home, size_t hole, size_t pos, size_t mask) {
  return ((pos - home) & mask) < ((pos - hole) & mask);
}

}  // namespace

namespace detail {

size_t TableCapacityFor(size_t count) {
  size_t capacity = kMinCapacity;
  while (OverLoad(count, capacity)) capacity *= 2;
  return capacity;
}

}  // namespace detail

// ---- TMapII64 --------------------------------------------------------------

bool TMapII64::InsertSlow(int64_t key, int32_t value) {
  const uint64_t k = static_cast<uint64_t>(key);
  if (FCount == std::numeric_limits<int32_t>::max()) return false;
  if (k == kEmptyKey) {
    if (FHasEmptyKey) return false;
    FHasEmptyKey = true;
    FEmptyKeyValue = value;
    ++FCount;
    return true;
  }
  if (FSlots.empty() || detail::OverLoad(FUsed + 1, FSlots.size())) {
    // Growth only when the key is new: a present key must not move the table.
    int32_t present = 0;
    if (Find(key, present)) return false;
    Rehash(FSlots.empty() ? kMinCapacity : FSlots.size() * 2);
  }
  size_t i = detail::MixKey(k) & FMask;
  while (true) {
    Slot& s = FSlots[i];
    if (s.Key == k) return false;
    if (s.Key == kEmptyKey) {
      s.Key = k;
      s.Value = value;
      ++FUsed;
      ++FCount;
      return true;
    }
    i = (i + 1) & FMask;
  }
}

bool TMapII64::Delete(int64_t key) {
  const uint64_t k = static_cast<uint64_t>(key);
  if (k == kEmptyKey) {
    if (!FHasEmptyKey) return false;
    FHasEmptyKey = false;
    FEmptyKeyValue = 0;
    --FCount;
    return true;
  }
  if (FSlots.empty()) return false;
  size_t hole = detail::MixKey(k) & FMask;
  while (FSlots[hole].Key != k) {
    if (FSlots[hole].Key == kEmptyKey) return false;
    hole = (hole + 1) & FMask;
  }
  // Backward shift: pull later members of the probe run into the hole.
  for (size_t pos = (hole + 1) & FMask; FSlots[pos].Key != kEmptyKey; pos = (pos + 1) & FMask) {
    const size_t home = detail::MixKey(FSlots[pos].Key) & FMask;
    if (StaysBehind(home, hole, pos, FMask)) continue;
    FSlots[hole] = FSlots[pos];
    hole = pos;
  }
  FSlots[hole] = Slot{};
  --FUsed;
  --FCount;
  return true;
}

void TMapII64::Clear() {
  FHasEmptyKey = false;
  FEmptyKeyValue = 0;
  FCount = 0;
  if (FSlots.empty()) return;
  const size_t fit = detail::TableCapacityFor(FUsed);
  if (FSlots.size() > fit * kShrinkFactor) {
    // Shrink to what the contents just cleared needed.
    std::vector<Slot>(fit).swap(FSlots);
    FMask = fit - 1;
  } else if (FUsed > 0) {
    for (Slot& s : FSlots) s = Slot{};
  }
  FUsed = 0;
}

void TMapII64::Reserve(int32_t count) {
  if (count <= 0) return;
  const size_t capacity = detail::TableCapacityFor(static_cast<size_t>(count));
  if (capacity > FSlots.size()) Rehash(capacity);
}

void TMapII64::Rehash(size_t capacity) {
  std::vector<Slot> old(capacity);
  old.swap(FSlots);
  FMask = capacity - 1;
  for (const Slot& s : old) {
    if (s.Key == kEmptyKey) continue;
    size_t i = detail::MixKey(s.Key) & FMask;
    while (FSlots[i].Key != kEmptyKey) i = (i + 1) & FMask;
    FSlots[i] = s;
  }
}

// ---- TMapSI ----------------------------------------------------------------

uint64_t TMapSI::HashOf(std::string_view key) {
  // FNV-1a, then the integer mix for well-spread low bits.
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  h = detail::MixKey(h);
  return h == 0 ? 1 : h;
}

// Slot holding the key, or the free slot where it would go.
size_t TMapSI::Locate(std::string_view key, uint64_t hash) const {
  size_t i = hash & FMask;
  while (FSlots[i].Hash != 0 && !(FSlots[i].Hash == hash && FSlots[i].Key == key)) {
    i = (i + 1) & FMask;
  }
  return i;
}

bool TMapSI::Insert(std::string_view key, int32_t value) {
  if (FCount == std::numeric_limits<int32_t>::max()) return false;
  const uint64_t hash = HashOf(key);
  if (!FSlots.empty()) {
    const size_t i = Locate(key, hash);
    if (FSlots[i].Hash != 0) return false;
  }
  if (FSlots.empty() || detail::OverLoad(static_cast<size_t>(FCount) + 1, FSlots.size())) {
    Rehash(FSlots.empty() ? kMinCapacity : FSlots.size() * 2);
  }
  Slot& s = FSlots[Locate(key, hash)];
  s.Hash = hash;
  s.Value = value;
  s.Key.assign(key);
  ++FCount;
  return true;
}

bool TMapSI::Find(std::string_view key, int32_t& value) const {
  if (FSlots.empty()) return false;
  const Slot& s = FSlots[Locate(key, HashOf(key))];
  if (s.Hash == 0) return false;
  value = s.Value;
  return true;
}

bool TMapSI::Delete(std::string_view key) {
  if (FSlots.empty()) return false;
  size_t hole = Locate(key, HashOf(key));
  if (FSlots[hole].Hash == 0) return false;
  for (size_t pos = (hole + 1) & FMask; FSlots[pos].Hash != 0; pos = (pos + 1) & FMask) {
    const size_t home = FSlots[pos].Hash & FMask;
    if (StaysBehind(home, hole, pos, FMask)) continue;
    FSlots[hole] = std::move(FSlots[pos]);
    hole = pos;
  }
  FSlots[hole].Hash = 0;
  FSlots[hole].Value = 0;
  FSlots[hole].Key.clear();
  --FCount;
  return true;
}

void TMapSI::Clear() {
  const size_t used = static_cast<size_t>(FCount);
  FCount = 0;
  if (FSlots.empty()) return;
  const size_t fit = detail::TableCapacityFor(used);
  if (FSlots.size() > fit * kShrinkFactor) {
    std::vector<Slot>(fit).swap(FSlots);
    FMask = fit - 1;
  } else if (used > 0) {
    for (Slot& s : FSlots) {
      s.Hash = 0;
      s.Value = 0;
      s.Key.clear();  // keeps the string's buffer for the refill
    }
  }
}

void TMapSI::Rehash(size_t capacity) {
  std::vector<Slot> old(capacity);
  old.swap(FSlots);
  FMask = capacity - 1;
  for (Slot& s : old) {
    if (s.Hash == 0) continue;
    size_t i = s.Hash & FMask;
    while (FSlots[i].Hash != 0) i = (i + 1) & FMask;
    FSlots[i] = std::move(s);
  }
}

}  // namespace varnel
