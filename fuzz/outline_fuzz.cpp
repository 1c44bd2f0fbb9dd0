// Bytes -> point set -> index built as the window does -> traced outline.
// Per point, a tag byte picks small integer coordinates (0..15, to make
// collinear, coincident and lattice sets likely) or two raw doubles (NaN and
// infinities included). Checks: termination, closure, no gap, entries in
// range, bounded length, the same outline as the trace without its
// shortcuts (every candidate of every gap read) and as the trace that asks
// the hull from its first gap; wherever the finite points do not all lie on
// one line, that no point repeats (the closing one aside) and the ring is
// simple (exact tests); on integer sets also that every hull vertex is on the
// outline and no point lies outside it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.hpp"
#include "base/spatial_index.hpp"
#include "engine/outline.hpp"
#include "tests/engine/outline_checks.hpp"

namespace {

using varnel::TPointXY;
using varnel::outline_test::InBox;
using varnel::outline_test::Orient;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "outline_fuzz: %s\n", what);
  std::abort();
}

double ReadDouble(const uint8_t*& p, const uint8_t* end) {
  double d = 0;
  if (end - p >= 8) {
    std::memcpy(&d, p, 8);
    p += 8;
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TPointXY> pts;
  bool integral = true;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  while (p < end && pts.size() < 400) {
    const uint8_t tag = *p++;
    if (tag % 8 != 0) {
      if (p >= end) break;
      const uint8_t b = *p++;
      pts.push_back({static_cast<double>(b & 15), static_cast<double>(b >> 4)});
    } else {
      const double x = ReadDouble(p, end);
      const double y = ReadDouble(p, end);
      pts.push_back({x, y});
      integral = false;
    }
  }
  const int32_t n = static_cast<int32_t>(pts.size());

  varnel::TSpatInd index;
  varnel::TDoubleDoubleCont list;
  for (int32_t i = 0; i < n; ++i) {
    static_cast<void>(index.AddPoint(pts[static_cast<size_t>(i)], i + 1, 1));
    list.Add(pts[static_cast<size_t>(i)]);
  }
  const bool built = index.Build(10, true);
  if (built &&
      (index.Cols() > varnel::TSpatInd::kMaxSide || index.Rows() > varnel::TSpatInd::kMaxSide)) {
    Fail("grid beyond the cap");
  }

  varnel::TIntCont outline, candidates, secondIds;
  outline.Add(-7);
  const bool ok = varnel::TraceOutline(list, index, outline, candidates, secondIds);
  {
    varnel::TIntCont literal, c2, s2;
    literal.Add(-7);
    const bool same =
        varnel::detail::TraceOutlineWithLimit(list, index, literal, c2, s2,
                                              2 * static_cast<int64_t>(n), nullptr, false) == ok &&
        literal.Count() == outline.Count() &&
        std::equal(literal.Items(), literal.Items() + literal.Count(), outline.Items());
    if (!same) Fail("shortcuts changed the outline");
    // The hull's answers from the first gap on, not only on large clouds.
    varnel::TIntCont hullFirst;
    hullFirst.Add(-7);
    const bool sameWithHull =
        varnel::detail::TraceOutlineWithLimit(list, index, hullFirst, c2, s2,
                                              2 * static_cast<int64_t>(n), nullptr, true,
                                              true) == ok &&
        hullFirst.Count() == outline.Count() &&
        std::equal(hullFirst.Items(), hullFirst.Items() + hullFirst.Count(), outline.Items());
    if (!sameWithHull) Fail("the hull's answers changed the outline");
  }

  int32_t leastX = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const TPointXY& q = pts[static_cast<size_t>(i - 1)];
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) continue;
    if (leastX == 0 || q.X < pts[static_cast<size_t>(leastX - 1)].X) leastX = i;
  }
  const bool traceable = n >= 3 && leastX != 0;
  if (!ok && traceable) {
    // A trace may give up where its ring would cross itself, never on a
    // cloud on one line, and then leaves no outline.
    const bool oneLine = varnel::AllOnOneLine(pts.size(), [&pts](size_t i) { return pts[i]; });
    if (oneLine) Fail("false on a cloud on one line");
    if (outline.Count() != 0) Fail("outline kept on false");
    return 0;
  }
  if (ok != traceable) Fail("wrong result");
  if (!ok) {
    if (outline.Count() != 1 || outline.Get(1) != -7) Fail("outline touched on false");
    return 0;
  }
  const int32_t m = outline.Count();
  if (m < 1 || m > 5 + 2 * n) Fail("outline length");
  if (outline.Get(1) != leastX || outline.Get(m) != leastX) Fail("not closed at least x");
  std::vector<TPointXY> v;
  for (int32_t k = 1; k <= m; ++k) {
    const int32_t e = outline.Get(k);
    if (e < 1 || e > n) Fail("entry out of range");
    const TPointXY& q = pts[static_cast<size_t>(e - 1)];
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) Fail("non-finite vertex");
    if (!v.empty() && v.back().X == q.X && v.back().Y == q.Y) Fail("repeated place");
    v.push_back(q);
  }
  if (candidates.Capacity() != 0 || secondIds.Capacity() != 0) Fail("work lists kept");
  if (!built || m == 1) return 0;

  // A cloud with area: a simple ring through distinct points. The checker
  // takes the finite points only; their numbers change, so map the entries.
  std::vector<TPointXY> finite;
  std::vector<int32_t> renumber(static_cast<size_t>(n) + 1, 0);
  for (int32_t i = 1; i <= n; ++i) {
    const TPointXY& q = pts[static_cast<size_t>(i - 1)];
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) continue;
    finite.push_back(q);
    renumber[static_cast<size_t>(i)] = static_cast<int32_t>(finite.size());
  }
  const bool oneLine =
      varnel::AllOnOneLine(finite.size(), [&finite](size_t i) { return finite[i]; });
  if (!oneLine) {
    std::vector<int32_t> ring;
    for (int32_t k = 1; k <= m; ++k) ring.push_back(renumber[static_cast<size_t>(outline.Get(k))]);
    std::set<int32_t> seen(ring.begin(), ring.end() - 1);
    if (seen.size() != ring.size() - 1) Fail("a point repeats in the ring");
    const std::string why = varnel::outline_test::CheckOutline(finite, ring);
    if (why.find("meet") != std::string::npos || why.find("fold back") != std::string::npos) {
      std::fprintf(stderr, "outline_fuzz: %s\n", why.c_str());
      Fail("ring not simple");
    }
  }
  if (!integral) return 0;

  // Integer coordinates below 16: every orientation below is exact.
  std::set<std::pair<double, double>> onOutline;
  for (const TPointXY& q : v) onOutline.emplace(q.X, q.Y);
  for (const TPointXY& h : varnel::outline_test::ConvexHull(pts)) {
    if (!onOutline.count({h.X, h.Y})) Fail("hull vertex missing");
  }
  for (const TPointXY& q : pts) {
    bool inside = false;
    bool on = false;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      const TPointXY& a = v[i];
      const TPointXY& b = v[i + 1];
      const long double o = Orient(a, b, q);
      if (o == 0 && InBox(a, b, q)) {
        on = true;
        break;
      }
      if ((a.Y > q.Y) != (b.Y > q.Y) && ((b.Y > a.Y) ? o : -o) > 0) inside = !inside;
    }
    if (!on && !inside) Fail("point outside");
  }
  return 0;
}
