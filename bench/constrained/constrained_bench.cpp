// Constrained triangulation speed: contour rings of a synthetic terrain plus
// free points, triangulated three ways on the same input: our run of all the
// points without constraints, our constrained run (the rings as constraint
// polygons at their heights), and, with CGAL installed, CGAL's constrained
// Delaunay triangulation of the same points and segments. One table at the
// end holds the figures and their ratios.
//
// The terrain is a grid of hills on disjoint discs. A hill's height falls
// linearly with r / R(theta), R a wavy star-shaped radius, so its contours
// are copies of one closed curve scaled about the hill's centre; sampled at
// the same angles, two of them never cross, and the discs keep hills apart.
//
// --scale=F multiplies both counts (default 1: 10^4 rings of 20 segments,
// 2 x 10^5 constraint segments, and 10^6 free points); 0.1 runs in seconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/triangle.hpp"

#ifdef VARNEL_BENCH_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

constexpr int32_t kRingsPerHill = 25;
constexpr int32_t kRingVertices = 20;  // segments of a closed ring
constexpr double kHillSpacing = 100.0;
constexpr double kHillHeight = 250.0;

struct TRing {
  std::vector<varnel::TPointXY> Points;  // closed: the first vertex again at the end
  double Height = 0;
};

struct TTerrain {
  std::vector<TRing> Rings;
  std::vector<varnel::TPointXY> Free;
  std::vector<double> FreeZ;
  int64_t Segments = 0;
};

// Rings and free points for Rings rings (rounded to whole hills) and Free
// free points, seeded.
TTerrain MakeTerrain(int64_t Rings, int64_t Free, uint32_t Seed) {
  std::mt19937_64 rng(Seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int64_t hills = std::max<int64_t>(1, Rings / kRingsPerHill);
  const auto side = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(hills))));
  TTerrain t;
  struct THill {
    double Cx, Cy, Phase1, Phase2;
  };
  std::vector<THill> hillList;
  for (int64_t h = 0; h < hills; ++h) {
    const double cx = (static_cast<double>(h % side) + 0.5) * kHillSpacing;
    const double cy = (static_cast<double>(h / side) + 0.5) * kHillSpacing;
    hillList.push_back({cx, cy, 6.283 * unit(rng), 6.283 * unit(rng)});
  }
  // R(theta) stays within [0.3, 0.45] of the spacing: discs never touch.
  const auto radius = [](const THill& h, double a) {
    return kHillSpacing *
           (0.375 + 0.05 * std::sin(3 * a + h.Phase1) + 0.025 * std::sin(5 * a + h.Phase2));
  };
  for (const THill& h : hillList) {
    for (int32_t k = 1; k <= kRingsPerHill; ++k) {
      const double s = static_cast<double>(k) / kRingsPerHill;  // outermost at s = 1
      TRing ring;
      ring.Height = kHillHeight * (1.0 - s);
      for (int32_t v = 0; v < kRingVertices; ++v) {
        const double a = 6.283185307179586 * v / kRingVertices;
        const double r = s * radius(h, a);
        ring.Points.push_back({h.Cx + r * std::cos(a), h.Cy + r * std::sin(a)});
      }
      ring.Points.push_back(ring.Points.front());
      t.Segments += kRingVertices;
      t.Rings.push_back(std::move(ring));
    }
  }
  const double extent = static_cast<double>(side) * kHillSpacing;
  for (int64_t i = 0; i < Free; ++i) {
    const double x = extent * unit(rng);
    const double y = extent * unit(rng);
    t.Free.push_back({x, y});
    t.FreeZ.push_back(kHillHeight * unit(rng));
  }
  return t;
}

TTerrain gTerrain;

struct TFigures {
  double Ms = 0;
  bool Measured = false;
  // FNV-1a of the edge records of the last run: a change that must leave
  // the records as they are shows here first.
  uint64_t Records = 0;
};
TFigures gPlain, gConstrained, gConstrainedOne, gCgal;

uint64_t HashRecords(const varnel::TTriangle& t) {
  uint64_t h = 1469598103934665603ULL;
  const auto mix = [&h](int32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (static_cast<uint32_t>(v) >> (8 * i)) & 0xffu;
      h *= 1099511628211ULL;
    }
  };
  for (int32_t e = 1; e <= t.EdgeCount(); ++e) {
    const varnel::TTriEdge& r = t.Edge(e);
    for (const int32_t v :
         {r.FromPoint, r.ToPoint, r.LeftApex, r.RightApex, r.Poly, int32_t{r.Done}, r.TwinApex}) {
      mix(v);
    }
  }
  return h;
}

template <typename RunOnce>
void Measure(benchmark::State& state, TFigures& into, RunOnce&& run) {
  double totalNs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    totalNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    ++runs;
  }
  into.Ms = totalNs / static_cast<double>(runs) * 1e-6;
  into.Measured = true;
}

void RunOurs(benchmark::State& state, bool constrained, int32_t threads) {
  TFigures& into = !constrained ? gPlain : threads == 1 ? gConstrainedOne : gConstrained;
  Measure(state, into, [&] {
    varnel::TTriangle triangle;
    static_cast<void>(triangle.SetParams(20, 1, false, true, true));
    triangle.SetThreads(threads);
    for (size_t i = 0; i < gTerrain.Free.size(); ++i) {
      static_cast<void>(
          triangle.AddPoint(gTerrain.Free[i].X, gTerrain.Free[i].Y, gTerrain.FreeZ[i]));
    }
    for (const TRing& ring : gTerrain.Rings) {
      if (constrained) {
        const int32_t size = static_cast<int32_t>(ring.Points.size());
        static_cast<void>(triangle.AddConstraintPolygon(ring.Points, {&size, 1}, ring.Height));
      } else {
        // The same points: each ring's vertices once.
        for (size_t k = 0; k + 1 < ring.Points.size(); ++k) {
          static_cast<void>(triangle.AddPoint(ring.Points[k].X, ring.Points[k].Y, ring.Height));
        }
      }
    }
    int32_t crossings = 0;
    if (!triangle.Triangulate(crossings, nullptr))
      state.SkipWithError("Triangulate returned false");
    std::vector<varnel::TTriFace> faces;
    triangle.GetTriangles(faces);
    benchmark::DoNotOptimize(faces.data());
    into.Records = HashRecords(triangle);
  });
}

#ifdef VARNEL_BENCH_CGAL
void RunCgal(benchmark::State& state) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Cdt =
      CGAL::Constrained_Delaunay_triangulation_2<Kernel, CGAL::Default, CGAL::Exact_predicates_tag>;
  Measure(state, gCgal, [&] {
    std::vector<Kernel::Point_2> points;
    std::vector<std::pair<std::size_t, std::size_t>> segments;
    points.reserve(gTerrain.Free.size() + static_cast<size_t>(gTerrain.Segments));
    for (const varnel::TPointXY& p : gTerrain.Free) points.emplace_back(p.X, p.Y);
    for (const TRing& ring : gTerrain.Rings) {
      const size_t first = points.size();
      const size_t n = ring.Points.size() - 1;
      for (size_t k = 0; k < n; ++k) points.emplace_back(ring.Points[k].X, ring.Points[k].Y);
      for (size_t k = 0; k < n; ++k) segments.emplace_back(first + k, first + (k + 1) % n);
    }
    Cdt cdt;
    cdt.insert(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(gTerrain.Free.size()));
    cdt.insert_constraints(points.begin(), points.end(), segments.begin(), segments.end());
    benchmark::DoNotOptimize(cdt.number_of_faces());
  });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    constexpr const char* kScale = "--scale=";
    if (std::strncmp(argv[i], kScale, std::strlen(kScale)) == 0) {
      scale = std::clamp(std::strtod(argv[i] + std::strlen(kScale), nullptr), 1e-3, 10.0);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  gTerrain = MakeTerrain(std::llround(1e4 * scale), std::llround(1e6 * scale), 17);

  benchmark::RegisterBenchmark("ours_unconstrained", [](benchmark::State& s) {
    RunOurs(s, false, 0);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours_constrained", [](benchmark::State& s) {
    RunOurs(s, true, 0);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ours_constrained_one_thread", [](benchmark::State& s) {
    RunOurs(s, true, 1);
  })->Unit(benchmark::kMillisecond);
#ifdef VARNEL_BENCH_CGAL
  benchmark::RegisterBenchmark("cgal_constrained", [](benchmark::State& s) {
    RunCgal(s);
  })->Unit(benchmark::kMillisecond);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const auto cell = [](const TFigures& f) {
    static char text[32];
    if (!f.Measured) return std::string("-");
    std::snprintf(text, sizeof text, "%.1f", f.Ms);
    return std::string(text);
  };
  const auto ratio = [](const TFigures& a, const TFigures& b) {
    static char text[32];
    if (!a.Measured || !b.Measured || !(b.Ms > 0)) return std::string("-");
    std::snprintf(text, sizeof text, "%.2f", a.Ms / b.Ms);
    return std::string(text);
  };
  const int64_t all = static_cast<int64_t>(gTerrain.Free.size()) + gTerrain.Segments;
  std::printf("\nrings %zu, constraint segments %lld, free points %zu, points %lld\n",
              gTerrain.Rings.size(), static_cast<long long>(gTerrain.Segments),
              gTerrain.Free.size(), static_cast<long long>(all));
  const auto records = [](const TFigures& f) {
    static char text[32];
    if (!f.Measured) return std::string("-");
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(f.Records));
    return std::string(text);
  };
  std::printf("%-28s %10s %18s\n", "run", "ms", "records");
  std::printf("%-28s %10s %18s\n", "ours unconstrained", cell(gPlain).c_str(),
              records(gPlain).c_str());
  std::printf("%-28s %10s %18s\n", "ours constrained", cell(gConstrained).c_str(),
              records(gConstrained).c_str());
  std::printf("%-28s %10s %18s\n", "ours constrained 1 thread", cell(gConstrainedOne).c_str(),
              records(gConstrainedOne).c_str());
  std::printf("%-28s %10s\n", "CGAL constrained Delaunay", cell(gCgal).c_str());
  std::printf("constrained / unconstrained  %s\n", ratio(gConstrained, gPlain).c_str());
  std::printf("constrained / CGAL           %s\n", ratio(gConstrained, gCgal).c_str());
  std::printf("1 thread / CGAL              %s\n", ratio(gConstrainedOne, gCgal).c_str());
  return 0;
}
