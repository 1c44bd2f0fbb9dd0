#pragma once
// Keyed maps to 32-bit values: a 64-bit-integer key (TMapII64) and a string
// key (TMapSI). Insert never overwrites: it returns false for a present key
// and keeps the stored value.
// PROVISIONAL implementation over std::unordered_map; the API is fixed.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace varnel {

// Composite key of two 32-bit numbers: high in the upper half, low (taken
// unsigned) in the lower half.
[[nodiscard]] inline int64_t CompositeKey(int32_t high, int32_t low) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                              static_cast<uint32_t>(low));
}

class TMapII64 {
 public:
  TMapII64() = default;
  TMapII64(const TMapII64&) = delete;
  TMapII64& operator=(const TMapII64&) = delete;

  // True when the key was absent and is now stored.
  bool Insert(int64_t key, int32_t value) { return FMap.try_emplace(key, value).second; }
  // True and the value when present; false and value untouched otherwise.
  bool Find(int64_t key, int32_t& value) const {
    auto it = FMap.find(key);
    if (it == FMap.end()) return false;
    value = it->second;
    return true;
  }
  bool Delete(int64_t key) { return FMap.erase(key) > 0; }
  void Clear() { FMap.clear(); }
  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(FMap.size()); }

 private:
  std::unordered_map<int64_t, int32_t> FMap;
};

class TMapSI {
 public:
  TMapSI() = default;
  TMapSI(const TMapSI&) = delete;
  TMapSI& operator=(const TMapSI&) = delete;

  bool Insert(std::string_view key, int32_t value) {
    return FMap.try_emplace(std::string(key), value).second;
  }
  bool Find(std::string_view key, int32_t& value) const {
    auto it = FMap.find(std::string(key));
    if (it == FMap.end()) return false;
    value = it->second;
    return true;
  }
  void Clear() { FMap.clear(); }
  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(FMap.size()); }

 private:
  std::unordered_map<std::string, int32_t> FMap;
};

}  // namespace varnel
