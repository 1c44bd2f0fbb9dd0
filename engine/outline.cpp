#include "engine/outline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "base/checked.hpp"
#include "base/geometry.hpp"
#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"

namespace varnel {

namespace {

bool IsFinite(const TPointXY& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

bool SamePlace(const TPointXY& A, const TPointXY& B) { return A.X == B.X && A.Y == B.Y; }

// The two arms B -> A and B -> C of the angle at B. Each may be scaled by a
// power of two, which changes neither the angle nor the rounding of
// anything computed from it; that is done only where a product could leave
// the normal range. False when an arm is too long for a double.
struct TArms {
  double Ux, Uy, Vx, Vy;
};

bool ArmsAt(const TPointXY& A, const TPointXY& B, const TPointXY& C, TArms& Arms) {
  Arms = {A.X - B.X, A.Y - B.Y, C.X - B.X, C.Y - B.Y};
  if (!std::isfinite(Arms.Ux) || !std::isfinite(Arms.Uy) || !std::isfinite(Arms.Vx) ||
      !std::isfinite(Arms.Vy)) {
    return false;
  }
  constexpr double kSafeLow = 0x1p-400, kSafeHigh = 0x1p400;
  const double mu = std::max(std::fabs(Arms.Ux), std::fabs(Arms.Uy));
  const double mv = std::max(std::fabs(Arms.Vx), std::fabs(Arms.Vy));
  if (!(mu >= kSafeLow && mu <= kSafeHigh && mv >= kSafeLow && mv <= kSafeHigh)) {
    const int eu = mu == 0 ? 0 : std::ilogb(mu);
    const int ev = mv == 0 ? 0 : std::ilogb(mv);
    Arms.Ux = std::scalbn(Arms.Ux, -eu);
    Arms.Uy = std::scalbn(Arms.Uy, -eu);
    Arms.Vx = std::scalbn(Arms.Vx, -ev);
    Arms.Vy = std::scalbn(Arms.Vy, -ev);
  }
  return true;
}

// The angle at B between B -> A and B -> C is at most 90 degrees, by the sign
// of the dot product (the law of cosines loses it beside a tiny side).
bool AtMostRightAngle(const TPointXY& A, const TPointXY& B, const TPointXY& C) {
  TArms arms;
  return ArmsAt(A, B, C, arms) && arms.Ux * arms.Vx + arms.Uy * arms.Vy >= 0;
}

// The foot of C's perpendicular on the line P N falls on the edge P N: both
// of the triangle's angles at P and at N are at most 90 degrees.
bool FootOnEdge(const TPointXY& C, const TPointXY& P, const TPointXY& N) {
  return AtMostRightAngle(C, P, N) && AtMostRightAngle(C, N, P);
}

// A point already on the outline is not taken again: from a gap's outer side
// that would make the ring cross itself, from the gap's line touch itself.
// Only where all points lie on one line is the line walked out and back,
// through every point twice.
struct TReuseGuard {
  std::vector<uint8_t> OnChain;  // by point number
  bool OneLine = false;
  [[nodiscard]] bool Refuses(int32_t C, int Side) const {
    return ItemAt(OnChain, C) != 0 && (Side > 0 || !OneLine);
  }
};

// The choice for one gap P -> N; BestSide is SideOf the best point (1 outer,
// 0 on the edge's line), -1 while there is none.
struct TGapChoice {
  int32_t Best = 0;
  int BestSide = -1;
};

// Which side of the directed edge P -> N the point C lies on, exactly: +1
// outer (left), 0 on its line, -1 inner.
// D = A - B was not rounded (its rounding error, by Knuth's two-difference,
// is 0; an overflow gives no 0).
bool ExactDifference(double A, double B, double D) {
  const double bv = A - D;
  const double av = D + bv;
  return (A - av) + (bv - B) == 0;
}

// P = A * B was not rounded; far above the underflow, where the product's
// rounding error would itself round away.
bool ExactProduct(double A, double B, double P) {
  return A == 0 || B == 0 || (std::fabs(P) >= 0x1p-960 && std::fma(A, B, -P) == 0);
}

// SideOf where its filter could not tell: where nothing in its products was
// rounded (points on a grid of moderate size, as collinear input usually
// is), their comparison is the exact answer; else the exact predicate's.
// Apart, so that the filter stays small enough to inline.
int SideOfUnfiltered(const TPointXY& C, const TPointXY& P, const TPointXY& N) {
  const double ax = N.X - P.X, ay = N.Y - P.Y, bx = C.X - P.X, by = C.Y - P.Y;
  const double left = ax * by, right = ay * bx;
  if (ExactDifference(N.X, P.X, ax) && ExactDifference(N.Y, P.Y, ay) &&
      ExactDifference(C.X, P.X, bx) && ExactDifference(C.Y, P.Y, by) &&
      ExactProduct(ax, by, left) && ExactProduct(ay, bx, right))
    return (left > right) - (left < right);
  return Orient2dSign(P.X, P.Y, N.X, N.Y, C.X, C.Y);
}

[[gnu::always_inline]] inline int SideOf(const TPointXY& C, const TPointXY& P, const TPointXY& N) {
  // The inline filter decides nearly every candidate; a call per candidate
  // would keep the scan from overlapping its loads of the points.
  const int sign =
      predicates_detail::OrientEstimateSign((N.X - P.X) * (C.Y - P.Y), (N.Y - P.Y) * (C.X - P.X));
  return sign != 0 ? sign : SideOfUnfiltered(C, P, N);
}

// A point on the gap's own line that may fill it; Order is its place in the
// index's query order.
struct TLineStop {
  size_t Order;
  int32_t Point;
  TPointXY Place;
};

// The boundary of the convex hull of the finite points, clockwise, through
// every place on it (those inside a straight side too), each place once by
// its least point number. It lets a gap whose first end lies on the
// boundary be answered from its successor there: every point lies on or
// right of each directed side.
class THullRing {
  // Most points lie strictly inside the quadrilateral of the four extremes
  // or one of the triangles that the extreme along a diagonal adds to a side
  // of it: polygons of the points' own places, so nothing inside one lies on
  // the hull's boundary, and the sort is spared them.
  class TInnerTest {
   public:
    TInnerTest(const TPointXY* Pts, int32_t N, const std::array<int32_t, 4>& Extremes) {
      for (size_t k = 0; k < 4; ++k) FQuad[k] = Pts[Extremes[k] - 1];
      for (size_t k = 0; k < 4; ++k) {
        FTo[k] = FQuad[(k + 1) % 4];
        FFlat = FFlat || SamePlace(FQuad[k], FTo[k]);
      }
      // The extremes along the box's diagonals, in units of its width and
      // height (so a thin box has corners too), between those sides in
      // turn; any point serves, so rounding only makes a worse one.
      FX0 = FQuad[0].X;
      FY0 = FQuad[3].Y;
      const double w = FQuad[2].X - FX0, h = FQuad[1].Y - FY0;
      FInvW = w > 0 && std::isfinite(1 / w) ? 1 / w : 1;
      FInvH = h > 0 && std::isfinite(1 / h) ? 1 / h : 1;
      std::array<double, 4> best{};
      for (size_t k = 0; k < 4; ++k) {
        FCut[k] = FQuad[k];
        best[k] = Along(k, FQuad[k]);
      }
      for (int32_t i = 0; i < N; ++i) {
        if (!IsFinite(Pts[i])) continue;
        for (size_t k = 0; k < 4; ++k) {
          const double a = Along(k, Pts[i]);
          if (a > best[k]) {
            best[k] = a;
            FCut[k] = Pts[i];
          }
        }
      }
    }
    [[nodiscard]] bool Inside(const TPointXY& C) const {
      if (FFlat) return false;
      int outside = -1;
      for (size_t k = 0; k < 4; ++k) {
        if (SideOf(C, FQuad[k], FTo[k]) < 0) continue;
        if (outside >= 0) return false;
        outside = static_cast<int>(k);
      }
      if (outside < 0) return true;
      const auto k = static_cast<size_t>(outside);
      const TPointXY& a = FQuad[k];
      const TPointXY& b = FTo[k];
      const TPointXY& d = FCut[k];
      const int s1 = SideOf(C, a, d), s2 = SideOf(C, d, b), s3 = SideOf(C, b, a);
      return s1 != 0 && s1 == s2 && s2 == s3;
    }

   private:
    [[nodiscard]] double Along(size_t k, const TPointXY& P) const {
      const double x = (P.X - FX0) * FInvW, y = (P.Y - FY0) * FInvH;
      switch (k) {
        case 0:
          return y - x;
        case 1:
          return x + y;
        case 2:
          return x - y;
        default:
          return -x - y;
      }
    }
    double FX0 = 0, FY0 = 0, FInvW = 1, FInvH = 1;
    std::array<TPointXY, 4> FQuad;
    std::array<TPointXY, 4> FCut;
    std::array<TPointXY, 4> FTo;  // the end of each side of the quadrilateral
    bool FFlat = false;           // two corners meet: no inside
  };

 public:
  // False (nothing kept) when the finite points occupy fewer than three
  // places; the caller keeps it to clouds that do not lie on one line.
  // Extremes: the points of least x, greatest y, greatest x and least y.
  bool Build(const TDoubleDoubleCont& Points, const TSpatInd& Index,
             const std::array<int32_t, 4>& Extremes) {
    FRing.clear();
    const TPointXY* pts = Points.Items();
    const int32_t n = Points.Count();
    // The candidates carry their places: sorting numbers by the places they
    // point to would read the point list at random in every comparison.
    struct TPlace {
      TPointXY At;
      int32_t Point;
    };
    std::vector<TPlace> order;
    TInnerTest inner(pts, n, Extremes);
    for (int32_t i = 1; i <= n; ++i)
      if (IsFinite(pts[i - 1]) && !inner.Inside(pts[i - 1])) order.push_back({pts[i - 1], i});
    std::sort(order.begin(), order.end(), [](const TPlace& a, const TPlace& b) {
      return a.At.X < b.At.X ||
             (a.At.X == b.At.X && (a.At.Y < b.At.Y || (a.At.Y == b.At.Y && a.Point < b.Point)));
    });
    size_t places = 0;
    FShared.assign(static_cast<size_t>(n) + 1, 0);
    for (const TPlace& c : order) {
      if (places == 0 || !SamePlace(order[places - 1].At, c.At)) {
        order[places++] = c;
      } else {
        FShared[static_cast<size_t>(order[places - 1].Point)] = 1;
      }
    }
    order.resize(places);
    if (places < 3) return false;
    auto turn = [](const TPlace& a, const TPlace& b, const TPlace& c) {
      return SideOf(c.At, a.At, b.At);
    };
    // Both chains counter-clockwise, keeping the places on a straight side:
    // only a right turn is taken back.
    std::vector<TPlace> ccw;
    ccw.reserve(2 * places);
    for (const TPlace& c : order) {
      while (ccw.size() >= 2 && turn(ccw[ccw.size() - 2], ccw.back(), c) < 0) ccw.pop_back();
      ccw.push_back(c);
    }
    const size_t lower = ccw.size();
    for (size_t k = places - 1; k-- > 0;) {
      const TPlace& c = order[k];
      while (ccw.size() > lower && turn(ccw[ccw.size() - 2], ccw.back(), c) < 0) ccw.pop_back();
      ccw.push_back(c);
    }
    ccw.pop_back();  // the first place again
    if (ccw.size() < 3) return false;
    const size_t m = ccw.size();
    FRing.resize(m);
    FAt.assign(static_cast<size_t>(n) + 1, -1);
    FCells.resize(m);
    for (size_t k = 0; k < m; ++k) {
      const TPlace& c = ccw[m - 1 - k];
      FRing[k] = c.Point;
      FAt[static_cast<size_t>(FRing[k])] = static_cast<int32_t>(k);
      int32_t cell = 0;
      static_cast<void>(Index.CellOf(c.At.X, c.At.Y, FCells[k].Col, FCells[k].Row, cell));
    }
    return true;
  }

  [[nodiscard]] bool Empty() const { return FRing.empty(); }
  // The closed chain Outline runs once round the ring, from any entry: then
  // it is a simple ring, a convex one.
  [[nodiscard]] bool Traces(const TIntCont& Outline) const {
    const size_t m = FRing.size();
    if (m < 3 || static_cast<size_t>(Outline.Count()) != m + 1) return false;
    const int32_t* ids = Outline.Items();
    const int32_t first = At(ids[0]);
    if (first < 0) return false;
    for (size_t k = 0; k <= m; ++k)
      if (ids[k] != FRing[(static_cast<size_t>(first) + k) % m]) return false;
    return true;
  }
  // Entry of point C, -1 when C is not a boundary entry.
  [[nodiscard]] int32_t At(int32_t C) const {
    return C >= 1 && static_cast<size_t>(C) < FAt.size() ? FAt[static_cast<size_t>(C)] : -1;
  }
  [[nodiscard]] int32_t Next(int32_t K) const {
    return static_cast<size_t>(K) + 1 == FRing.size() ? 0 : K + 1;
  }
  [[nodiscard]] int32_t Point(int32_t K) const { return FRing[static_cast<size_t>(K)]; }
  // Entry K's place is held by more than one point.
  [[nodiscard]] bool Shared(int32_t K) const { return FShared[static_cast<size_t>(Point(K))] != 0; }
  // Entry L's cell is entry K's or one of its eight neighbours: inside the
  // cell box of every gap from K's point.
  [[nodiscard]] bool NextCell(int32_t K, int32_t L) const {
    const TCell& a = FCells[static_cast<size_t>(K)];
    const TCell& b = FCells[static_cast<size_t>(L)];
    return a.Col != 0 && b.Col != 0 && std::abs(a.Col - b.Col) <= 1 && std::abs(a.Row - b.Row) <= 1;
  }
  // N follows P on the boundary.
  [[nodiscard]] bool Follows(int32_t P, int32_t N) const {
    const int32_t k = At(P);
    return k >= 0 && Point(Next(k)) == N;
  }

 private:
  std::vector<int32_t> FRing;
  std::vector<int32_t> FAt;
  std::vector<uint8_t> FShared;  // by point number
  struct TCell {
    int32_t Col = 0, Row = 0;
  };
  std::vector<TCell> FCells;  // by entry
};

// The point that fills the gap P -> N: among the indexed points in the cell
// box of the edge on its outer (left) side or on it, whose foot of
// perpendicular falls on the edge, the one with the widest angle at P; equal
// angles go to the nearer point, then to the first in query order (row by
// row, each row by column, each cell in addition order). Best 0 when none
// qualifies. The points on the edge's line that qualify are kept in OnLine.
//
// The choice does not depend on the order the candidates are read in, so
// the rows are read outwards from P's row, where the widest angles usually
// lie, and each row is narrowed to the columns that may hold a point that
// could still win: on the outer side, over the edge (the foot test), and
// on or left of the ray from P through the best point so far. The rows left out hold no candidate
// that could have won, so the cost follows the region near the outline, not the box.
class TGapScan {
 public:
  TGapChoice Run(const TDoubleDoubleCont& Points, TSpatInd& Index, int32_t P, int32_t N,
                 const TReuseGuard& Guard, bool NarrowRows, const THullRing* Hull,
                 TIntCont& Candidates, TIntCont& SecondIds) {
    FPts = Points.Items();
    FCount = Points.Count();
    FGuard = &Guard;
    FP = P;
    FN = N;
    FPp = FPts[P - 1];
    FNn = FPts[N - 1];
    Restart();
    // A side of the hull's boundary: nothing lies outside it, nor inside it
    // but points at P's or N's place, so the gap closes.
    if (NarrowRows && Hull != nullptr && Hull->Follows(P, N)) return FChoice;
    if (NarrowRows && Hull != nullptr && RunAlongHullNearby(*Hull)) return FChoice;
    const double ux = FNn.X - FPp.X, uy = FNn.Y - FPp.Y;
    FEdgeFinite = std::isfinite(ux) && std::isfinite(uy);
    TSpatInd::TCellBox box;
    if (!Index.QueryBox(FPp.X, FPp.Y, FNn.X, FNn.Y, 1, box)) {
      // Stale ids of an earlier gap must not fill this one.
      Candidates.Reset();
      SecondIds.Reset();
      return FChoice;
    }
    if (NarrowRows && Hull != nullptr && RunAlongHull(Index, *Hull, box)) return FChoice;
    if (!NarrowRows || !std::isfinite(ux) || !std::isfinite(uy) ||
        !Index.CanNarrowRows(FPp.X, FPp.Y, FNn.X, FNn.Y)) {
      // Every cell of the box, in query order.
      static_cast<void>(
          Index.QueryRingLeftOf(FPp.X, FPp.Y, FNn.X, FNn.Y, 1, Candidates, SecondIds));
      Reads += Candidates.Count();
      const int32_t* ids = Candidates.Items();
      for (int32_t j = 0; j < Candidates.Count(); ++j) Consider(ids[j], static_cast<size_t>(j));
      return FChoice;
    }
    const int32_t* ids = Index.SlotIds();
    int32_t col = 0, row = 0, cell = 0;
    static_cast<void>(Index.CellOf(FPp.X, FPp.Y, col, row, cell));
    const int32_t first = std::clamp(row, box.RowLo, box.RowHi);
    int32_t rayBest = 0;  // the best point the ray below runs through
    double rayX = 0, rayY = 0;
    // The columns of rows RowLo..RowHi that may hold a point that could
    // still win.
    auto narrow = [&](int32_t RowLo, int32_t RowHi, int32_t& from, int32_t& to) {
      from = box.ColLo;
      to = box.ColHi;
      static_cast<void>(Index.NarrowRowsLeftOf(FPp.X, FPp.Y, ux, uy, RowLo, RowHi, from, to));
      static_cast<void>(
          Index.NarrowRowsLeftOf(FPp.X, FPp.Y, uy, -ux, RowLo, RowHi, from, to));  // past P
      static_cast<void>(
          Index.NarrowRowsLeftOf(FNn.X, FNn.Y, -uy, ux, RowLo, RowHi, from, to));  // before N
      if (FChoice.BestSide > 0) {
        if (rayBest != FChoice.Best) {
          rayBest = FChoice.Best;
          rayX = FBestPlace.X - FPp.X;
          rayY = FBestPlace.Y - FPp.Y;
          if (!std::isfinite(rayX) || !std::isfinite(rayY)) rayX = rayY = 0;
        }
        if (rayX != 0 || rayY != 0)
          static_cast<void>(
              Index.NarrowRowsLeftOf(FPp.X, FPp.Y, rayX, rayY, RowLo, RowHi, from, to));
      }
    };
    // Bands outwards from P's, each passed over when nothing lies in the
    // columns narrowed for all its rows at once; the rows of a band that
    // holds something outwards from P's row.
    const int32_t k = Index.RowBand();
    const int32_t bandLo = (box.RowLo - 1) / k, bandHi = (box.RowHi - 1) / k;
    const int32_t firstBand = (first - 1) / k;
    int32_t upBand = firstBand, downBand = firstBand - 1;
    while (upBand <= bandHi || downBand >= bandLo) {
      const bool bandUp =
          upBand <= bandHi && (downBand < bandLo || upBand - firstBand <= firstBand - downBand);
      const int32_t b = bandUp ? upBand++ : downBand--;
      const int32_t rowLo = std::max(b * k + 1, box.RowLo);
      const int32_t rowHi = std::min((b + 1) * k, box.RowHi);
      int32_t from = 0, to = 0;
      narrow(rowLo, rowHi, from, to);
      Reads += kStepCost;
      if (from > to || !Index.BandHolds(b, from, to)) continue;
      // The columns of the band's blocks that hold points and do not lie
      // wholly right of one of the lines.
      int32_t liveLo = to + 1, liveHi = from - 1;
      const int32_t* block = nullptr;
      const int32_t* blockEnd = nullptr;
      Index.BandBlocks(b, block, blockEnd);
      Reads += kStepCost * (blockEnd - block);
      for (; block != blockEnd; ++block) {
        const int32_t cLo = std::max(*block * k + 1, from);
        const int32_t cHi = std::min((*block + 1) * k, to);
        if (cLo > cHi) continue;
        auto rightOf = [&](double x, double y, double dx, double dy) {
          return Index.CellsRightOf(x, y, dx, dy, rowLo, rowHi, cLo, cHi);
        };
        if (rightOf(FPp.X, FPp.Y, ux, uy) || rightOf(FPp.X, FPp.Y, uy, -ux) ||
            rightOf(FNn.X, FNn.Y, -uy, ux) ||
            ((rayX != 0 || rayY != 0) && rightOf(FPp.X, FPp.Y, rayX, rayY)))
          continue;
        liveLo = std::min(liveLo, cLo);
        liveHi = std::max(liveHi, cHi);
      }
      if (liveLo > liveHi) continue;
      const int32_t centre = std::clamp(first, rowLo, rowHi);
      int32_t up = centre, down = centre - 1;
      while (up <= rowHi || down >= rowLo) {
        const bool goUp = up <= rowHi && (down < rowLo || up - centre <= centre - down);
        const int32_t r = goUp ? up++ : down--;
        narrow(r, r, from, to);
        Reads += kStepCost;
        from = std::max(from, liveLo);
        to = std::min(to, liveHi);
        if (from > to) continue;
        size_t lo = 0, hi = 0;
        Index.RowSlots(r, from, to, lo, hi);
        Reads += static_cast<int64_t>(hi - lo);
        for (size_t s = lo; s < hi; ++s) {
          if (s + kAhead < hi) Prefetch(ids[s + kAhead]);
          Consider(ids[s], s);
        }
      }
    }
    return FChoice;
  }

  std::vector<TLineStop> OnLine;
  // The work of the scans so far, over all gaps, in index entries read: a
  // row, band or block narrowed counts as kStepCost entries.
  int64_t Reads = 0;

 private:
  static constexpr int64_t kStepCost = 8;
  // Candidates whose point and chain mark are fetched before they are
  // weighed: on a long straight edge the exact side test of every point
  // would otherwise wait for each fetch in turn.
  static constexpr size_t kAhead = 8;

  // Clears the choice and what a reading of candidates left behind.
  void Restart() {
    FChoice = TGapChoice{};
    FBestDist = kEmptyMin;
    FBestOrder = 0;
    OnLine.clear();
  }

  // The gap's choice where P is on the hull's boundary: true with the
  // choice made, false (nothing chosen) where the gap must be scanned.
  //
  // Every point lies on or right of the boundary's directed sides, and no
  // point lies between P and its successor V on V's side, so no point opens
  // a wider angle at P than V, nor the same angle nearer to P. Where a point
  // at V's place qualifies it is the choice, and all of them lie in V's
  // cell: only that cell is read.
  bool RunAlongHull(const TSpatInd& Index, const THullRing& Hull, const TSpatInd::TCellBox& Box) {
    const int32_t kp = Hull.At(FP);
    if (kp < 0) return false;
    const int32_t kv = Hull.Next(kp);
    const int32_t v = Hull.Point(kv);
    const TPointXY vv = FPts[v - 1];
    int32_t col = 0, row = 0, cell = 0;
    if (!Index.CellOf(vv.X, vv.Y, col, row, cell) || col < Box.ColLo || col > Box.ColHi ||
        row < Box.RowLo || row > Box.RowHi)
      return false;
    if (!Hull.Shared(kv)) {
      // V alone at its place: it is the choice when it qualifies.
      Consider(v, 0);
      if (FChoice.Best == v) {
        OnLine.clear();
        return true;
      }
      Restart();
      return false;
    }
    size_t lo = 0, hi = 0;
    Index.RowSlots(row, col, col, lo, hi);
    Reads += static_cast<int64_t>(hi - lo);
    const int32_t* ids = Index.SlotIds();
    for (size_t s = lo; s < hi; ++s) Consider(ids[s], s);
    if (FChoice.Best != 0 && SamePlace(FBestPlace, vv)) {
      OnLine.clear();  // not every point on the edge was read: no stretch
      return true;
    }
    Restart();
    return false;
  }

  // RunAlongHull where V holds its place alone and lies in P's cell or
  // one next to it, so in the gap's cell box whatever N is: V alone is read.
  bool RunAlongHullNearby(const THullRing& Hull) {
    const int32_t kp = Hull.At(FP);
    if (kp < 0) return false;
    const int32_t kv = Hull.Next(kp);
    if (Hull.Shared(kv) || !Hull.NextCell(kp, kv)) return false;
    const int32_t v = Hull.Point(kv);
    Consider(v, 0);
    if (FChoice.Best == v) {
      OnLine.clear();
      return true;
    }
    Restart();
    return false;
  }

  void Prefetch(int32_t c) const {
#if defined(__GNUC__)
    if (c < 1 || c > FCount) return;
    __builtin_prefetch(FPts + (c - 1));
    __builtin_prefetch(FGuard->OnChain.data() + c);
#else
    static_cast<void>(c);
#endif
  }

  // Angles at P are compared exactly: C opens a wider angle than the best
  // so far B when it lies left of the ray P -> B, the same angle when on it.
  // Both lie on the outer side within a right angle of the edge, so the
  // side test orders them as their angles would.
  void Consider(int32_t c, size_t order) {
    if (c == FP || c == FN || c < 1 || c > FCount) return;
    const TPointXY cc = FPts[c - 1];
    if (!IsFinite(cc)) return;
    const int side = SideOf(cc, FPp, FNn);
    if (side < 0) return;
    if (FChoice.BestSide > side) return;  // on the line, beside a best outside it
    if (FGuard->Refuses(c, side)) return;
    if (SamePlace(cc, FPp) || SamePlace(cc, FNn)) return;
    // The angle's arms must be finite, as VertexAngle needs them.
    if (side != 0 && !(FEdgeFinite && std::isfinite(cc.X - FPp.X) && std::isfinite(cc.Y - FPp.Y)))
      return;
    bool footKnown = false;
    if (side == 0) {
      if (!FootOnEdge(cc, FPp, FNn)) return;
      footKnown = true;
      OnLine.push_back({order, c, cc});
    }
    int wider = 1;  // against the best so far: 1 wider, 0 the same angle
    if (FChoice.Best != 0 && side == FChoice.BestSide)
      wider = side == 0 ? 0 : SideOf(cc, FPp, FBestPlace);
    if (wider < 0) return;
    const double d = Distance(FPp, cc);
    if (wider == 0 && !(d < FBestDist || (d == FBestDist && order < FBestOrder))) return;
    if (!footKnown && !FootOnEdge(cc, FPp, FNn)) return;
    FChoice.Best = c;
    FChoice.BestSide = side;
    FBestPlace = cc;
    FBestDist = d;
    FBestOrder = order;
  }

  const TPointXY* FPts = nullptr;
  int32_t FCount = 0;
  const TReuseGuard* FGuard = nullptr;
  int32_t FP = 0, FN = 0;
  TPointXY FPp, FNn;
  TGapChoice FChoice;
  TPointXY FBestPlace;
  double FBestDist = kEmptyMin;
  size_t FBestOrder = 0;
  bool FEdgeFinite = false;  // N - P is finite
};

// A straight stretch found by one scan: the gap P -> N had no candidate on its
// outer side, and Stretch holds the points on the edge between P and N in
// their order from P (one per place, the first in query order). The trace
// would take them one by one, the nearest to the gap's first end each time,
// querying the index for every sub-gap; every sub-gap lies on the same line
// inside the scanned edge, so a point that qualifies for it on the outer
// side would have qualified for P -> N as well, and wherever the sub-gap's
// cell box lies within the scanned one the answer is known without a query.
// This keeps a long straight outline edge at the cost of one scan and a sort
// instead of one scan per point on it.
class TStraightStretch {
 public:
  // Takes the stretch of the gap P -> N whose scan chose Choice.Best with
  // angle 0 and saw no point outside the edge; false (nothing kept) when
  // there is none worth keeping. OneLine: every point lies on the edge's
  // line, so none outside the scanned edge can fill a sub-gap, and the cell
  // boxes need no comparing.
  bool Take(const TDoubleDoubleCont& Points, const TSpatInd& Index, int32_t P, int32_t N,
            const TGapChoice& Choice, TGapScan& Scan, bool OneLine) {
    FActive = false;
    FDone = false;
    FOneLine = OneLine;
    if (Choice.Best == 0 || Choice.BestSide != 0) return false;
    std::vector<TLineStop>& onLine = Scan.OnLine;  // sorted in place
    const TPointXY* pts = Points.Items();
    const TPointXY pp = pts[P - 1];
    const TPointXY nn = pts[N - 1];
    if (!Index.QueryBox(pp.X, pp.Y, nn.X, nn.Y, 1, FBox)) return false;
    // Position along the edge by its longer axis: exact for points on it.
    const bool alongX = std::fabs(nn.X - pp.X) >= std::fabs(nn.Y - pp.Y);
    const double sign = (alongX ? nn.X - pp.X : nn.Y - pp.Y) >= 0 ? 1.0 : -1.0;
    if (onLine.size() < 2) return false;
    auto position = [alongX, sign](const TLineStop& stop) {
      return sign * (alongX ? stop.Place.X : stop.Place.Y);
    };
    std::sort(onLine.begin(), onLine.end(), [&position](const TLineStop& a, const TLineStop& b) {
      const double pa = position(a), pb = position(b);
      return pa < pb || (pa == pb && a.Order < b.Order);
    });
    FStretch.clear();
    for (const TLineStop& stop : onLine) {
      if (!FStretch.empty() && SamePlace(FStretch.back().Place, stop.Place)) continue;
      FStretch.push_back({stop.Point, stop.Place});
    }
    // The scan's own choice comes first; where rounding of the distances
    // made it another point, the stretch is not used.
    if (FStretch.front().Point != Choice.Best) return false;
    FStart = {P, pp};
    FEnd = {N, nn};
    if (!FOneLine) {
      for (TAt& stop : FStretch) WithCell(Index, stop);
      WithCell(Index, FStart);
      WithCell(Index, FEnd);
    }
    FNext = 1;
    FActive = true;
    return true;
  }

  // The answer for the gap P -> N when it is a sub-gap of the stretch whose
  // cell box lies within the scanned one: true with Best the point to insert
  // (0: the gap closes). False when the gap must be scanned.
  bool Answer(const TSpatInd& Index, int32_t P, int32_t N, int32_t& Best) {
    if (!FActive) return Replay(P, N, Best);
    const TAt last = FStretch[FNext - 1];  // the latest stop handed out
    const TAt from = FNext >= 2 ? FStretch[FNext - 2] : FStart;
    int32_t answer = -1;
    TAt pp, nn;
    if (P == from.Point && N == last.Point) {
      answer = 0;  // between two neighbouring stops
      pp = from;
      nn = last;
    } else if (P == last.Point && N == FEnd.Point) {
      answer = FNext < FStretch.size() ? FStretch[FNext].Point : 0;
      pp = last;
      nn = FEnd;
    }
    if (answer < 0) return false;
    TSpatInd::TCellBox box;
    if (!FOneLine &&
        (!Index.BoxOfCells(pp.Col, pp.Row, nn.Col, nn.Row, 1, box) || !box.Within(FBox))) {
      FActive = false;
      return false;
    }
    Best = answer;
    if (answer > 0) {
      ++FNext;
    } else if (P == last.Point) {
      FActive = false;  // the last sub-gap closed
      FDone = true;
    }
    return true;
  }

 private:
  // A point, its place and its cell, kept so that a sub-gap needs no
  // lookup.
  struct TAt {
    int32_t Point = 0;
    TPointXY Place;
    int32_t Col = 0, Row = 0;
  };
  static void WithCell(const TSpatInd& Index, TAt& At) {
    int32_t cell = 0;
    static_cast<void>(Index.CellOf(At.Place.X, At.Place.Y, At.Col, At.Row, cell));
  }
  // Where all points lie on one line, the way back from the stretch's end
  // to its start meets the same stops in reverse order: the same points
  // qualify, and at each place the same one comes first in query order (a
  // place's points share a cell). True, with the first stop as Best and the
  // stretch reversed, for that gap after the stretch was handed out whole;
  // the distances along the line grow with the position, so only the next
  // stop could tie the first by rounding, and then the gap is scanned.
  bool Replay(int32_t P, int32_t N, int32_t& Best) {
    if (!FDone || !FOneLine || P != FEnd.Point || N != FStart.Point) return false;
    FDone = false;
    std::reverse(FStretch.begin(), FStretch.end());
    std::swap(FStart, FEnd);
    if (FStretch.size() >= 2 &&
        !(Distance(FStart.Place, FStretch[0].Place) < Distance(FStart.Place, FStretch[1].Place)))
      return false;
    Best = FStretch.front().Point;
    FNext = 1;
    FActive = true;
    return true;
  }

  bool FActive = false;
  bool FDone = false;  // the stretch was handed out whole
  bool FOneLine = false;
  TAt FStart;
  TAt FEnd;
  size_t FNext = 0;  // stops handed out so far
  TSpatInd::TCellBox FBox;
  std::vector<TAt> FStretch;
};

// The progress of a trace: the outline runs clockwise from the least-x point,
// so the clockwise turn of its last point about the middle of the extremes'
// box, as a share of a full turn, tells roughly how far it has come.
class TTurnMeter {
 public:
  TTurnMeter(const TDoubleDoubleCont& Points, int32_t MinX, int32_t MaxX, int32_t MinY,
             int32_t MaxY, IProgress* Progress)
      : FPoints(Points.Items()), FProgress(Progress) {
    if (FProgress == nullptr) return;
    FCentreX = (FPoints[MinX - 1].X + FPoints[MaxX - 1].X) / 2;
    FCentreY = (FPoints[MinY - 1].Y + FPoints[MaxY - 1].Y) / 2;
    FStart = Direction(MinX);
    FProgress->SetPosition(0);
  }

  // Point N was written; Last: it closes the outline.
  void Passed(int32_t N, bool Last) {
    if (FProgress == nullptr) return;
    if (Last) {
      FProgress->SetPosition(100);
      return;
    }
    // An atan2 for every point would cost more than the reports are worth.
    constexpr int32_t kEvery = 256;
    if (++FWritten % kEvery != 0) return;
    double turn = FStart - Direction(N);  // clockwise
    if (turn < 0) turn += 2 * std::numbers::pi;
    const auto percent = static_cast<int32_t>(turn / (2 * std::numbers::pi) * 100);
    if (percent > FShown && percent < 100) {
      FShown = percent;
      FProgress->SetPosition(percent);
    }
  }

 private:
  double Direction(int32_t N) const {
    return std::atan2(FPoints[N - 1].Y - FCentreY, FPoints[N - 1].X - FCentreX);
  }

  const TPointXY* FPoints;
  IProgress* FProgress;
  double FCentreX = 0;
  double FCentreY = 0;
  double FStart = 0;
  int32_t FWritten = 0;
  int32_t FShown = 0;
};

// Exact: the closed segments A B and C D share a point.
bool SegmentsMeet(const TPointXY& A, const TPointXY& B, const TPointXY& C, const TPointXY& D) {
  auto inBox = [](const TPointXY& a, const TPointXY& b, const TPointXY& p) {
    return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
           p.Y <= std::max(a.Y, b.Y);
  };
  const int o1 = Orient2dSign(A.X, A.Y, B.X, B.Y, C.X, C.Y);
  const int o2 = Orient2dSign(A.X, A.Y, B.X, B.Y, D.X, D.Y);
  const int o3 = Orient2dSign(C.X, C.Y, D.X, D.Y, A.X, A.Y);
  const int o4 = Orient2dSign(C.X, C.Y, D.X, D.Y, B.X, B.Y);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && inBox(A, B, C)) || (o2 == 0 && inBox(A, B, D)) ||
         (o3 == 0 && inBox(C, D, A)) || (o4 == 0 && inBox(C, D, B));
}

// The closed ring Ring (first place repeated last) turns right or runs
// straight on at every vertex and goes round once: a convex polygon, so a
// simple ring. Exact: the turns by orientation, the going round by the
// quarter-turn sectors its edge directions pass, from the signs of their
// coordinate differences (a right turn below a half turn passes at most
// two; once round passes four).
bool ConvexClockwise(const std::vector<TPointXY>& Ring) {
  const size_t edges = Ring.size() - 1;
  if (Ring.size() < 4) return false;
  auto sector = [](const TPointXY& a, const TPointXY& b) {
    const bool right = b.X > a.X, left = b.X<a.X, up = b.Y> a.Y, down = b.Y < a.Y;
    if (!left && up) return 0;     // up, up to the right
    if (right && !up) return 1;    // right, right and down
    if (!right && down) return 2;  // down, down to the left
    if (left && !down) return 3;   // left, left and up
    return -1;                     // no direction: a repeated place
  };
  auto strictlyBetween = [](double a, double b, double c) {
    return (a < b && b < c) || (a > b && b > c);
  };
  int passed = 0;
  int from = sector(Ring[edges - 1], Ring[edges]);
  for (size_t k = 0; k < edges; ++k) {
    const TPointXY& a = Ring[k == 0 ? edges - 1 : k - 1];
    const TPointXY& b = Ring[k];
    const TPointXY& c = Ring[k + 1];
    const int to = sector(b, c);
    if (from < 0 || to < 0) return false;
    const int turn = SideOf(c, a, b);
    if (turn > 0) return false;
    if (turn == 0 && !(strictlyBetween(a.X, b.X, c.X) ||
                       (a.X == b.X && b.X == c.X && strictlyBetween(a.Y, b.Y, c.Y))))
      return false;  // folds back
    const int step = (to - from + 4) % 4;
    if (step == 3) return false;
    passed += step;
    if (passed > 4) return false;
    from = to;
  }
  return passed == 4;
}

// The closed chain Outline (first entry repeated last) is a simple ring: its
// edges meet only where they follow each other, there only in their common
// vertex, and no two neighbours fold back onto each other. A convex ring
// is one at once; otherwise edges are
// bucketed in square cells as wide as the median edge, so that only edges
// near each other are compared; the few edges that span many cells are
// compared with every edge whose box they overlap.
bool RingIsSimple(const TDoubleDoubleCont& Points, const TIntCont& Outline) {
  if (Outline.Count() < 4) return false;
  const TPointXY* pts = Points.Items();
  const int32_t* ids = Outline.Items();
  const size_t edges = static_cast<size_t>(Outline.Count()) - 1;
  // The ring's places in ring order: every test below reads them often and
  // in bucket order, which would be scattered over the point list.
  std::vector<TPointXY> ring(edges + 1);
  for (size_t k = 0; k <= edges; ++k) ring[k] = pts[ids[k] - 1];
  if (ConvexClockwise(ring)) return true;
  auto at = [&ring](size_t k) { return ring[k]; };
  // Halved coordinates keep every difference finite.
  double x0 = at(0).X / 2, x1 = x0, y0 = at(0).Y / 2, y1 = y0;
  std::vector<double> sides(edges);
  for (size_t k = 0; k < edges; ++k) {
    const TPointXY a = at(k), b = at(k + 1);
    x0 = std::min(x0, b.X / 2);
    x1 = std::max(x1, b.X / 2);
    y0 = std::min(y0, b.Y / 2);
    y1 = std::max(y1, b.Y / 2);
    sides[k] = std::max(std::fabs(a.X / 2 - b.X / 2), std::fabs(a.Y / 2 - b.Y / 2));
  }
  std::nth_element(sides.begin(), sides.begin() + static_cast<ptrdiff_t>(edges / 2), sides.end());
  constexpr double kMaxCellsPerAxis = 1 << 20;
  const double cell =
      std::max({sides[edges / 2], (x1 - x0) / kMaxCellsPerAxis, (y1 - y0) / kMaxCellsPerAxis});
  auto index = [&](double v, double lo) {
    double q = cell > 0 ? std::floor((v / 2 - lo) / cell) : 0;
    if (!(q >= 0)) q = 0;
    return static_cast<int64_t>(std::min(q, kMaxCellsPerAxis));
  };

  auto meetWrongly = [&](size_t i, size_t j) {  // i < j
    const TPointXY a = at(i), b = at(i + 1), c = at(j), d = at(j + 1);
    const bool next = j == i + 1;
    const bool closing = i == 0 && j == edges - 1;
    if (!next && !closing) return SegmentsMeet(a, b, c, d);
    // Neighbours share one vertex; the other ends must not fold back along
    // the same line.
    const TPointXY shared = next ? b : a;
    const TPointXY p = next ? a : b;
    const TPointXY q = next ? d : c;
    // The cheap angle test first: a ring along a straight run meets every
    // such pair on one line, at a straight angle.
    return AtMostRightAngle(p, shared, q) &&
           Orient2dSign(p.X, p.Y, shared.X, shared.Y, q.X, q.Y) == 0;
  };
  auto boxesOverlap = [&](size_t i, size_t j) {
    const TPointXY a = at(i), b = at(i + 1), c = at(j), d = at(j + 1);
    return std::max(std::min(a.X, b.X), std::min(c.X, d.X)) <=
               std::min(std::max(a.X, b.X), std::max(c.X, d.X)) &&
           std::max(std::min(a.Y, b.Y), std::min(c.Y, d.Y)) <=
               std::min(std::max(a.Y, b.Y), std::max(c.Y, d.Y));
  };

  constexpr int64_t kMaxCellsPerEdge = 64;
  std::vector<std::pair<uint64_t, uint32_t>> entries;  // (cell key, edge)
  entries.reserve(2 * edges);
  std::vector<size_t> spanning;
  for (size_t i = 0; i < edges; ++i) {
    const TPointXY a = at(i), b = at(i + 1);
    const int64_t c0 = index(std::min(a.X, b.X), x0), c1 = index(std::max(a.X, b.X), x0);
    const int64_t r0 = index(std::min(a.Y, b.Y), y0), r1 = index(std::max(a.Y, b.Y), y0);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerEdge) {
      spanning.push_back(i);
      continue;
    }
    for (int64_t r = r0; r <= r1; ++r) {
      for (int64_t c = c0; c <= c1; ++c) {
        entries.emplace_back(static_cast<uint64_t>(r) << 32 | static_cast<uint64_t>(c),
                             static_cast<uint32_t>(i));
      }
    }
  }
  for (const size_t i : spanning) {
    for (size_t j = 0; j < edges; ++j) {
      if (j == i || !boxesOverlap(i, j)) continue;
      if (meetWrongly(std::min(i, j), std::max(i, j))) return false;
    }
  }
  // A ring along a straight run lists its cells in order already.
  if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
  for (size_t lo = 0; lo < entries.size();) {
    size_t hi = lo + 1;
    while (hi < entries.size() && entries[hi].first == entries[lo].first) ++hi;
    for (size_t s = lo; s < hi; ++s) {
      for (size_t t = s + 1; t < hi; ++t) {
        const size_t i = entries[s].second, j = entries[t].second;  // sorted: i < j
        if (boxesOverlap(i, j) && meetWrongly(i, j)) return false;
      }
    }
    lo = hi;
  }
  return true;
}

void Append(TIntCont& Outline, int32_t e) {
  // The list itself grows by 10 at a time; double it instead.
  if (Outline.Count() >= Outline.Capacity()) Outline.Grow(std::max(2 * Outline.Count(), 16));
  Outline.Add(e);
}

}  // namespace

bool VertexAngle(const TPointXY& A, const TPointXY& B, const TPointXY& C, double& Angle) {
  Angle = 0;
  if (SamePlace(A, B) || SamePlace(B, C)) return false;
  TArms arms;
  if (!ArmsAt(A, B, C, arms)) return false;  // sides too long for a double
  // From the cross and dot products: unlike the law of cosines this keeps
  // its digits when one side is tiny beside the others.
  const double cross = arms.Ux * arms.Vy - arms.Uy * arms.Vx;
  const double dot = arms.Ux * arms.Vx + arms.Uy * arms.Vy;
  Angle = std::atan2(std::fabs(cross), dot) * 180 / std::numbers::pi;
  return true;
}

bool TraceOutline(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                  TIntCont& Candidates, TIntCont& SecondIds) {
  return TraceOutline(Points, Index, Outline, Candidates, SecondIds, nullptr);
}

bool TraceOutline(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                  TIntCont& Candidates, TIntCont& SecondIds, IProgress* Progress) {
  return detail::TraceOutlineWithLimit(Points, Index, Outline, Candidates, SecondIds,
                                       2 * static_cast<int64_t>(Points.Count()), Progress);
}

namespace detail {

bool TraceOutlineWithLimit(const TDoubleDoubleCont& Points, TSpatInd& Index, TIntCont& Outline,
                           TIntCont& Candidates, TIntCont& SecondIds, int64_t MaxInsertions,
                           IProgress* Progress, bool UseShortcuts, bool HullFromStart) {
  const int32_t count = Points.Count();
  if (count < 3) return false;
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  if (!TSpatInd::FindExtremes(Points, minX, maxX, minY, maxY)) return false;
  if (minX == 0 || maxX == 0 || minY == 0 || maxY == 0) return false;
  Outline.Clear();

  // Starting chain: least x -> greatest y -> greatest x -> least y -> least x,
  // clockwise with y up, coinciding extremes merged.
  std::vector<int32_t> chain{minX};
  for (const int32_t e : {maxY, maxX, minY, minX}) {
    if (chain.back() != e) chain.push_back(e);
  }
  Append(Outline, minX);

  // Each gap is refined depth first, its part up to the inserted point before
  // the part after it; the stack holds the far ends of the open gaps, nearest
  // on top, and P is the last point written. The insertions are bounded; a
  // trace that reaches the bound has gone wrong and gives no outline.
  std::vector<int32_t> open(chain.rbegin(), chain.rend() - 1);
  TReuseGuard guard;
  guard.OnChain.assign(static_cast<size_t>(count) + 1, 0);
  for (const int32_t e : chain) ItemAt(guard.OnChain, e) = 1;
  const TPointXY* pts = Points.Items();
  // Extremes that turn settle it without a pass over every point (a fan
  // whose apex comes last would otherwise take an exact test per point).
  auto turns = [pts](int32_t a, int32_t b, int32_t c) {
    const TPointXY &pa = pts[a - 1], &pb = pts[b - 1], &pc = pts[c - 1];
    return Orient2dSign(pa.X, pa.Y, pb.X, pb.Y, pc.X, pc.Y) != 0;
  };
  guard.OneLine = !turns(minX, maxY, maxX) && !turns(maxX, minY, minX) &&
                  AllOnOneLine(static_cast<size_t>(count), [pts](size_t i) { return pts[i]; });
  TGapScan scan;
  TStraightStretch stretch;
  // The hull ring costs a sort of the points: it is built once the scans
  // that found no straight stretch have read about as many entries as there
  // are points, where the outline runs along the hull for long (points on a
  // circle, a line moved by an ulp or so), never on a uniform cloud.
  THullRing hull;
  bool hullTried = false;
  const int64_t hullAfter = HullFromStart ? 0 : static_cast<int64_t>(count) + 4096;
  int64_t hullReads = 0;  // entries read by scans that found no stretch
  int64_t insertions = 0;
  int32_t p = minX;
  TTurnMeter meter(Points, minX, maxX, minY, maxY, Progress);
  while (!open.empty()) {
    const int32_t n = open.back();
    int32_t best = 0;
    if (!(UseShortcuts && stretch.Answer(Index, p, n, best))) {
      if (UseShortcuts && !hullTried && !guard.OneLine && hullReads >= hullAfter) {
        hullTried = true;
        static_cast<void>(hull.Build(Points, Index, {minX, maxY, maxX, minY}));
      }
      const int64_t readsBefore = scan.Reads;
      const TGapChoice choice = scan.Run(Points, Index, p, n, guard, UseShortcuts,
                                         hull.Empty() ? nullptr : &hull, Candidates, SecondIds);
      best = choice.Best;
      if (!(UseShortcuts && stretch.Take(Points, Index, p, n, choice, scan, guard.OneLine)))
        hullReads += scan.Reads - readsBefore;
    }
    if (best == 0) {
      open.pop_back();
      Append(Outline, n);
      p = n;
      meter.Passed(n, open.empty());
      continue;
    }
    if (insertions >= MaxInsertions) {
      Outline.Clear();
      Candidates.Clear();
      SecondIds.Clear();
      return false;
    }
    open.push_back(best);
    ItemAt(guard.OnChain, best) = 1;
    ++insertions;
  }
  Candidates.Clear();
  SecondIds.Clear();
  // The local choices cannot see every edge of the chain: on a cloud spread
  // over many orders of magnitude a new edge may cross an old one. Such a
  // ring is no outline. Where all points lie on one line (or at one place)
  // no ring is simple, and the walk out and back is the answer.
  if (!guard.OneLine && !hull.Traces(Outline) && !RingIsSimple(Points, Outline)) {
    Outline.Clear();
    return false;
  }
  return true;
}

}  // namespace detail

}  // namespace varnel
