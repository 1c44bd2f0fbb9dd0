// Outline of uniform clouds: the index build (Clear, AddPoint, Build(10,
// true), as the window does it) and the tracing, timed apart. Counters:
// ns_per_point over the cloud, and for the tracing also ns per outline
// vertex and the outline's length. BM_TraceShape traces the clouds whose
// outline has long straight edges (points on one line, a fan of them with
// one apex off the line, on a slanted and on an axis-parallel line) and
// those with many exactly equal angles (every node of a shuffled integer
// lattice; random nodes of a 300 x 300 lattice, most of them repeated)
// beside a uniform cloud of the same size, index build included; points
// on a circle or an ellipse, all of them on the outline; two axis-parallel
// lines crossing, a line whose points are moved by an ulp or so, and a box
// 1e6 wide and 1e-6 high.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <utility>
#include <vector>

#ifdef VARNEL_BENCH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/convex_hull_2.h>
#endif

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

enum TShape : int64_t {
  kUniform,
  kLine,
  kFan,
  kAxisFan,
  kLattice,
  kLattice300,
  kCircle,
  kEllipse,
  kPlus,
  kJitterLine,
  kThinBox
};

std::vector<TPointXY> ShapeCloud(int64_t shape, int64_t n) {
  if (shape == kUniform) return Cloud(n);
  std::vector<TPointXY> p;
  if (shape == kCircle || shape == kEllipse) {
    // Every point on the outline, nothing inside it.
    varnel::TLcgRandom rng(13u);
    const double height = shape == kCircle ? 1000 : 100;
    for (int64_t i = 0; i < n; ++i) {
      const double a = rng.Random(1u << 30) / double(1u << 30) * 2 * std::numbers::pi;
      p.push_back({1000 * std::cos(a), height * std::sin(a)});
    }
    return p;
  }
  if (shape == kPlus || shape == kJitterLine || shape == kThinBox) {
    varnel::TLcgRandom rng(17u);
    for (int64_t i = 0; i < n; ++i) {
      const auto x = static_cast<double>(i);
      if (shape == kPlus) {
        // Two axis-parallel lines crossing at their middles.
        const double half = static_cast<double>(n / 2) / 2;
        p.push_back(i % 2 == 0 ? TPointXY{x / 2 - half, 0} : TPointXY{0, (x - 1) / 2 - half});
      } else if (shape == kJitterLine) {
        // The line y = x / 2, each point moved by an ulp or so.
        p.push_back({x, x / 2 + (rng.Random(3) - 1.0) * 1e-12});
      } else {
        // A box 1e6 wide and 1e-6 high.
        p.push_back({rng.Random(1u << 30) / double(1u << 30) * 1e6,
                     rng.Random(1u << 30) / double(1u << 30) * 1e-6});
      }
    }
    for (size_t i = p.size(); i > 1; --i)
      std::swap(p[i - 1], p[rng.Random(static_cast<uint32_t>(i))]);
    return p;
  }
  if (shape == kLattice || shape == kLattice300) {
    varnel::TLcgRandom rng(11u);
    if (shape == kLattice300) {
      for (int64_t i = 0; i < n; ++i) p.push_back({1.0 * rng.Random(300), 1.0 * rng.Random(300)});
      return p;
    }
    const int64_t width = 1000;  // n / width rows
    for (int64_t i = 0; i < n; ++i)
      p.push_back({static_cast<double>(i % width), static_cast<double>(i / width)});
    for (size_t i = p.size(); i > 1; --i)
      std::swap(p[i - 1], p[rng.Random(static_cast<uint32_t>(i))]);
    return p;
  }
  const int64_t onLine = shape == kLine ? n : n - 1;
  const double dy = shape == kAxisFan ? 0.0 : 0.5;  // the line y = x / 2, or y = 0
  for (int64_t i = 0; i < onLine; ++i)
    p.push_back({static_cast<double>(i), dy * static_cast<double>(i)});
  varnel::TLcgRandom rng(7u);
  for (size_t i = p.size(); i > 1; --i)
    std::swap(p[i - 1], p[rng.Random(static_cast<uint32_t>(i))]);
  if (shape != kLine) {
    const auto m = static_cast<double>(onLine);
    p.push_back({m * 0.4, -0.3 * m});
  }
  return p;
}

void BM_TraceShape(benchmark::State& state) {
  const std::vector<TPointXY> pts = ShapeCloud(state.range(0), state.range(1));
  varnel::TDoubleDoubleCont list;
  for (const TPointXY& q : pts) list.Add(q);
  varnel::TSpatInd index;
  varnel::TIntCont outline, candidates, secondIds;
  for (auto _ : state) {
    Load(pts, index);
    if (!varnel::TraceOutline(list, index, outline, candidates, secondIds)) std::abort();
    benchmark::DoNotOptimize(outline.Count());
  }
  state.counters["outline_length"] = outline.Count();
  state.counters["ns_per_point"] = benchmark::Counter(
      static_cast<double>(state.range(1)) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#ifdef VARNEL_BENCH_CGAL
// The peer: CGAL's convex hull of the same cloud (points converted once,
// outside the timing), next to BM_TraceWithIndex.
void BM_CgalConvexHull(benchmark::State& state) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  const std::vector<TPointXY> pts = Cloud(state.range(0));
  std::vector<Kernel::Point_2> points;
  points.reserve(pts.size());
  for (const TPointXY& q : pts) points.emplace_back(q.X, q.Y);
  std::vector<Kernel::Point_2> hull;
  for (auto _ : state) {
    hull.clear();
    CGAL::convex_hull_2(points.begin(), points.end(), std::back_inserter(hull));
    benchmark::DoNotOptimize(hull.size());
  }
  state.counters["hull_vertices"] = static_cast<double>(hull.size());
}
BENCHMARK(BM_CgalConvexHull)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
#endif

// Index build and tracing together, the outline's whole cost.
void BM_TraceWithIndex(benchmark::State& state) {
  const std::vector<TPointXY> pts = Cloud(state.range(0));
  varnel::TDoubleDoubleCont list;
  for (const TPointXY& q : pts) list.Add(q);
  varnel::TSpatInd index;
  varnel::TIntCont outline, candidates, secondIds;
  for (auto _ : state) {
    Load(pts, index);
    if (!varnel::TraceOutline(list, index, outline, candidates, secondIds)) std::abort();
    benchmark::DoNotOptimize(outline.Count());
  }
  state.counters["outline_length"] = outline.Count();
}
BENCHMARK(BM_TraceWithIndex)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_IndexBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trace)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceShape)
    ->ArgNames({"shape", "n"})
    ->ArgsProduct({{kUniform, kLine, kFan, kAxisFan, kLattice, kLattice300}, {100000, 1000000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceShape)
    ->ArgNames({"shape", "n"})
    ->ArgsProduct({{kPlus, kThinBox}, {100000, 1000000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceShape)
    ->ArgNames({"shape", "n"})
    ->ArgsProduct({{kCircle, kEllipse}, {20000, 100000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceShape)
    ->ArgNames({"shape", "n"})
    ->ArgsProduct({{kJitterLine}, {2000, 20000, 100000}})
    ->Unit(benchmark::kMillisecond);
// The uniform cloud beside the sizes above that the first rows lack.
BENCHMARK(BM_TraceShape)
    ->ArgNames({"shape", "n"})
    ->ArgsProduct({{kUniform}, {2000, 20000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
