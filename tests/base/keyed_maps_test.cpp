/*
 * Tests two hash maps to int32_t values, one with 64-bit integer keys and one with string keys,
 * and the function that packs two 32-bit numbers into one integer key. Small cases fix the
 * contract: Insert refuses a key that is present, Find leaves its output alone on a miss, and
 * Delete reports whether the key was there. Long runs then compare each map with
 * std::unordered_map, and capacity checks cover growth, reservation and shrinking on Clear.
 */
#include "base/keyed_maps.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace varnel {
namespace {

constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// The first number fills the high half and the second the low half, so (1, 2) is 1 * 2^32 + 2. If
// a low half of -1 were sign-extended, it would set the high bits too, and (0, -1) would become
// the same key as (-1, -1).
TEST(CompositeKey, HalvesAreJoinedUnsigned) {
  EXPECT_EQ(CompositeKey(1, 2), 0x100000002LL);
  EXPECT_EQ(CompositeKey(0, -1), 0xFFFFFFFFLL);  // low half not sign-extended
  EXPECT_EQ(CompositeKey(-1, 0), static_cast<int64_t>(0xFFFFFFFF00000000ULL));
  EXPECT_EQ(CompositeKey(std::numeric_limits<int32_t>::min(), 0), kMin64);
  EXPECT_NE(CompositeKey(3, 5), CompositeKey(5, 3));
}

TEST(MapII64, InsertNeverOverwrites) {
  TMapII64 map;
  int32_t value = -1;
  EXPECT_FALSE(map.Find(42, value));
  EXPECT_EQ(value, -1);  // untouched when absent
  EXPECT_TRUE(map.Insert(42, 7));
  EXPECT_FALSE(map.Insert(42, 8));
  ASSERT_TRUE(map.Find(42, value));
  EXPECT_EQ(value, 7);
  EXPECT_EQ(map.Count(), 1);
  EXPECT_FALSE(map.Delete(43));
  EXPECT_TRUE(map.Delete(42));
  EXPECT_FALSE(map.Delete(42));
  EXPECT_FALSE(map.Find(42, value));
  EXPECT_TRUE(map.Insert(42, 9));  // reinsert after delete takes the new value
  ASSERT_TRUE(map.Find(42, value));
  EXPECT_EQ(value, 9);
  EXPECT_EQ(map.Count(), 1);
}

TEST(MapII64, EveryKeyValueIsAnOrdinaryKey) {
  // kMin64 is the table's free-slot marker inside; it must still work.
  const int64_t keys[] = {0, -1, 1, kMin64, kMax64, kMin64 + 1, CompositeKey(7, 3)};
  TMapII64 map;
  int32_t n = 0;
  for (int64_t k : keys) EXPECT_TRUE(map.Insert(k, ++n)) << k;
  for (int64_t k : keys) EXPECT_FALSE(map.Insert(k, 100)) << k;
  n = 0;
  for (int64_t k : keys) {
    int32_t value = 0;
    EXPECT_TRUE(map.Find(k, value)) << k;
    EXPECT_EQ(value, ++n) << k;
  }
  EXPECT_EQ(map.Count(), 7);
  // Deleting the marker key must affect neither its neighbours nor the count beyond one.
  EXPECT_TRUE(map.Delete(kMin64));
  int32_t value = 0;
  EXPECT_FALSE(map.Find(kMin64, value));
  EXPECT_TRUE(map.Find(0, value));
  EXPECT_EQ(map.Count(), 6);
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  for (int64_t k : keys) EXPECT_FALSE(map.Find(k, value)) << k;
  // Succeeds only if Clear also forgot the marker key; otherwise Insert would see a duplicate and
  // return false.
  EXPECT_TRUE(map.Insert(kMin64, 5));
}

// Keys of the engine's shapes: point pairs, and cell numbers. Spreading
// patterns (multiples of 2^32, of large powers of two) share low bits.
std::vector<int64_t> CollidingKeys(int32_t n) {
  std::vector<int64_t> keys;
  std::unordered_set<int64_t> seen;
  // The shapes can coincide: 4096 shifted left by 20 is 2^32, which is also CompositeKey(1, 0).
  // Repeats are dropped because the caller expects each Insert to succeed, and it uses the
  // position in the result as the stored value.
  for (int32_t i = 1; i <= n; ++i) {
    for (int64_t k : {CompositeKey(i, 0), static_cast<int64_t>(i) << 20, CompositeKey(i + 1, i),
                      static_cast<int64_t>(i)}) {
      if (seen.insert(k).second) keys.push_back(k);
    }
  }
  return keys;
}

TEST(MapII64, ManyKeysSurviveDeletionsInTheirProbeRuns) {
  const std::vector<int64_t> keys = CollidingKeys(20000);
  TMapII64 map;
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(map.Insert(keys[i], static_cast<int32_t>(i)));
  }
  ASSERT_EQ(map.Count(), static_cast<int32_t>(keys.size()));
  // Removing every third key opens gaps in runs of colliding keys. The survivors must still be
  // found with their own values, so a lookup may not end early at a gap left by a deletion.
  for (size_t i = 0; i < keys.size(); i += 3) ASSERT_TRUE(map.Delete(keys[i]));
  for (size_t i = 0; i < keys.size(); ++i) {
    int32_t value = -1;
    const bool found = map.Find(keys[i], value);
    ASSERT_EQ(found, i % 3 != 0) << i;
    if (found) {
      ASSERT_EQ(value, static_cast<int32_t>(i));
    }
  }
  // Churn on a small table: deleting and reinserting must not fill it up.
  TMapII64 churn;
  // At most nine keys are alive at once, just after an insert, and eight remain at the end. If
  // deleted slots stayed in use, 100000 rounds would force the table past 16 slots.
  for (int32_t round = 0; round < 100000; ++round) {
    ASSERT_TRUE(churn.Insert(round, round));
    if (round >= 8) {
      ASSERT_TRUE(churn.Delete(round - 8));
    }
  }
  EXPECT_EQ(churn.Count(), 8);
  EXPECT_EQ(churn.Capacity(), 16u);
}

// Clear chooses the capacity by how many entries the table held at that moment. After 100000
// entries the size is kept, and after ten in the same big table it drops to 16. A table that was
// never used has capacity 0 and stays so.
TEST(MapII64, ClearEmptiesAndBoundsTheTable) {
  TMapII64 map;
  map.Clear();  // never used: fine
  EXPECT_EQ(map.Capacity(), 0u);
  for (int32_t i = 0; i < 100000; ++i) ASSERT_TRUE(map.Insert(i, i));
  const size_t full = map.Capacity();
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.Capacity(), full);  // sized for what it held: kept for the refill
  int32_t value = 0;
  EXPECT_FALSE(map.Find(5, value));
  for (int32_t i = 0; i < 10; ++i) ASSERT_TRUE(map.Insert(i, -i));
  ASSERT_TRUE(map.Find(9, value));
  EXPECT_EQ(value, -9);
  map.Clear();  // ten entries do not need the big table
  EXPECT_EQ(map.Capacity(), 16u);
  EXPECT_FALSE(map.Find(9, value));
  EXPECT_TRUE(map.Insert(9, 1));

  TMapII64 reserved;
  reserved.Reserve(1000);
  const size_t capacity = reserved.Capacity();
  // Seven tenths of the slots must hold the reserved number, so 1000 entries need at least 1429
  // slots. The inserts that follow must then not grow the table.
  EXPECT_GE(capacity * 7, 1000u * 10);
  for (int32_t i = 0; i < 1000; ++i) ASSERT_TRUE(reserved.Insert(i * 977, i));
  EXPECT_EQ(reserved.Capacity(), capacity);
  // A negative reservation changes nothing.
  reserved.Reserve(-5);
  EXPECT_EQ(reserved.Capacity(), capacity);
}

TEST(MapII64, AgreesWithUnorderedMapUnderRandomOperations) {
  // The fixed seed makes each run repeat the same operations, so a step number printed on failure
  // can be reached again.
  std::mt19937_64 rng(2024);
  TMapII64 map;
  std::unordered_map<int64_t, int32_t> reference;
  for (int32_t step = 0; step < 300000; ++step) {
    // A small key domain, so inserts, hits and deletes all happen often;
    // keys shaped like point pairs with some sign-extended oddities.
    const int32_t a = static_cast<int32_t>(rng() % 300);
    // The second half runs from -5 to 294, so some keys have a negative low half.
    const int32_t b = static_cast<int32_t>(rng() % 300) - 5;
    const int64_t key = CompositeKey(a, b);
    const uint64_t op = rng() % 100;
    // Of 100 draws, 45 insert, 25 delete and 29 look up. The last one clears in one case out of
    // 20, about 150 times in the whole run, so the maps have time to fill in between.
    if (op < 45) {
      const int32_t value = static_cast<int32_t>(rng());
      ASSERT_EQ(map.Insert(key, value), reference.try_emplace(key, value).second) << step;
    } else if (op < 70) {
      ASSERT_EQ(map.Delete(key), reference.erase(key) > 0) << step;
    } else if (op < 99) {
      int32_t value = 12345;
      const auto it = reference.find(key);
      ASSERT_EQ(map.Find(key, value), it != reference.end()) << step;
      // On a miss the value must still be 12345, which shows that Find did not write to it.
      ASSERT_EQ(value, it != reference.end() ? it->second : 12345) << step;
    } else if (rng() % 20 == 0) {
      map.Clear();
      reference.clear();
    }
    ASSERT_EQ(map.Count(), static_cast<int32_t>(reference.size())) << step;
  }
  for (const auto& [key, value] : reference) {
    int32_t found = 0;
    ASSERT_TRUE(map.Find(key, found));
    ASSERT_EQ(found, value);
  }
}

TEST(MapSI, InsertNeverOverwrites) {
  TMapSI map;
  int32_t value = -1;
  EXPECT_FALSE(map.Find("1.5 2.25", value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(map.Insert("1.5 2.25", 1));
  EXPECT_FALSE(map.Insert("1.5 2.25", 2));
  EXPECT_TRUE(map.Find("1.5 2.25", value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(map.Insert("1.5 2.250", 3));  // different text, different key
  EXPECT_TRUE(map.Insert("", 4));
  EXPECT_FALSE(map.Insert("", 5));
  EXPECT_TRUE(map.Insert("Ребер", 6));
  // The explicit length keeps the zero byte inside the key. The next insert of "a" succeeds only
  // if the map compares whole strings and does not stop at that byte.
  EXPECT_TRUE(map.Insert(std::string("a\0b", 3), 7));
  EXPECT_TRUE(map.Insert("a", 8));
  EXPECT_EQ(map.Count(), 6);
  EXPECT_TRUE(map.Find("Ребер", value));
  EXPECT_EQ(value, 6);
  EXPECT_TRUE(map.Delete(""));
  EXPECT_FALSE(map.Delete(""));
  EXPECT_TRUE(map.Insert("", 9));
  EXPECT_TRUE(map.Find("", value));
  EXPECT_EQ(value, 9);
  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_FALSE(map.Find("a", value));
  EXPECT_TRUE(map.Insert("a", 1));
}

TEST(MapSI, AgreesWithUnorderedMapUnderRandomOperations) {
  std::mt19937 rng(99);
  TMapSI map;
  std::unordered_map<std::string, int32_t> reference;
  for (int32_t step = 0; step < 100000; ++step) {
    // There are 2000 * 3 = 6000 possible keys, few enough for the 100000 steps to hit the same
    // ones again and again.
    const std::string key = std::to_string(rng() % 2000) + " " + std::to_string(rng() % 3);
    const auto op = static_cast<uint32_t>(rng() % 100);
    if (op < 45) {
      const int32_t value = static_cast<int32_t>(rng());
      ASSERT_EQ(map.Insert(key, value), reference.try_emplace(key, value).second) << step;
    } else if (op < 70) {
      ASSERT_EQ(map.Delete(key), reference.erase(key) > 0) << step;
    } else if (op < 99) {
      int32_t value = 12345;
      const auto it = reference.find(key);
      ASSERT_EQ(map.Find(key, value), it != reference.end()) << step;
      ASSERT_EQ(value, it != reference.end() ? it->second : 12345) << step;
    } else if (rng() % 20 == 0) {
      map.Clear();
      reference.clear();
    }
    ASSERT_EQ(map.Count(), static_cast<int32_t>(reference.size())) << step;
  }
  // A big fill, then a clear with few entries shrinks the table.
  for (int32_t i = 0; i < 50000; ++i) static_cast<void>(map.Insert(std::to_string(i) + "k", i));
  // This Clear still sees at least 50000 entries and keeps the big table; the one after the single
  // insert brings it down to 16 slots.
  map.Clear();
  EXPECT_GT(map.Capacity(), 16u);
  EXPECT_TRUE(map.Insert("x", 1));
  map.Clear();
  EXPECT_EQ(map.Capacity(), 16u);
}

}  // namespace
}  // namespace varnel
