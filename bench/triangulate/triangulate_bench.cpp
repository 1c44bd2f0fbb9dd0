// Triangulation speed and memory on every kind of cloud of cloud_kinds.hpp:
// uniform in the demo box at 10^4 to 10^7 points; the demo window's own
// 1000 points; the lattice, a circle around an even spread, Gaussian
// clusters and a strip at 10^6; the clouds
// of few lines, fans, a blurred line and a thin box at --hard_points (4001
// unless given; each beside a uniform cloud of the same count). With CGAL
// installed, its Delaunay triangulation of the same points in the same run.
// Ours runs twice: as configured by default, where a large cloud's mesh is
// made in slabs on several threads, and with one thread (SetThreads(1)),
// the whole run on one thread as CGAL's. One table at the end holds every
// figure; --benchmark_filter picks clouds by name as usual.
//
// Memory: every allocation of the program goes through the counting
// operator new below; "peak_bytes_per_point" is the highest live heap during
// one run, above what was live before it (the input points), per point.
// The grid's by-cell arrays are taken zeroed from the system and cost only
// the pages written, which no allocation count sees: "peak_resident_bytes_
// per_point" is the kernel's resident high-water mark during the run, reset
// before it, above the resident size at its start (Linux; 0 elsewhere).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/lcg_random.hpp"
#include "bench/triangulate/cloud_kinds.hpp"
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
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  CountedAlignedFree(p, a);
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  CountedAlignedFree(p, a);
}

namespace {

namespace clouds = varnel::clouds;

struct TCloudKind {
  std::string Name;
  int64_t Points;
  std::vector<clouds::TXY> (*Make)(int64_t Points);
};

// The clouds' points, made once each, outside every timed run.
const std::vector<clouds::TXY>& CloudPoints(const TCloudKind& Kind) {
  static std::map<std::string, std::vector<clouds::TXY>> made;
  std::vector<clouds::TXY>& points = made[Kind.Name + "/" + std::to_string(Kind.Points)];
  if (points.empty()) points = Kind.Make(Kind.Points);
  return points;
}

// The process's resident high-water mark or resident size in bytes
// (key "VmHWM:" or "VmRSS:" of /proc/self/status), -1 where unknown.
int64_t ResidentBytes(const char* Key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t kib = -1;
  const size_t n = std::strlen(Key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, Key, n) == 0) kib = std::strtoll(line + n, nullptr, 10);
  }
  std::fclose(f);
  return kib < 0 ? -1 : kib * 1024;
}

// Lowers the resident high-water mark to the present resident size.
bool ResetResidentPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

struct TFigures {
  double Ms = 0;  // mean time of one run
  double PeakBytesPerPoint = 0;
  bool Measured = false;
};
struct TRow {
  TCloudKind Kind;
  TFigures Ours, OursOneThread, Cgal;
};
std::vector<TRow> gRows;

template <typename RunOnce>
void Measure(benchmark::State& state, const TCloudKind& kind, TFigures& into, RunOnce&& run) {
  const std::vector<clouds::TXY>& points = CloudPoints(kind);
  const auto n = static_cast<double>(points.size());
  double totalNs = 0, peak = 0, resident = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const int64_t before = gLive.load();
    gPeak.store(before);
    const bool reset = ResetResidentPeak();
    const int64_t residentBefore = ResidentBytes("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    run(points);
    const auto t1 = std::chrono::steady_clock::now();
    totalNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    peak = std::max(peak, static_cast<double>(gPeak.load() - before));
    const int64_t residentPeak = ResidentBytes("VmHWM:");
    if (reset && residentBefore >= 0 && residentPeak >= residentBefore) {
      resident = std::max(resident, static_cast<double>(residentPeak - residentBefore));
    }
    ++runs;
  }
  into = {totalNs / static_cast<double>(runs) * 1e-6, peak / n, true};
  state.counters["ns_per_point"] = totalNs / static_cast<double>(runs) / n;
  state.counters["peak_bytes_per_point"] = into.PeakBytesPerPoint;
  state.counters["peak_resident_bytes_per_point"] = resident / n;
}

void RunVarnel(benchmark::State& state, size_t row, int32_t threads) {
  TRow& r = gRows[row];
  Measure(state, r.Kind, threads == 1 ? r.OursOneThread : r.Ours,
          [&](const std::vector<clouds::TXY>& points) {
            varnel::TTriangle triangle;
            static_cast<void>(triangle.SetParams(20, 1, false, true, true));
            triangle.SetThreads(threads);
            for (const clouds::TXY& p : points) static_cast<void>(triangle.AddPoint(p.X, p.Y, 0.0));
            int32_t crossings = 0;
            if (!triangle.Triangulate(crossings, nullptr))
              state.SkipWithError("Triangulate returned false");
            std::vector<varnel::TTriFace> faces;
            triangle.GetTriangles(faces);
            benchmark::DoNotOptimize(faces.data());
          });
}

#ifdef VARNEL_BENCH_CGAL
void RunCgal(benchmark::State& state, size_t row) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Point = Kernel::Point_2;
  TRow& r = gRows[row];
  Measure(state, r.Kind, r.Cgal, [&](const std::vector<clouds::TXY>& cloud) {
    std::vector<Point> points;
    points.reserve(cloud.size());
    for (const clouds::TXY& p : cloud) points.emplace_back(p.X, p.Y);
    CGAL::Delaunay_triangulation_2<Kernel> dt;
    dt.insert(points.begin(), points.end());
    benchmark::DoNotOptimize(dt.number_of_faces());
  });
}
#endif

#ifdef VARNEL_BENCH_CHECKER
// The validation of a finished triangulation (not part of the comparison).
void RunChecker(benchmark::State& state, size_t row) {
  const std::vector<clouds::TXY>& points = CloudPoints(gRows[row].Kind);
  varnel::TTriangle triangle;
  static_cast<void>(triangle.SetParams(20, 1, false, true, true));
  for (const clouds::TXY& p : points) static_cast<void>(triangle.AddPoint(p.X, p.Y, 0.0));
  int32_t crossings = 0;
  static_cast<void>(triangle.Triangulate(crossings, nullptr));
  bool ok = false;
  for (auto _ : state) ok = varnel::check::CheckTriangulation(triangle).Ok();
  state.counters["ok"] = ok ? 1 : 0;
}
#endif

std::vector<TCloudKind> CloudKinds(int64_t hard) {
  using P = std::vector<clouds::TXY>;
  std::vector<TCloudKind> kinds;
  for (const int64_t n : {int64_t{10000}, int64_t{100000}, int64_t{1000000}, int64_t{10000000}}) {
    kinds.push_back(
        {"uniform", n, [](int64_t m) -> P { return clouds::Uniform(static_cast<int32_t>(m), 1); }});
  }
  kinds.push_back({"demo", varnel::kDemoPointCount, [](int64_t) -> P {
                     P points;
                     varnel::GenerateDemoCloud(
                         [&](double x, double y, double) { points.push_back({x, y}); });
                     return points;
                   }});
  kinds.push_back({"lattice", 1000000, [](int64_t) -> P { return clouds::Lattice(1000); }});
  kinds.push_back({"circle_inside", 1000000, [](int64_t m) -> P {
                     return clouds::CircleAndInside(static_cast<int32_t>(m), 2);
                   }});
  kinds.push_back({"clusters_20", 1000000, [](int64_t m) -> P {
                     return clouds::GaussianClusters(static_cast<int32_t>(m), 20, 3);
                   }});
  kinds.push_back({"strip_1e4x1", 1000000,
                   [](int64_t m) -> P { return clouds::Strip(static_cast<int32_t>(m), 4); }});
  const auto hardKinds = std::vector<TCloudKind>{
      {"uniform", hard, [](int64_t m) -> P { return clouds::Uniform(static_cast<int32_t>(m), 1); }},
      {"plus_sign", hard, [](int64_t m) -> P { return clouds::PlusSign(static_cast<int32_t>(m)); }},
      {"fan_slanted", hard,
       [](int64_t m) -> P { return clouds::Fan(static_cast<int32_t>(m), false); }},
      {"fan_axis", hard, [](int64_t m) -> P { return clouds::Fan(static_cast<int32_t>(m), true); }},
      {"line_jitter", hard,
       [](int64_t m) -> P { return clouds::JitteredLine(static_cast<int32_t>(m), 5); }},
      {"box_1e6x1e-6", hard,
       [](int64_t m) -> P { return clouds::ThinBox(static_cast<int32_t>(m), 6); }},
  };
  for (const TCloudKind& k : hardKinds) {
    const bool known = std::any_of(kinds.begin(), kinds.end(), [&](const TCloudKind& o) {
      return o.Name == k.Name && o.Points == k.Points;
    });
    if (!known) kinds.push_back(k);
  }
  return kinds;
}

}  // namespace

int main(int argc, char** argv) {
  // --hard_points=N: the count of the clouds of few lines, fans, the blurred
  // line and the thin box.
  int64_t hard = 4001;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    constexpr const char* kHard = "--hard_points=";
    if (std::strncmp(argv[i], kHard, std::strlen(kHard)) == 0) {
      hard = std::max<int64_t>(3, std::strtoll(argv[i] + std::strlen(kHard), nullptr, 10));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  for (const TCloudKind& kind : CloudKinds(hard)) gRows.push_back({kind, {}, {}, {}});
  for (size_t row = 0; row < gRows.size(); ++row) {
    const std::string name = gRows[row].Kind.Name + "/" + std::to_string(gRows[row].Kind.Points);
    benchmark::RegisterBenchmark(("ours/" + name).c_str(), [row](benchmark::State& s) {
      RunVarnel(s, row, 0);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ours_one_thread/" + name).c_str(), [row](benchmark::State& s) {
      RunVarnel(s, row, 1);
    })->Unit(benchmark::kMillisecond);
#ifdef VARNEL_BENCH_CGAL
    benchmark::RegisterBenchmark(("cgal/" + name).c_str(), [row](benchmark::State& s) {
      RunCgal(s, row);
    })->Unit(benchmark::kMillisecond);
#endif
  }
#ifdef VARNEL_BENCH_CHECKER
  for (size_t row = 0; row < gRows.size(); ++row) {
    if (gRows[row].Kind.Name != "uniform" || gRows[row].Kind.Points != 1000000) continue;
    benchmark::RegisterBenchmark("checker/uniform/1000000",
                                 [row](benchmark::State& s) { RunChecker(s, row); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // One row a cloud: times of one run in ms, ours against CGAL and, at the
  // same count, one thread against the uniform cloud; peak heap in bytes a
  // point above the input.
  const auto cell = [](bool known, double value, const char* format) {
    static char text[64];
    if (!known || !std::isfinite(value)) return std::string("-");
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  std::printf("\n%-17s %8s %11s %11s %11s %9s %9s %9s %9s %9s %9s\n", "cloud", "points", "ours ms",
              "1 thread ms", "CGAL ms", "ours/CGAL", "1thr/CGAL", "1thr/unif", "ours B/pt",
              "1thr B/pt", "CGAL B/pt");
  for (const TRow& r : gRows) {
    const TFigures& o = r.Ours;
    const TFigures& one = r.OursOneThread;
    const TFigures& c = r.Cgal;
    if (!o.Measured && !one.Measured && !c.Measured) continue;
    const TRow* uniform = nullptr;
    for (const TRow& u : gRows) {
      if (u.Kind.Name == "uniform" && u.Kind.Points == r.Kind.Points && u.OursOneThread.Measured)
        uniform = &u;
    }
    std::printf("%-17s %8lld %11s %11s %11s %9s %9s %9s %9s %9s %9s\n", r.Kind.Name.c_str(),
                static_cast<long long>(CloudPoints(r.Kind).size()),
                cell(o.Measured, o.Ms, "%.2f").c_str(), cell(one.Measured, one.Ms, "%.2f").c_str(),
                cell(c.Measured, c.Ms, "%.2f").c_str(),
                cell(o.Measured && c.Measured, o.Ms / c.Ms, "%.2f").c_str(),
                cell(one.Measured && c.Measured, one.Ms / c.Ms, "%.2f").c_str(),
                cell(one.Measured && uniform != nullptr,
                     uniform ? one.Ms / uniform->OursOneThread.Ms : 0, "%.2f")
                    .c_str(),
                cell(o.Measured, o.PeakBytesPerPoint, "%.0f").c_str(),
                cell(one.Measured, one.PeakBytesPerPoint, "%.0f").c_str(),
                cell(c.Measured, c.PeakBytesPerPoint, "%.0f").c_str());
  }
  return 0;
}
