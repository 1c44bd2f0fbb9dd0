// Triangulation speed and memory on uniform random clouds in the demo box
// (x in [0, 499), y in [0, 299)), 10^4 to 10^6 points, fixed seeds; with CGAL
// installed, its Delaunay triangulation of the same points in the same run.
// Ours runs twice: as configured by default, where a large cloud's mesh is
// made in slabs on several threads, and with the mesh in one slab, the whole
// run on one thread as CGAL's.
//
// Memory: every allocation of the program goes through the counting
// operator new below; "peak_bytes_per_point" is the highest live heap during
// one run, above what was live before it (the input points), per point.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "engine/triangle.hpp"

#ifdef VARNEL_BENCH_CHECKER
#include "check/triangulation_checker.hpp"
#endif

#ifdef VARNEL_BENCH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

// Heap accounting. A 16-byte header keeps each block's size.
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void* CountedAlloc(std::size_t size) {
  void* raw = std::malloc(size + 16);
  if (raw == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(raw) = size;
  const int64_t live = gLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(raw) + 16;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  void* raw = static_cast<char*>(p) - 16;
  gLive.fetch_sub(static_cast<int64_t>(*static_cast<std::size_t*>(raw)));
  std::free(raw);
}

// Over-aligned types (the point records): the header takes a whole
// alignment unit, so the block behind it keeps the alignment.
void* CountedAlignedAlloc(std::size_t size, std::align_val_t align) {
  const std::size_t a = std::max<std::size_t>(static_cast<std::size_t>(align), 16);
  const std::size_t total = (size + a + a - 1) / a * a;
  void* raw = std::aligned_alloc(a, total);
  if (raw == nullptr) throw std::bad_alloc();
  char* block = static_cast<char*>(raw) + a;
  *reinterpret_cast<std::size_t*>(block - 16) = size;
  const int64_t live = gLive.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return block;
}

void CountedAlignedFree(void* p, std::align_val_t align) {
  if (p == nullptr) return;
  const std::size_t a = std::max<std::size_t>(static_cast<std::size_t>(align), 16);
  char* block = static_cast<char*>(p);
  gLive.fetch_sub(static_cast<int64_t>(*reinterpret_cast<std::size_t*>(block - 16)));
  std::free(block - a);
}

}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void* operator new(std::size_t size, std::align_val_t a) { return CountedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return CountedAlignedAlloc(size, a); }
void operator delete(void* p, std::align_val_t a) noexcept { CountedAlignedFree(p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept { CountedAlignedFree(p, a); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { CountedAlignedFree(p, a); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  CountedAlignedFree(p, a);
}

namespace {

struct TCloud {
  std::vector<double> X, Y;
};

const TCloud& Cloud(int64_t n) {
  static std::map<int64_t, TCloud> clouds;
  TCloud& c = clouds[n];
  if (c.X.empty()) {
    std::mt19937_64 rng(static_cast<uint64_t>(n) * 7919u + 17u);
    std::uniform_real_distribution<double> ux(0.0, 499.0), uy(0.0, 299.0);
    for (int64_t i = 0; i < n; ++i) {
      c.X.push_back(ux(rng));
      c.Y.push_back(uy(rng));
    }
  }
  return c;
}

struct TFigures {
  double NsPerPoint = 0;
  double PeakBytesPerPoint = 0;
};
std::map<int64_t, TFigures> gOurs, gOursOneSlab, gCgal;

template <typename RunOnce>
void Measure(benchmark::State& state, std::map<int64_t, TFigures>& into, RunOnce&& run) {
  const int64_t n = state.range(0);
  const TCloud& cloud = Cloud(n);
  double totalNs = 0, peak = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const int64_t before = gLive.load();
    gPeak.store(before);
    const auto t0 = std::chrono::steady_clock::now();
    run(cloud);
    const auto t1 = std::chrono::steady_clock::now();
    totalNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    peak = std::max(peak, static_cast<double>(gPeak.load() - before));
    ++runs;
  }
  const TFigures f{totalNs / static_cast<double>(runs * n), peak / static_cast<double>(n)};
  into[n] = f;
  state.counters["ns_per_point"] = f.NsPerPoint;
  state.counters["peak_bytes_per_point"] = f.PeakBytesPerPoint;
}

void RunVarnel(benchmark::State& state, std::map<int64_t, TFigures>& into, int32_t slabs) {
  Measure(state, into, [&](const TCloud& cloud) {
    varnel::TTriangle triangle;
    static_cast<void>(triangle.SetParams(20, 1, false, true, true));
    triangle.SetMeshSlabs(slabs);
    for (size_t i = 0; i < cloud.X.size(); ++i) static_cast<void>(triangle.AddPoint(cloud.X[i], cloud.Y[i], 0.0));
    int32_t crossings = 0;
    if (!triangle.Triangulate(crossings, nullptr)) state.SkipWithError("Triangulate returned false");
    std::vector<varnel::TTriFace> faces;
    triangle.GetTriangles(faces);
    benchmark::DoNotOptimize(faces.data());
  });
}

// As configured by default: a large cloud's mesh in slabs on several threads.
void BM_Varnel(benchmark::State& state) { RunVarnel(state, gOurs, 0); }
BENCHMARK(BM_Varnel)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The mesh in one slab: the whole run on one thread.
void BM_VarnelOneSlab(benchmark::State& state) { RunVarnel(state, gOursOneSlab, 1); }
BENCHMARK(BM_VarnelOneSlab)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef VARNEL_BENCH_CGAL
void BM_Cgal(benchmark::State& state) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Point = Kernel::Point_2;
  Measure(state, gCgal, [&](const TCloud& cloud) {
    std::vector<Point> points;
    points.reserve(cloud.X.size());
    for (size_t i = 0; i < cloud.X.size(); ++i) points.emplace_back(cloud.X[i], cloud.Y[i]);
    CGAL::Delaunay_triangulation_2<Kernel> dt;
    dt.insert(points.begin(), points.end());
    benchmark::DoNotOptimize(dt.number_of_faces());
  });
}
BENCHMARK(BM_Cgal)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

#ifdef VARNEL_BENCH_CHECKER
// The validation of a finished triangulation (not part of the comparison).
void BM_Checker(benchmark::State& state) {
  const int64_t n = state.range(0);
  const TCloud& cloud = Cloud(n);
  varnel::TTriangle triangle;
  static_cast<void>(triangle.SetParams(20, 1, false, true, true));
  for (size_t i = 0; i < cloud.X.size(); ++i) static_cast<void>(triangle.AddPoint(cloud.X[i], cloud.Y[i], 0.0));
  int32_t crossings = 0;
  static_cast<void>(triangle.Triangulate(crossings, nullptr));
  bool ok = false;
  for (auto _ : state) ok = varnel::check::CheckTriangulation(triangle).Ok();
  state.counters["ok"] = ok ? 1 : 0;
}
BENCHMARK(BM_Checker)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-10s %10s %14s %14s %12s %16s %16s\n", "run", "points", "ours ns/pt", "CGAL ns/pt", "ours/CGAL",
              "ours B/pt", "CGAL B/pt");
  for (const auto& [name, figures] : {std::pair{"default", &gOurs}, std::pair{"one slab", &gOursOneSlab}}) {
    for (const auto& [n, ours] : *figures) {
      const auto cgal = gCgal.find(n);
      if (cgal == gCgal.end()) {
        std::printf("%-10s %10lld %14.1f %14s %12s %16.1f %16s\n", name, static_cast<long long>(n), ours.NsPerPoint,
                    "-", "-", ours.PeakBytesPerPoint, "-");
      } else {
        std::printf("%-10s %10lld %14.1f %14.1f %12.2f %16.1f %16.1f\n", name, static_cast<long long>(n),
                    ours.NsPerPoint, cgal->second.NsPerPoint, ours.NsPerPoint / cgal->second.NsPerPoint,
                    ours.PeakBytesPerPoint, cgal->second.PeakBytesPerPoint);
      }
    }
  }
  return 0;
}
