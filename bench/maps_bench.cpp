// Keyed maps against std::unordered_map on the engine's key shapes:
//   edge pair keys max << 32 | min from a triangulation-like point set
//   (each point joined to a few near neighbours by number), and
//   plain sequential cell numbers.
// Each iteration makes 10^6 inserts into a fresh map, then 10^6 finds
// (half hits, half misses).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "base/keyed_maps.hpp"

namespace {

constexpr int32_t kKeys = 1000000;

// Points in random order; each new edge joins a point to one of its ~20
// numerically nearby points, as the front does once points are bucketed.
std::vector<int64_t> EdgeKeys() {
  std::mt19937 rng(17);
  std::vector<int64_t> keys;
  keys.reserve(kKeys);
  const int32_t points = kKeys / 3;
  while (static_cast<int32_t>(keys.size()) < kKeys) {
    const int32_t a = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(points));
    const int32_t b = std::max(1, a - 10 + static_cast<int32_t>(rng() % 21));
    if (a == b) continue;
    keys.push_back(varnel::CompositeKey(std::max(a, b), std::min(a, b)));
  }
  return keys;
}

std::vector<int64_t> CellKeys() {
  std::vector<int64_t> keys(kKeys);
  for (int32_t i = 0; i < kKeys; ++i) keys[static_cast<size_t>(i)] = i + 1;
  return keys;
}

// Half the probes present, half absent (shifted out of the key range).
std::vector<int64_t> Probes(const std::vector<int64_t>& keys) {
  std::vector<int64_t> probes(keys);
  for (size_t i = 1; i < probes.size(); i += 2) probes[i] += int64_t{1} << 52;
  std::shuffle(probes.begin(), probes.end(), std::mt19937(5));
  return probes;
}

template <typename Keys>
void BM_TMapII64(benchmark::State& state, Keys makeKeys) {
  const std::vector<int64_t> keys = makeKeys();
  const std::vector<int64_t> probes = Probes(keys);
  for (auto _ : state) {
    varnel::TMapII64 map;
    int32_t n = 0;
    for (int64_t k : keys) benchmark::DoNotOptimize(map.Insert(k, ++n));
    int64_t sum = 0;
    for (int64_t k : probes) {
      int32_t v = 0;
      if (map.Find(k, v)) sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}

template <typename Keys>
void BM_UnorderedMap(benchmark::State& state, Keys makeKeys) {
  const std::vector<int64_t> keys = makeKeys();
  const std::vector<int64_t> probes = Probes(keys);
  for (auto _ : state) {
    std::unordered_map<int64_t, int32_t> map;
    int32_t n = 0;
    for (int64_t k : keys) benchmark::DoNotOptimize(map.try_emplace(k, ++n).second);
    int64_t sum = 0;
    for (int64_t k : probes) {
      const auto it = map.find(k);
      if (it != map.end()) sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}

// The triangulator's pattern: one map kept across runs, cleared and refilled.
void BM_TMapII64_ClearRefill(benchmark::State& state) {
  const std::vector<int64_t> keys = EdgeKeys();
  varnel::TMapII64 map;
  for (auto _ : state) {
    map.Clear();
    int32_t n = 0;
    for (int64_t k : keys) benchmark::DoNotOptimize(map.Insert(k, ++n));
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMap_ClearRefill(benchmark::State& state) {
  const std::vector<int64_t> keys = EdgeKeys();
  std::unordered_map<int64_t, int32_t> map;
  for (auto _ : state) {
    map.clear();
    int32_t n = 0;
    for (int64_t k : keys) benchmark::DoNotOptimize(map.try_emplace(k, ++n).second);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// The front's cell set: cleared for every edge, then a few dozen cell
// numbers around the edge, many met twice.
std::vector<int64_t> SmallSetKeys() {
  std::mt19937 rng(3);
  std::vector<int64_t> keys(kKeys);
  for (int32_t i = 0; i < kKeys; ++i) {
    const int64_t centre = 1000 + (i / 40) % 5000;
    keys[static_cast<size_t>(i)] =
        centre + static_cast<int64_t>(rng() % 9) * 100 + static_cast<int64_t>(rng() % 5);
  }
  return keys;
}

void BM_TMapII64_SmallSets(benchmark::State& state) {
  const std::vector<int64_t> keys = SmallSetKeys();
  varnel::TMapII64 map;
  for (auto _ : state) {
    int64_t fresh = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i % 40 == 0) map.Clear();
      fresh += map.Insert(keys[i], 1) ? 1 : 0;
    }
    benchmark::DoNotOptimize(fresh);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMap_SmallSets(benchmark::State& state) {
  const std::vector<int64_t> keys = SmallSetKeys();
  std::unordered_map<int64_t, int32_t> map;
  for (auto _ : state) {
    int64_t fresh = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i % 40 == 0) map.clear();
      fresh += map.try_emplace(keys[i], 1).second ? 1 : 0;
    }
    benchmark::DoNotOptimize(fresh);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

BENCHMARK_CAPTURE(BM_TMapII64, edge_keys, EdgeKeys)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnorderedMap, edge_keys, EdgeKeys)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TMapII64, cell_keys, CellKeys)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnorderedMap, cell_keys, CellKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TMapII64_ClearRefill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_ClearRefill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TMapII64_SmallSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap_SmallSets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
