// The crossing search on two kinds of input, next to CGAL's
// compute_intersection_points on the same segments when CGAL is installed:
//   Random:   10^5 segments of length 0.01 in the unit square (about 3 x 10^5
//             crossings), each its own polyline;
//   Contours: 10^3 non-crossing wavy polylines of 10^3 vertices each and 10
//             long lines across them (few crossings, as in contour data).
// Counters: crossings, ns_per_segment, ns_per_crossing. Peak memory: run one
// case per process under /usr/bin/time -v (maximum resident set size).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/crossing.hpp"

#ifdef VARNEL_BENCH_CGAL
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Surface_sweep_2_algorithms.h>
#endif

namespace {

using varnel::TPointXY;

// Polylines, each a single ring.
using TLines = std::vector<std::vector<TPointXY>>;

// The static local is built on the first call and then shared, so repeated calls by the benchmark
// library and both engines see identical segments, and generation stays outside the timed loops.
// The fixed seed repeats the input from run to run.
const TLines& RandomSegments() {
  static const TLines lines = [] {
    std::mt19937_64 rng(20260101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TLines out;
    for (int i = 0; i < 100000; ++i) {
      const double x = unit(rng), y = unit(rng), a = unit(rng) * 2 * M_PI;
      // The end lies 0.01 from the start in a random direction, so a segment starting near the
      // border may stick out of the unit square.
      out.push_back({{x, y}, {x + 0.01 * std::cos(a), y + 0.01 * std::sin(a)}});
    }
    return out;
  }();
  return lines;
}

const TLines& Contours() {
  static const TLines lines = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TLines out;
    for (int i = 0; i < 1000; ++i) {
      // Spacing 1e-3, amplitude 3e-4: neighbours never meet.
      const double base = (i + 0.5) / 1000, phase = unit(rng) * 6.28;
      std::vector<TPointXY> line;
      for (int k = 0; k < 1000; ++k) {
        // Dividing by 999 puts the last of the 1000 vertices exactly at x = 1, so a contour spans
        // the full width in 999 segments.
        const double x = k / 999.0;
        line.push_back({x, base + 3e-4 * std::sin(phase + 40 * x)});
      }
      out.push_back(std::move(line));
    }
    // Contours stay between y = 0.0002 and 0.9998, so a line from y = 0 to y = 1 meets them all.
    // It climbs at a slope of at least 1 against at most 0.012 for a contour, hence one crossing
    // per pair: 10 x 1000 = 10000, plus those among the long lines.
    for (int i = 0; i < 10; ++i) out.push_back({{unit(rng) * 0.2, 0}, {0.8 + unit(rng) * 0.2, 1}});
    return out;
  }();
  return lines;
}

// A polyline of n vertices has n - 1 segments, which needs n >= 1. The contour input gives 1000 x
// 999 + 10 = 999010.
int64_t Segments(const TLines& Lines) {
  int64_t n = 0;
  for (const auto& l : Lines) n += static_cast<int64_t>(l.size()) - 1;
  return n;
}

void Report(benchmark::State& State, const TLines& Lines, int64_t Crossings) {
  // Read after the timed loop, when it holds the number of iterations that the measured time
  // covers.
  const double iterations = static_cast<double>(State.iterations());
  State.counters["crossings"] = static_cast<double>(Crossings);
  // Rate divides the total by the elapsed time and invert flips it to seconds per segment; the
  // console's SI suffix shows that as nanoseconds. For 999010 segments at 0.5 s per iteration it
  // is about 5e-7, printed as 500n.
  State.counters["ns_per_segment"] =
      benchmark::Counter(static_cast<double>(Segments(Lines)) * iterations,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The floor of 1 keeps an input without crossings from giving a zero rate, whose inverse is not
  // finite.
  State.counters["ns_per_crossing"] =
      benchmark::Counter(static_cast<double>(std::max<int64_t>(Crossings, 1)) * iterations,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine is built, filled and destroyed inside the loop, so the time covers loading the
// polylines as well as the search.
void Ours(benchmark::State& State, const TLines& Lines) {
  int64_t crossings = 0;
  for (auto _ : State) {
    varnel::TIntersect engine;
    for (const auto& l : Lines) {
      const int32_t n = static_cast<int32_t>(l.size());
      engine.AddPolyline(l.data(), &n, 1, 0, 0, 0, 0);
    }
    if (!engine.FindCrossings(0, true, nullptr)) State.SkipWithError("search refused");
    // Overwritten in each iteration; as the input is the same, the last count stands for the run.
    crossings = engine.GetCrossingPoints().Count();
    benchmark::DoNotOptimize(crossings);
  }
  Report(State, Lines, crossings);
}

void BM_Ours_Random(benchmark::State& State) { Ours(State, RandomSegments()); }
void BM_Ours_Contours(benchmark::State& State) { Ours(State, Contours()); }
BENCHMARK(BM_Ours_Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_Contours)->Unit(benchmark::kMillisecond);

#ifdef VARNEL_BENCH_CGAL
using TKernel = CGAL::Exact_predicates_exact_constructions_kernel;
using TTraits = CGAL::Arr_segment_traits_2<TKernel>;
using TSegment = TTraits::Curve_2;

void Cgal(benchmark::State& State, const TLines& Lines) {
  // Conversion to the exact kernel's segments happens once, before timing starts, so the loop
  // measures the sweep and the collecting of its points.
  std::vector<TSegment> segments;
  for (const auto& l : Lines) {
    for (size_t k = 1; k < l.size(); ++k) {
      segments.emplace_back(TKernel::Point_2(l[k - 1].X, l[k - 1].Y),
                            TKernel::Point_2(l[k].X, l[k].Y));
    }
  }
  int64_t crossings = 0;
  for (auto _ : State) {
    std::vector<TKernel::Point_2> points;
    // The final false leaves plain segment endpoints out of the output; otherwise the 1000
    // vertices of each contour would be counted along with the real crossings.
    CGAL::compute_intersection_points(segments.begin(), segments.end(), std::back_inserter(points),
                                      false);
    crossings = static_cast<int64_t>(points.size());
    benchmark::DoNotOptimize(crossings);
  }
  Report(State, Lines, crossings);
}

void BM_Cgal_Random(benchmark::State& State) { Cgal(State, RandomSegments()); }
void BM_Cgal_Contours(benchmark::State& State) { Cgal(State, Contours()); }
BENCHMARK(BM_Cgal_Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cgal_Contours)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
