/*
 * Pins down the growable list types: how capacity grows, what numbers outside the list do, how
 * records survive growth, and how sorting and duplicate removal order the result. Item numbers run
 * from 1 to Count(), while Items() exposes the same storage from index 0. Tests fill a list
 * through Add, Put or SetData, change it, then read it back through Get and compare with literal
 * values. Sorting is also compared with a recursive quicksort, because the exact order of equal
 * keys is part of the contract.
 */
#include "base/containers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace varnel {
namespace {

// The extreme item numbers catch range checks that add or subtract one before comparing, which
// would overflow.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// Reads through Get rather than Items(), so the result covers exactly the live items and leaves
// out spare capacity.
std::vector<int32_t> Contents(const TIntCont& list) {
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

std::vector<TPointXY> Contents(const TDoubleDoubleCont& list) {
  std::vector<TPointXY> out;
  for (int32_t i = 1; i <= list.Count(); ++i) {
    TPointXY p;
    list.Get(i, p);
    out.push_back(p);
  }
  return out;
}

// The four-iterator form of std::equal also compares lengths, so a missing or extra point fails.
// Coordinates are compared exactly, which suits the small whole numbers used here.
bool SameXY(const std::vector<TPointXY>& a, const std::vector<TPointXY>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TPointXY& p, const TPointXY& q) { return p.X == q.X && p.Y == q.Y; });
}

TEST(Capacity, GrowthRules) {
  TDoubleDoubleCont points;
  std::vector<std::pair<int32_t, int32_t>> seen;  // (count, capacity) at each change
  // Stops at 103 because that Add triggers the fifth growth. A full point list grows to the needed
  // count plus a step of at least 10: 1 + 10 = 11, then 12 + 12 = 24 and 25 + 25 = 50.
  for (int32_t i = 1; i <= 103; ++i) {
    const int32_t before = points.Capacity();
    points.Add({static_cast<double>(i), 0});
    if (points.Capacity() != before) seen.emplace_back(i, points.Capacity());
  }
  const std::vector<std::pair<int32_t, int32_t>> expected{
      {1, 11}, {12, 24}, {25, 50}, {51, 102}, {103, 206}};
  EXPECT_EQ(seen, expected);

  TIntCont ints;
  // The other lists grow by a fixed step of 10: the twelfth Add finds 11 slots full and makes 12 +
  // 10 = 22.
  for (int32_t i = 1; i <= 12; ++i) ints.Add(i);
  EXPECT_EQ(ints.Capacity(), 22);
  T3DoubleCont triples;
  TDoubleIntCont keyed;
  for (int32_t i = 1; i <= 12; ++i) {
    triples.Add({1, 2, 3});
    keyed.Add({i, 0.5});
  }
  EXPECT_EQ(triples.Capacity(), 22);
  EXPECT_EQ(keyed.Capacity(), 22);

  // Past 10000 points the step is capped at 10000.
  TDoubleDoubleCont big;
  // 20000 lies between 13310 and 23311, so the last growth is the first one where the cap applies.
  for (int32_t i = 0; i < 20000; ++i) big.Add({0, 0});
  EXPECT_EQ(big.Capacity(), 23311);  // ... 6654, 13310, then 13311 + 10000
}

TEST(Capacity, ResetKeepsClearFrees) {
  TIntCont ints;
  for (int32_t i = 1; i <= 12; ++i) ints.Add(i);
  // Nonzero tags go in so that the zeros read after Reset prove that Reset cleared them.
  ints.SetTags(1, 2, 3, 4);
  ints.Reset();
  EXPECT_EQ(ints.Count(), 0);
  EXPECT_EQ(ints.Capacity(), 22);
  EXPECT_NE(ints.Items(), nullptr);
  // Starting from -1 shows that GetTags really writes the zeros expected below.
  int32_t t1 = -1, t2 = -1, t3 = -1, t4 = -1;
  ints.GetTags(t1, t2, t3, t4);
  EXPECT_EQ((std::vector<int32_t>{t1, t2, t3, t4}), (std::vector<int32_t>{0, 0, 0, 0}));
  // Adding after Reset gives Clear a list with a live item, not only spare storage, to drop.
  ints.Add(5);
  ints.Clear();
  EXPECT_EQ(ints.Count(), 0);
  EXPECT_EQ(ints.Capacity(), 0);
  EXPECT_EQ(ints.Items(), nullptr);

  TDoubleDoubleCont points;
  for (int32_t i = 0; i < 12; ++i) points.Add({1, 1});
  points.Reset();
  EXPECT_EQ(points.Capacity(), 24);
  EXPECT_FALSE(points.Changed());
  points.Clear();
  EXPECT_EQ(points.Capacity(), 0);
  EXPECT_EQ(points.Items(), nullptr);

  T3DoubleCont triples;
  triples.Add({1, 2, 3});
  triples.Reset();
  EXPECT_EQ(triples.Capacity(), 11);
  triples.Clear();
  EXPECT_EQ(triples.Capacity(), 0);
}

TEST(IntCont, GetOutsideTheListYieldsZero) {
  TIntCont list;
  EXPECT_EQ(list.Get(1), 0);  // empty, no storage
  for (int32_t v : {7, 8, 9}) list.Add(v);
  // With three items, 0 and 4 are the nearest numbers outside the list on either side.
  for (int32_t n : {0, -1, 4, 5, kMin32, kMax32}) EXPECT_EQ(list.Get(n), 0) << n;
  // Reset keeps old values in storage; they must not show through.
  list.Reset();
  EXPECT_EQ(list.Get(1), 0);
}

TEST(IntCont, PutFillsTheGapWithZeros) {
  TIntCont list;
  list.Put(5, 42);
  EXPECT_EQ(Contents(list), (std::vector<int32_t>{0, 0, 0, 0, 42}));

  // Refilling reused storage: the gap is zeroed, not left with old values.
  TIntCont reused;
  for (int32_t i = 1; i <= 8; ++i) reused.Add(100 + i);
  reused.Reset();
  reused.Add(1);
  // Slots 2 to 5 held 102 to 105 before the Reset, so a Put that only raised the count would
  // expose them.
  reused.Put(6, 6);
  EXPECT_EQ(Contents(reused), (std::vector<int32_t>{1, 0, 0, 0, 0, 6}));

  reused.Put(3, 33);  // inside the list: plain store
  EXPECT_EQ(Contents(reused), (std::vector<int32_t>{1, 0, 33, 0, 0, 6}));
  // Numbers below 1 are ignored: nothing is stored and the count stays at 6.
  for (int32_t n : {0, -1, kMin32}) reused.Put(n, 99);
  EXPECT_EQ(Contents(reused), (std::vector<int32_t>{1, 0, 33, 0, 0, 6}));
}

TEST(IntCont, InsertAndDelete) {
  struct Case {
    const char* what;
    int32_t n;
    bool ok;
    std::vector<int32_t> after;
  };
  // Insert accepts 1 to count + 1, here 1 to 4, and a refused number must leave the list
  // untouched.
  const Case inserts[] = {
      {"at count + 1 appends", 4, true, {1, 2, 3, 9}},
      {"at 1", 1, true, {9, 1, 2, 3}},
      {"in the middle", 2, true, {1, 9, 2, 3}},
      {"at count", 3, true, {1, 2, 9, 3}},
      {"at 0", 0, false, {1, 2, 3}},
      {"at count + 2", 5, false, {1, 2, 3}},
      {"negative", -1, false, {1, 2, 3}},
      {"at INT32_MAX", kMax32, false, {1, 2, 3}},
  };
  for (const Case& c : inserts) {
    TIntCont list;
    for (int32_t v : {1, 2, 3}) list.Add(v);
    EXPECT_EQ(list.Insert(c.n, 9), c.ok) << c.what;
    EXPECT_EQ(Contents(list), c.after) << c.what;
  }
  const Case deletes[] = {
      {"first", 1, true, {2, 3}},
      {"middle", 2, true, {1, 3}},
      {"last", 3, true, {1, 2}},
      {"0", 0, false, {1, 2, 3}},
      {"past the count", 4, false, {1, 2, 3}},
      {"negative", -5, false, {1, 2, 3}},
  };
  for (const Case& c : deletes) {
    TIntCont list;
    for (int32_t v : {1, 2, 3}) list.Add(v);
    // Delete closes the gap inside the existing storage, so capacity must stay the same whether or
    // not an item was removed.
    const int32_t capacity = list.Capacity();
    EXPECT_EQ(list.Delete(c.n), c.ok) << c.what;
    EXPECT_EQ(Contents(list), c.after) << c.what;
    EXPECT_EQ(list.Capacity(), capacity) << c.what;
  }
}

TEST(IntCont, InsertOfAnElementOfTheListWhileItGrows) {
  TIntCont list;
  // Eleven items fill the first allocation exactly, so the next Insert has to grow.
  for (int32_t i = 1; i <= 11; ++i) list.Add(i);
  ASSERT_EQ(list.Count(), list.Capacity());
  // This pointer is good only until the Insert below replaces the storage. Index 10 is item 11,
  // the last one, whose value must turn up both at the front and, shifted, at number 12.
  const int32_t* items = list.Items();
  EXPECT_TRUE(list.Insert(1, items[10]));  // the value is copied before growth
  EXPECT_EQ(list.Get(1), 11);
  EXPECT_EQ(list.Get(12), 11);
  EXPECT_EQ(list.Get(2), 1);
}

TEST(IntCont, GrowAndTags) {
  TIntCont list;
  // Grow takes the needed count and adds the step of 10, giving 15. A second call asking for 15
  // already fits, so it changes nothing.
  list.Grow(5);
  EXPECT_EQ(list.Capacity(), 15);
  list.Grow(15);
  EXPECT_EQ(list.Capacity(), 15);
  EXPECT_EQ(list.Count(), 0);
  list.SetTags(-1, 2, kMin32, kMax32);
  int32_t t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  list.GetTags(t1, t2, t3, t4);
  EXPECT_EQ((std::vector<int32_t>{t1, t2, t3, t4}), (std::vector<int32_t>{-1, 2, kMin32, kMax32}));
  // Setting the tags, even to extreme values, must not spill into the separate flag.
  EXPECT_EQ(list.Flag(), 0);
}

TEST(RecordLists, GetOutsideTheListYieldsAZeroRecord) {
  TDoubleDoubleCont points;
  T3DoubleCont triples;
  TDoubleIntCont keyed;
  // These two stay empty and const, so Get is also tried on lists that were given no items.
  const TIntIntCont pairs;
  const TDoubleCont doubles;
  points.Add({1, 2});
  triples.Add({1, 2, 3});
  keyed.Add({4, 5.5});
  for (int32_t n : {0, -1, 2, kMax32, kMin32}) {
    // The output records start at 9 so that a Get which merely returned early, without writing
    // zeros, would fail.
    TPointXY p{9, 9};
    points.Get(n, p);
    EXPECT_TRUE(p.X == 0 && p.Y == 0) << n;
    T3Double t{9, 9, 9};
    triples.Get(n, t);
    EXPECT_TRUE(t.V1 == 0 && t.V2 == 0 && t.V3 == 0) << n;
    TDoubleInt k{9, 9};
    keyed.Get(n, k);
    EXPECT_TRUE(k.Num == 0 && k.Key == 0) << n;
    TIntInt ii{9, 9};
    pairs.Get(n, ii);
    EXPECT_TRUE(ii.I1 == 0 && ii.I2 == 0) << n;
    EXPECT_EQ(doubles.Get(n), 0.0) << n;
  }
  TPointXY p;
  points.Get(1, p);
  EXPECT_TRUE(p.X == 1 && p.Y == 2);
}

TEST(PointList, PutInsertDeleteAndTheChangedFlag) {
  TDoubleDoubleCont points;
  EXPECT_FALSE(points.Changed());
  points.Put(3, {3, 3});
  EXPECT_TRUE(points.Changed());
  EXPECT_EQ(points.Capacity(), 3);  // exactly what Put needs
  EXPECT_TRUE(SameXY(Contents(points), {{0, 0}, {0, 0}, {3, 3}}));
  points.Put(0, {7, 7});
  points.Put(-2, {7, 7});
  EXPECT_EQ(points.Count(), 3);

  // Number 4 is count + 1 and appends. After the next Insert the count is 5, so 7 is refused as
  // one past the last allowed number, 6.
  EXPECT_TRUE(points.Insert(4, {4, 4}));
  EXPECT_TRUE(points.Insert(1, {1, 1}));
  EXPECT_FALSE(points.Insert(0, {9, 9}));
  EXPECT_FALSE(points.Insert(7, {9, 9}));
  EXPECT_TRUE(SameXY(Contents(points), {{1, 1}, {0, 0}, {0, 0}, {3, 3}, {4, 4}}));

  points.Reset();
  EXPECT_FALSE(points.Changed());
  // These two points occupy the very slots that the Put below must zero as its gap.
  points.Add({5, 5});
  points.Add({6, 6});
  points.Reset();
  points.Put(3, {8, 8});  // old records in the storage must not show through
  EXPECT_TRUE(SameXY(Contents(points), {{0, 0}, {0, 0}, {8, 8}}));

  points.Clear();
  points.Add({1, 0});
  points.Add({2, 0});
  points.Add({3, 0});
  EXPECT_FALSE(points.Delete(0));
  EXPECT_FALSE(points.Delete(4));
  // Deleting the last item first keeps the numbering simple: items 1 and 2 remain, and deleting 1
  // leaves the point with X = 2.
  EXPECT_TRUE(points.Delete(3));
  EXPECT_TRUE(points.Delete(1));
  EXPECT_TRUE(SameXY(Contents(points), {{2, 0}}));
  // Clear dropped the storage, so the first Add started again at 11, and the deletes did not
  // shrink it.
  EXPECT_EQ(points.Capacity(), 11);
}

TEST(PointList, ElementsOfTheListItselfSurviveGrowth) {
  TDoubleDoubleCont points;
  for (int32_t i = 1; i <= 11; ++i) points.Add({static_cast<double>(i), -static_cast<double>(i)});
  ASSERT_EQ(points.Count(), points.Capacity());
  // The argument refers to the buffer that this Add must replace, so its value has to be taken
  // before the old storage goes.
  points.Add(points.Items()[0]);
  EXPECT_EQ(points.Items()[11].X, 1);
  // Fill to capacity again, then insert and put from the list's own storage.
  while (points.Count() < points.Capacity()) points.Add({0, 0});
  EXPECT_TRUE(points.Insert(1, points.Items()[1]));
  EXPECT_EQ(points.Items()[0].X, 2);
  // The Insert moved the old second point, X = 2, to index 2. Putting past the capacity forces
  // growth while the argument still refers to the old buffer.
  points.Put(points.Capacity() + 5, points.Items()[2]);
  EXPECT_EQ(points.Items()[points.Count() - 1].X, 2);
}

TEST(PointList, SetDataAndAssign) {
  const TPointXY data[] = {{1, 1}, {2, 2}, {3, 3}};
  TDoubleDoubleCont points;
  points.Add({9, 9});
  // A null pointer or a count below 1 is refused, and both the old contents and the changed flag
  // stay as they were.
  EXPECT_FALSE(points.SetData(nullptr, 3));
  EXPECT_FALSE(points.SetData(data, 0));
  EXPECT_FALSE(points.SetData(data, -1));
  EXPECT_TRUE(SameXY(Contents(points), {{9, 9}}));
  EXPECT_TRUE(points.Changed());

  EXPECT_TRUE(points.SetData(data, 3));
  EXPECT_FALSE(points.Changed());
  EXPECT_TRUE(SameXY(Contents(points), {{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(points.Capacity(), 11);  // fits already: kept

  TDoubleDoubleCont fresh;
  EXPECT_TRUE(fresh.SetData(data, 3));
  EXPECT_EQ(fresh.Capacity(), 3);  // exactly N

  // From the list's own storage.
  EXPECT_TRUE(points.SetData(points.Items() + 1, 2));
  EXPECT_TRUE(SameXY(Contents(points), {{2, 2}, {3, 3}}));

  TDoubleDoubleCont empty;
  // Assigning an empty list is refused rather than emptying the target.
  EXPECT_FALSE(points.Assign(empty));
  EXPECT_TRUE(SameXY(Contents(points), {{2, 2}, {3, 3}}));

  // Sets the changed flag, so the self-assignment below can show that it leaves the flag alone.
  points.Add({4, 4});
  EXPECT_TRUE(points.Assign(points));
  EXPECT_TRUE(SameXY(Contents(points), {{2, 2}, {3, 3}, {4, 4}}));
  EXPECT_TRUE(points.Changed());  // a no-op: the flag is left alone

  EXPECT_TRUE(fresh.Assign(points));
  EXPECT_TRUE(SameXY(Contents(fresh), {{2, 2}, {3, 3}, {4, 4}}));
  EXPECT_FALSE(fresh.Changed());
}

// The quicksort written out as recursion over 1-based numbers, left side
// first: the reference for the order of equal keys.
template <typename T, typename KeyOf>
void ReferenceQuickSort(std::vector<T>& a, int32_t l, int32_t r, KeyOf key) {
  // The pivot key is copied, since swaps may move the pivot element itself. The middle number
  // rounds down: for 1 and 2 it is 1. Callers must pass l <= r.
  const double pivot = key(a[static_cast<size_t>((l + r) / 2 - 1)]);
  int32_t i = l;
  int32_t j = r;
  do {
    while (key(a[static_cast<size_t>(i - 1)]) < pivot) ++i;
    while (key(a[static_cast<size_t>(j - 1)]) > pivot) --j;
    // Equal numbers still swap and step, so i and j cross and the loop ends. Both scans stop on
    // keys equal to the pivot, which is why ties get exchanged.
    if (i <= j) {
      std::swap(a[static_cast<size_t>(i - 1)], a[static_cast<size_t>(j - 1)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (l < j) ReferenceQuickSort(a, l, j, key);
  if (i < r) ReferenceQuickSort(a, i, r, key);
}

// Returns each Num in sorted order, which shows where ties landed. Needs at least two items,
// because Sort returns false for fewer.
std::vector<int32_t> SortedNums(std::initializer_list<TDoubleInt> items) {
  TDoubleIntCont list;
  for (const TDoubleInt& e : items) list.Add(e);
  EXPECT_TRUE(list.Sort());
  std::vector<int32_t> nums;
  for (int32_t i = 1; i <= list.Count(); ++i) {
    TDoubleInt e;
    list.Get(i, e);
    nums.push_back(e.Num);
  }
  return nums;
}

TEST(Sort, EqualKeysLandWhereTheQuicksortPutsThem) {
  // Worked by hand: pivot key 1 (element 2); swap 1<->4, self-swap at 2,
  // then 3..4 around key 2 swaps 3<->4. A stable sort would give 2 4 1 3.
  EXPECT_EQ(SortedNums({{1, 2}, {2, 1}, {3, 2}, {4, 1}}), (std::vector<int32_t>{4, 2, 1, 3}));
  // The pivot is element 1 with key 5. Neither scan moves, so 1 and 2 swap although their keys are
  // equal.
  EXPECT_EQ(SortedNums({{1, 5}, {2, 5}}), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(SortedNums({{1, 3}, {2, 1}, {3, 2}}), (std::vector<int32_t>{2, 3, 1}));
}

TEST(Sort, MatchesTheRecursiveQuicksortOnRandomKeysWithRepeats) {
  // The fixed seed makes each run try the same lists, so a failing trial can be repeated.
  std::mt19937 rng(7);
  auto key = [](const TDoubleInt& e) { return e.Key; };
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t n = 2 + static_cast<int32_t>(rng() % 60);
    // Between 1 and 6 distinct keys for 2 to 61 items makes ties frequent, and ties are where two
    // sort variants would differ.
    const auto distinct = static_cast<uint32_t>(1 + rng() % 6);
    TDoubleIntCont list;
    std::vector<TDoubleInt> reference;
    for (int32_t i = 1; i <= n; ++i) {
      const TDoubleInt e{i, static_cast<double>(rng() % distinct)};
      list.Add(e);
      reference.push_back(e);
    }
    ASSERT_TRUE(list.Sort());
    ReferenceQuickSort(reference, 1, n, key);
    for (int32_t i = 1; i <= n; ++i) {
      TDoubleInt e;
      list.Get(i, e);
      // Num is the item's starting position and is unique, so this compares the whole arrangement
      // rather than just the keys.
      ASSERT_EQ(e.Num, reference[static_cast<size_t>(i - 1)].Num) << "trial " << trial;
    }
  }
}

TEST(DoubleIntList, AddRangeAppendsInOrderAcrossGrowth) {
  TDoubleIntCont list;
  list.Add({1, 0.5});
  std::vector<TDoubleInt> block;
  // Holds 39 items numbered 2 to 40. Multiples of 0.25 are exact in a double, so the keys can be
  // compared with ==.
  for (int32_t i = 2; i <= 40; ++i) block.push_back({i, i * 0.25});
  // A zero count, a null block and a negative count each append nothing.
  list.AddRange(block.data(), 0);
  list.AddRange(nullptr, 5);
  list.AddRange(block.data(), -3);
  EXPECT_EQ(list.Count(), 1);
  // Brings the count from 1 to 5, inside the first capacity of 11. The next call adds the other 35
  // in one go.
  list.AddRange(block.data(), 4);  // within the first growth step
  list.AddRange(block.data() + 4, static_cast<int32_t>(block.size()) - 4);  // past it
  ASSERT_EQ(list.Count(), 40);
  EXPECT_GE(list.Capacity(), 40);
  for (int32_t i = 1; i <= 40; ++i) {
    TDoubleInt e;
    list.Get(i, e);
    EXPECT_EQ(e.Num, i);
    EXPECT_EQ(e.Key, i == 1 ? 0.5 : i * 0.25);
  }
}

TEST(Sort, SortedFlagRules) {
  TDoubleIntCont list;
  // Sort returns false below two items and then leaves the sorted flag unset.
  EXPECT_FALSE(list.Sort());
  list.Add({1, 3});
  EXPECT_FALSE(list.Sort());
  EXPECT_FALSE(list.Sorted());
  list.Add({2, 1});
  EXPECT_TRUE(list.Sort());
  EXPECT_TRUE(list.Sorted());
  list.Add({3, 0});  // Add keeps the flag
  // Key 0 now follows keys 1 and 3, so a true flag tells that Sort has run, not that the items are
  // in order now.
  EXPECT_TRUE(list.Sorted());
  list.Reset();
  EXPECT_FALSE(list.Sorted());
  list.Add({1, 1});
  list.Add({2, 2});
  EXPECT_TRUE(list.Sort());  // already in order: still true
  list.Clear();
  EXPECT_FALSE(list.Sorted());
}

TEST(Sort, NaNKeysNeverBreakTheSort) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    const int32_t n = 2 + static_cast<int32_t>(rng() % 40);
    TDoubleIntCont list;
    for (int32_t i = 1; i <= n; ++i) {
      // About a third of the keys are NaN, for which both < and > are false, so the sort has no
      // consistent order to rely on.
      const double k = rng() % 3 == 0 ? nan : static_cast<double>(rng() % 5);
      list.Add({i, k});
    }
    ASSERT_TRUE(list.Sort());
    std::vector<int32_t> nums;
    for (int32_t i = 1; i <= n; ++i) {
      TDoubleInt e;
      list.Get(i, e);
      nums.push_back(e.Num);
    }
    // No particular order is expected with NaN keys. Sorting the numbers back to 1..n proves that
    // no item was lost or duplicated.
    std::sort(nums.begin(), nums.end());
    for (int32_t i = 1; i <= n; ++i) ASSERT_EQ(nums[static_cast<size_t>(i - 1)], i);
  }
  T3DoubleCont triples;
  for (double v : {nan, 1.0, nan, 0.0, nan}) triples.Add({v, v, v});
  EXPECT_TRUE(triples.Sort(1));
  EXPECT_EQ(triples.Count(), 5);
}

TEST(TripleList, SortByAxis) {
  T3DoubleCont list;
  list.Add({3, 1, 2});
  list.Add({1, 2, 3});
  list.Add({2, 3, 1});
  // Axes run from 1 to 3, and any other value must return false without moving an item.
  EXPECT_FALSE(list.Sort(0));
  EXPECT_FALSE(list.Sort(4));
  EXPECT_FALSE(list.Sort(-1));
  T3Double first;
  list.Get(1, first);
  EXPECT_EQ(first.V1, 3);  // unchanged
  struct Case {
    int32_t axis;
    std::vector<double> v1Order;
  };
  // The V1 values differ, so they identify each triple. Axis 3 orders V3 as 1, 2, 3, which belong
  // to the triples with V1 = 2, 3, 1.
  const Case cases[] = {{1, {1, 2, 3}}, {2, {3, 1, 2}}, {3, {2, 3, 1}}};
  // The same list is sorted again each time, so every case after the first starts from the order
  // left by the one before.
  for (const Case& c : cases) {
    ASSERT_TRUE(list.Sort(c.axis));
    std::vector<double> order;
    for (int32_t i = 1; i <= 3; ++i) {
      T3Double e;
      list.Get(i, e);
      order.push_back(e.V1);
    }
    EXPECT_EQ(order, c.v1Order) << "axis " << c.axis;
  }
  T3DoubleCont one;
  one.Add({1, 1, 1});
  EXPECT_FALSE(one.Sort(1));
}

// Collects V1 only. Where the triples share a V1, the length of the result still tells whether one
// was removed.
std::vector<double> FirstComponents(const T3DoubleCont& list) {
  std::vector<double> out;
  for (int32_t i = 1; i <= list.Count(); ++i) {
    T3Double e;
    list.Get(i, e);
    out.push_back(e.V1);
  }
  return out;
}

TEST(TripleList, RemoveDuplicates) {
  struct Case {
    const char* what;
    std::vector<T3Double> items;
    double tolerance;
    std::vector<double> v1After;
  };
  // Only adjacent items are compared, and a difference equal to the tolerance counts as a repeat.
  // In the chain, 1.6 is removed because it lies 0.8 from its neighbour, although that neighbour
  // goes too and 0 is 1.6 away. A negative or NaN tolerance matches nothing, not even identical
  // triples.
  const Case cases[] = {
      {"exact repeat", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 0, {0, 1}},
      {"chain of near neighbours", {{0, 0, 0}, {0.8, 0, 0}, {1.6, 0, 0}}, 1, {0}},
      {"zero tolerance keeps near ones", {{0, 0, 0}, {1e-12, 0, 0}}, 0, {0, 1e-12}},
      {"differs in V3 only", {{0, 0, 0}, {0, 0, 2}}, 1, {0, 0}},
      {"not neighbours", {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}}, 0, {0, 5, 0}},
      {"negative tolerance", {{0, 0, 0}, {0, 0, 0}}, -1, {0, 0}},
      {"single element", {{0, 0, 0}}, 1, {0}},
      {"NaN tolerance removes nothing",
       {{0, 0, 0}, {0, 0, 0}},
       std::numeric_limits<double>::quiet_NaN(),
       {0, 0}},
  };
  for (const Case& c : cases) {
    T3DoubleCont list;
    for (const T3Double& e : c.items) list.Add(e);
    list.RemoveDuplicates(c.tolerance);
    EXPECT_EQ(FirstComponents(list), c.v1After) << c.what;
  }
}

}  // namespace
}  // namespace varnel
