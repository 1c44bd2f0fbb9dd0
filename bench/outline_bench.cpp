// Outline of uniform clouds: the index build (Clear, AddPoint, Build(10,
// true), as the window does it) and the tracing, timed apart. Counters:
// ns_per_point over the cloud, and for the tracing also ns per outline
// vertex and the outline's length.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/lcg_random.hpp"
#include "base/spatial_index.hpp"
#include "engine/outline.hpp"

namespace {

using varnel::TPointXY;

std::vector<TPointXY> Cloud(int64_t n) {
  varnel::TLcgRandom rng(20240601u);
  std::vector<TPointXY> p(static_cast<size_t>(n));
  for (TPointXY& q : p) {
    q.X = rng.Random(1u << 30) / 1024.0;
    q.Y = rng.Random(1u << 30) / 1024.0;
  }
  return p;
}

void Load(const std::vector<TPointXY>& pts, varnel::TSpatInd& index) {
  index.Clear();
  for (size_t i = 0; i < pts.size(); ++i) {
    static_cast<void>(index.AddPoint(pts[i], static_cast<int32_t>(i) + 1, 1));
  }
  if (!index.Build(10, true)) std::abort();
}

void BM_IndexBuild(benchmark::State& state) {
  const std::vector<TPointXY> pts = Cloud(state.range(0));
  varnel::TSpatInd index;
  for (auto _ : state) {
    Load(pts, index);
    benchmark::DoNotOptimize(index.CellCount());
  }
  state.counters["ns_per_point"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Trace(benchmark::State& state) {
  const std::vector<TPointXY> pts = Cloud(state.range(0));
  varnel::TSpatInd index;
  Load(pts, index);
  varnel::TDoubleDoubleCont list;
  for (const TPointXY& q : pts) list.Add(q);
  varnel::TIntCont outline, candidates, secondIds;
  for (auto _ : state) {
    if (!varnel::TraceOutline(list, index, outline, candidates, secondIds)) std::abort();
    benchmark::DoNotOptimize(outline.Count());
  }
  const double length = outline.Count();
  state.counters["outline_length"] = length;
  state.counters["ns_per_point"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ns_per_vertex"] = benchmark::Counter(
      length * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_IndexBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trace)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
