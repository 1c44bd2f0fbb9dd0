#pragma once
// An independent, slow, exact reference for the crossing engine: every pair
// of segments compared in rational arithmetic (GMP), with the crossing rule
// the engine promises (see base/crossing.hpp), and checks of an engine's
// results against it.

#include <gmpxx.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/containers.hpp"

namespace varnel::oracle {

struct TPolygonInput {
  int32_t Attr = 0;
  int32_t Id = 0;  // distinct, non-zero
  std::vector<std::vector<TPointXY>> Rings;
};

using TExactPoint = std::pair<mpq_class, mpq_class>;

struct TSegment {
  TPointXY A, B;
  int32_t Polygon = 0;               // 0-based
  int32_t Ring = 0;                  // 0-based within the polygon
  int32_t Index = 0;                 // 0-based within the ring
  int64_t VertexA = 0, VertexB = 0;  // global vertex numbers
  bool AEnd = false, BEnd = false;   // end of an open chain
};

// The segments of a polygon set, with repeated vertices in a row taken as
// one and a ring whose last vertex repeats its first closed.
inline std::vector<TSegment> Segments(const std::vector<TPolygonInput>& Set) {
  std::vector<TSegment> out;
  int64_t vertex = 0;
  for (size_t p = 0; p < Set.size(); ++p) {
    for (size_t r = 0; r < Set[p].Rings.size(); ++r) {
      std::vector<TPointXY> kept;
      for (const TPointXY& q : Set[p].Rings[r]) {
        if (!kept.empty() && kept.back().X == q.X && kept.back().Y == q.Y) continue;
        kept.push_back(q);
      }
      bool closed = false;
      if (kept.size() >= 3 && kept.back().X == kept.front().X && kept.back().Y == kept.front().Y) {
        kept.pop_back();
        closed = true;
      }
      if (kept.size() < 2) continue;
      const int64_t first = vertex;
      vertex += static_cast<int64_t>(kept.size());
      const size_t n = closed ? kept.size() : kept.size() - 1;
      for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % kept.size();
        TSegment s;
        s.A = kept[i];
        s.B = kept[j];
        s.Polygon = static_cast<int32_t>(p);
        s.Ring = static_cast<int32_t>(r);
        s.Index = static_cast<int32_t>(i);
        s.VertexA = first + static_cast<int64_t>(i);
        s.VertexB = first + static_cast<int64_t>(j);
        s.AEnd = !closed && i == 0;
        s.BEnd = !closed && j + 1 == kept.size();
        out.push_back(s);
      }
    }
  }
  return out;
}

struct TResult {
  std::set<TExactPoint> Crossings;
  // Per segment (index into Segments), the crossings strictly inside it.
  std::map<size_t, std::set<TExactPoint>> Inside;
};

inline int Sign(const mpq_class& v) { return sgn(v); }

inline mpq_class Orient(const TExactPoint& a, const TExactPoint& b, const TExactPoint& c) {
  return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
}

inline TExactPoint Exact(const TPointXY& p) { return {mpq_class(p.X), mpq_class(p.Y)}; }

// Mode as the engine's: <= 0 all, 1 within one polygon, >= 2 between polygons.
inline TResult Crossings(const std::vector<TPolygonInput>& Set, int32_t Mode = 0) {
  const std::vector<TSegment> segs = Segments(Set);
  TResult result;
  std::vector<std::pair<TExactPoint, TExactPoint>> ends;
  for (const TSegment& s : segs) ends.emplace_back(Exact(s.A), Exact(s.B));
  auto record = [&](const TExactPoint& P, size_t i, size_t j) {
    result.Crossings.insert(P);
    for (const size_t k : {i, j}) {
      if (P != ends[k].first && P != ends[k].second) result.Inside[k].insert(P);
    }
  };
  for (size_t i = 0; i < segs.size(); ++i) {
    const TSegment& s = segs[i];
    for (size_t j = i + 1; j < segs.size(); ++j) {
      const TSegment& t = segs[j];
      if (Mode == 1 && s.Polygon != t.Polygon) continue;
      if (Mode >= 2 && s.Polygon == t.Polygon) continue;
      if (std::max(s.A.X, s.B.X) < std::min(t.A.X, t.B.X) ||
          std::max(t.A.X, t.B.X) < std::min(s.A.X, s.B.X) ||
          std::max(s.A.Y, s.B.Y) < std::min(t.A.Y, t.B.Y) ||
          std::max(t.A.Y, t.B.Y) < std::min(s.A.Y, s.B.Y)) {
        continue;
      }
      const TExactPoint &p1 = ends[i].first, &p2 = ends[i].second;
      const TExactPoint &q1 = ends[j].first, &q2 = ends[j].second;
      const int o1 = Sign(Orient(p1, p2, q1)), o2 = Sign(Orient(p1, p2, q2));
      const int o3 = Sign(Orient(q1, q2, p1)), o4 = Sign(Orient(q1, q2, p2));
      if (o1 * o2 > 0 || o3 * o4 > 0) continue;
      // Shared vertices of neighbours (consecutive segments of one ring).
      std::vector<TExactPoint> shared;
      if (s.VertexB == t.VertexA) shared.push_back(p2);
      if (t.VertexB == s.VertexA) shared.push_back(p1);
      auto isShared = [&](const TExactPoint& P) {
        return std::find(shared.begin(), shared.end(), P) != shared.end();
      };
      if (o1 == 0 && o2 == 0) {
        // Collinear: overlap along the line, ordered lexicographically.
        TExactPoint slo = std::min(p1, p2), shi = std::max(p1, p2);
        TExactPoint tlo = std::min(q1, q2), thi = std::max(q1, q2);
        const TExactPoint lo = std::max(slo, tlo), hi = std::min(shi, thi);
        if (hi < lo) continue;
        if (lo != hi) {
          if (!isShared(lo)) record(lo, i, j);
          if (!isShared(hi)) record(hi, i, j);
          continue;
        }
        const TExactPoint P = lo;
        if (isShared(P)) continue;
        const bool sEnd = (P == p1 && s.AEnd) || (P == p2 && s.BEnd);
        const bool tEnd = (P == q1 && t.AEnd) || (P == q2 && t.BEnd);
        if (!(sEnd && tEnd)) record(P, i, j);
        continue;
      }
      // A single point: the lines' intersection.
      const mpq_class d1 = Orient(q1, q2, p1), d2 = Orient(q1, q2, p2);
      const mpq_class tpar = d1 / (d1 - d2);
      const TExactPoint P{p1.first + tpar * (p2.first - p1.first),
                          p1.second + tpar * (p2.second - p1.second)};
      if (isShared(P)) continue;
      const bool sEnd = (P == p1 && s.AEnd) || (P == p2 && s.BEnd);
      const bool tEnd = (P == q1 && t.AEnd) || (P == q2 && t.BEnd);
      if (sEnd && tEnd) continue;
      record(P, i, j);
    }
  }
  return result;
}

// Nearest double to an exact value, halves to the even one.
inline double Nearest(const mpq_class& v) {
  const double d = v.get_d();  // truncated toward zero
  double best = d;
  mpq_class bestErr = abs(mpq_class(d) - v);
  for (const double c : {std::nextafter(d, INFINITY), std::nextafter(d, -INFINITY)}) {
    const mpq_class err = abs(mpq_class(c) - v);
    const bool even = (std::bit_cast<uint64_t>(c) & 1) == 0;
    if (err < bestErr || (err == bestErr && even)) {
      best = c;
      bestErr = err;
    }
  }
  return best + 0.0;
}

inline std::string Text(const TExactPoint& P) {
  std::ostringstream s;
  s.precision(17);
  s << "(" << P.first.get_d() << ", " << P.second.get_d() << ")";
  return s.str();
}

using TRounded = std::pair<double, double>;

// Equal doubles, NaN included (a vertex of a ring too short to search may be
// anything and is kept as it is).
inline bool SameBits(const TPointXY& A, const TPointXY& B) {
  return std::bit_cast<uint64_t>(A.X) == std::bit_cast<uint64_t>(B.X) &&
         std::bit_cast<uint64_t>(A.Y) == std::bit_cast<uint64_t>(B.Y);
}

inline TRounded Rounded(const TExactPoint& P) { return {Nearest(P.first), Nearest(P.second)}; }

// Compares an engine's crossing list with the exact crossings: the engine's
// points must be exactly the exact crossings rounded to the nearest doubles,
// each once. Returns the differences found, empty when they agree.
inline std::string CompareCrossings(const TResult& Exact, const TDoubleDoubleCont& Points) {
  std::ostringstream problems;
  problems.precision(17);
  std::set<TRounded> expected;
  for (const TExactPoint& e : Exact.Crossings) expected.insert(Rounded(e));
  std::set<TRounded> engine;
  for (int32_t i = 1; i <= Points.Count(); ++i) {
    TPointXY p;
    Points.Get(i, p);
    if (!engine.insert({p.X, p.Y}).second) {
      problems << "crossing (" << p.X << ", " << p.Y << ") reported twice\n";
    }
    if (expected.count({p.X, p.Y}) == 0) {
      problems << "extra crossing (" << p.X << ", " << p.Y << ")\n";
    }
  }
  for (const TRounded& e : expected) {
    if (engine.count(e) == 0)
      problems << "missed crossing (" << e.first << ", " << e.second << ")\n";
  }
  return problems.str();
}

// After insertion: Before and After are the same polygons before and after
// InsertCrossings. Checks that each ring of After is its ring of Before with
// points inserted between original vertices, each inserted point inside its
// original segment's box and strictly in order along it, the crossings
// strictly inside each original segment among them once (rounded to the
// nearest doubles; one that rounds onto the segment's end is that end), and
// that After is noded (no exact crossing strictly inside any segment).
inline std::string CheckInsertion(const std::vector<TPolygonInput>& Before,
                                  const std::vector<TPolygonInput>& After, const TResult& Found,
                                  int32_t Mode) {
  std::ostringstream problems;
  if (Before.size() != After.size()) return "polygon count changed\n";
  const std::vector<TSegment> segs = Segments(Before);
  // Crossings strictly inside each original (deduplicated) segment, by
  // (polygon, ring, original vertex index of its start in the ring).
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::set<TExactPoint>> inside;
  for (const auto& [k, pts] : Found.Inside) {
    inside[{segs[k].Polygon, segs[k].Ring, segs[k].Index}] = pts;
  }
  for (size_t p = 0; p < Before.size(); ++p) {
    if (Before[p].Rings.size() != After[p].Rings.size()) {
      problems << "polygon " << p + 1 << ": ring count changed\n";
      continue;
    }
    for (size_t r = 0; r < Before[p].Rings.size(); ++r) {
      const auto& orig = Before[p].Rings[r];
      const auto& now = After[p].Rings[r];
      // Walk the original ring; its distinct vertices in a row are the
      // segment starts. Points inserted after orig[i] belong to the segment
      // from the last distinct vertex before orig[i + 1].
      size_t at = 0;
      int32_t segIndex = -1;
      TPointXY segStart{};
      bool started = false;
      std::vector<TPointXY> between;
      auto closeSegment = [&](const TPointXY& end) {
        if (!started || segIndex < 0) {
          between.clear();
          return;
        }
        // Inserted points: in the box, strictly ordered along start -> end.
        mpq_class last = -1;
        const mpq_class dx = mpq_class(end.X) - segStart.X, dy = mpq_class(end.Y) - segStart.Y;
        for (const TPointXY& q : between) {
          if (q.X < std::min(segStart.X, end.X) || q.X > std::max(segStart.X, end.X) ||
              q.Y < std::min(segStart.Y, end.Y) || q.Y > std::max(segStart.Y, end.Y)) {
            problems << "polygon " << p + 1 << " ring " << r + 1 << ": inserted point "
                     << Text(Exact(q)) << " outside its segment's box\n";
          }
          const mpq_class along =
              (mpq_class(q.X) - segStart.X) * dx + (mpq_class(q.Y) - segStart.Y) * dy;
          if (along <= last) {
            problems << "polygon " << p + 1 << " ring " << r + 1 << ": inserted point "
                     << Text(Exact(q)) << " out of order along its segment\n";
          }
          last = along;
        }
        const auto it = inside.find({static_cast<int32_t>(p), static_cast<int32_t>(r), segIndex});
        if (it != inside.end()) {
          for (const TExactPoint& e : it->second) {
            const TRounded want = Rounded(e);
            // A crossing that rounds onto the segment's own end is that vertex.
            if ((want.first == segStart.X && want.second == segStart.Y) ||
                (want.first == end.X && want.second == end.Y)) {
              continue;
            }
            int found = 0;
            for (const TPointXY& q : between) found += q.X == want.first && q.Y == want.second;
            if (found != 1) {
              problems << "polygon " << p + 1 << " ring " << r + 1 << " segment " << segIndex + 1
                       << ": crossing " << Text(e) << " inserted " << found << " times\n";
            }
          }
        }
        between.clear();
      };
      int32_t distinct = -1;
      for (size_t i = 0; i < orig.size(); ++i) {
        // Find orig[i] at or after 'at' in the new ring; what is skipped was inserted.
        while (at < now.size() && !SameBits(now[at], orig[i])) {
          between.push_back(now[at]);
          ++at;
        }
        if (at == now.size()) {
          problems << "polygon " << p + 1 << " ring " << r + 1 << ": original vertex " << i + 1
                   << " lost or out of order\n";
          break;
        }
        const bool repeat = i > 0 && SameBits(orig[i], orig[i - 1]);
        if (!repeat) {
          closeSegment(orig[i]);
          ++distinct;
          segIndex = distinct;
          segStart = orig[i];
          started = true;
        } else if (!between.empty()) {
          problems << "polygon " << p + 1 << " ring " << r + 1
                   << ": a point inserted between repeated vertices\n";
          between.clear();
        }
        ++at;
      }
      if (at != now.size()) {
        problems << "polygon " << p + 1 << " ring " << r + 1 << ": points after the last vertex\n";
      }
    }
  }
  const TResult again = Crossings(After, Mode);
  for (const auto& [k, pts] : again.Inside) {
    if (pts.empty()) continue;
    problems << "not noded: a crossing " << Text(*pts.begin()) << " lies inside a segment\n";
    break;
  }
  return problems.str();
}

}  // namespace varnel::oracle
