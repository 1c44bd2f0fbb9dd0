// Which cells an apex search reads beyond its first pass: the cell set of a
// rectangle (merged blocks by their head), the remaining heads ring by ring
// when the first pass found nothing on the left, the ring around a narrow
// search's cells, and the completion of the circle through A, B and the best
// candidate, whose left cap must be read whole.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"
#include "engine/candidate_scan.hpp"
#include "engine/triangle.hpp"

namespace varnel {

namespace {

// Relative growth of the completion circle and slack of its side tests.
constexpr double kCircleSlack = 1e-9;

// The completion's error bounds, relative to the scale of what they bound:
// kNearBound for d (by the squared span) and for a point of a cell (by the
// box magnitude), kTermBound for each other rounded term (the centre's
// numerators, a coordinate, a cross product).
constexpr double kNearBound = 32.0 * kRoundoff;
constexpr double kTermBound = 64.0 * kRoundoff;
// A circle whose d is not known to within this share bounds nothing.
constexpr double kMaxDetError = 0.25;
// The best point sees A->B under an obtuse angle where the dot product of
// its sides lies below this share of the product of their L1 lengths.
constexpr double kObtuseShare = 1e-6;
// A cover certified by the radius' growth alone: an edge span above
// kMinSpan (whose cube cannot underflow), d above kMinDetShare of the
// squared span, every rounding within kCoverShare of the radius; and a disc
// grown by kDiscMargin of its radius for a circle too small for that.
constexpr double kMinSpan = 1e-90;
constexpr double kMinDetShare = 1e-10;
constexpr double kCoverShare = 0.25 * kCircleSlack;
constexpr double kDiscMargin = 2.0 * kCircleSlack;

// Half the chord a disc of squared radius R2 cuts at squared distance G2
// from its centre, widened past the rounding of the cell test
// fl(gx * gx + G2) <= R2 it stands for: a cell that passes lies within it.
// Negative where no cell at that distance passes (the rounded sum is never
// below G2), infinite where no bound is known.
double HalfChord(double R2, double G2) {
  if (!std::isfinite(R2) || !std::isfinite(G2)) return std::numeric_limits<double>::infinity();
  if (G2 > R2) return -1.0;
  return std::sqrt((R2 - G2) + 8.0 * kRoundoff * R2) * (1.0 + 8.0 * kRoundoff);
}

}  // namespace

bool TTriangle::CollectCells(int32_t Col1, int32_t Col2, int32_t Row1, int32_t Row2,
                             int32_t Widen) {
  FCellList.Reset();
  if (Col1 < 1 || Row1 < 1 || Col2 > FGridCols || Row2 > FGridRows || Col1 > Col2 || Row1 > Row2) {
    return false;
  }
  if (!GridReady()) return false;
  FCellSet.Clear();
  const int64_t widen = std::clamp<int64_t>(Widen, 0, int64_t{std::max(FGridCols, FGridRows)} + 1);
  int64_t c1 = Col1, c2 = Col2, r1 = Row1, r2 = Row2;
  if (widen > 0) {
    for (int32_t r = Row1; r <= Row2; ++r) {
      for (int32_t c = Col1; c <= Col2; ++c) {
        const int32_t h = CellOwner(CellNumber(c, r));
        if (!IsCell(h)) continue;
        const TPointCell& head = CellAt(h);
        c1 = std::min<int64_t>(c1, head.BlockCol1 - widen);
        c2 = std::max<int64_t>(c2, head.BlockCol2 + widen);
        r1 = std::min<int64_t>(r1, head.BlockRow1 - widen);
        r2 = std::max<int64_t>(r2, head.BlockRow2 + widen);
      }
    }
  }
  c1 = std::max<int64_t>(c1, 1);
  c2 = std::min<int64_t>(c2, FGridCols);
  r1 = std::max<int64_t>(r1, 1);
  r2 = std::min<int64_t>(r2, FGridRows);
  for (int64_t r = r1 - widen; r <= r2 + widen; ++r) {
    if (r < 1 || r > FGridRows) continue;
    for (int64_t c = c1 - widen; c <= c2 + widen; ++c) {
      if (c < 1 || c > FGridCols) continue;
      if (widen > 0 && r >= Row1 && r <= Row2 && c >= Col1 && c <= Col2) continue;
      const int32_t n = HeadOfCell(CellNumber(static_cast<int32_t>(c), static_cast<int32_t>(r)));
      if (FCellSet.Contains(n)) continue;
      FCellSet.Insert(n);
      FCellList.Add(n);
    }
  }
  return true;
}

// The first pass found no point on the left: search the heads not gathered
// yet that reach the closed left side, nearest ring first, and stop at the
// first ring that yields a candidate.
void TTriangle::SearchRemainingHeads(int32_t A, int32_t B, int32_t Col1, int32_t Col2, int32_t Row1,
                                     int32_t Row2) {
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const double xa = pa.X, ya = pa.Y;
  const double dX = pb.X - xa, dY = pb.Y - ya;
  const double scale = std::fabs(dX) + std::fabs(dY);
  FRingOrder.clear();
  const bool narrowed = HeadsReachingLeft(xa, ya, dX, dY, kCircleSlack * scale, FReachingHeads);
  const size_t count = narrowed ? FReachingHeads.size() : FScan.Heads.size();
  for (size_t j = 0; j < count; ++j) {
    const size_t i = narrowed ? static_cast<size_t>(FReachingHeads[j]) : j;
    const tri_detail::THead& h = FScan.Heads[i];
    if (FScanned.Contains(h.Cell)) continue;
    if (!HeadReachesLeft(h, xa, ya, dX, dY, scale)) continue;
    const int32_t dist = std::max({0, h.Col1 - Col2, Col1 - h.Col2, h.Row1 - Row2, Row1 - h.Row2});
    FRingOrder.emplace_back(dist, static_cast<int32_t>(i));
  }
  std::sort(FRingOrder.begin(), FRingOrder.end());
  size_t g = 0;
  while (g < FRingOrder.size()) {
    const int32_t dist = FRingOrder[g].first;
    for (; g < FRingOrder.size() && FRingOrder[g].first == dist; ++g) {
      ScanHead(ItemAt(FScan.Heads, FRingOrder[g].second).Cell);
    }
    if (CandidateCount() > 0) break;
  }
}

// Whether a corner of head H's rectangle passes the test of the ring search
// for the closed left side of the edge from (Xa, Ya) by (DX, DY), Scale its
// L1 length: the heads that fail it are never read there.
bool TTriangle::HeadReachesLeft(const tri_detail::THead& H, double Xa, double Ya, double DX,
                                double DY, double Scale) const {
  const double x0 = (H.Col1 - 1) * FCellWidth + FMinX;
  const double x1 = H.Col2 * FCellWidth + FMinX;
  const double y0 = (H.Row1 - 1) * FCellHeight + FMinY;
  const double y1 = H.Row2 * FCellHeight + FMinY;
  const double xs[4] = {x0, x1, x1, x0};
  const double ys[4] = {y0, y0, y1, y1};
  for (int q = 0; q < 4; ++q) {
    const double cross = (ys[q] - Ya) * DX - (xs[q] - Xa) * DY;
    const double tol = kCircleSlack * Scale * (std::fabs(xs[q] - Xa) + std::fabs(ys[q] - Ya));
    if (cross >= -tol) return true;
  }
  return false;
}

// The heads whose rectangle may have a corner (x, y) with
//   (y - Ya) * DX - (x - Xa) * DY >= -Slack * (|x - Xa| + |y - Ya|)
// as SearchRemainingHeads evaluates it, rounding included: every head that
// test passes and some more, in no particular order. Row by row, each line
// of cell corners is cut where the test can no longer pass (its right side
// bounded by the largest slack over the grid), so that only the cells on the
// left are visited instead of every head. False, Heads untouched, where no
// such bound is known: the caller then tests every head.
bool TTriangle::HeadsReachingLeft(double Xa, double Ya, double DX, double DY, double Slack,
                                  std::vector<int32_t>& Heads) const {
  if (!FGridCertifiable || !std::isfinite(Xa) || !std::isfinite(Ya) || !std::isfinite(DX) ||
      !std::isfinite(DY) || !std::isfinite(Slack) || FCellCols < 1 || FCellRows < 1) {
    return false;
  }
  const int32_t cols = FCellCols;
  const int32_t rows = FCellRows;
  const double xFirst = FMinX, xLast = cols * FCellWidth + FMinX;
  const double yFirst = FMinY, yLast = rows * FCellHeight + FMinY;
  const double xSpan = std::max(std::fabs(xFirst - Xa), std::fabs(xLast - Xa));
  const double ySpan = std::max(std::fabs(yFirst - Ya), std::fabs(yLast - Ya));
  // The test's slack at its largest, and the rounding of its cross product
  // and slack, generously: a corner the test passes satisfies
  // (y - Ya) * DX - (x - Xa) * DY >= -margin exactly.
  const double margin = Slack * (xSpan + ySpan) * (1.0 + 1e-6) +
                        8.0 * kRoundoff * (ySpan * std::fabs(DX) + xSpan * std::fabs(DY)) + 1e-300;
  if (!std::isfinite(margin)) return false;
  // Corner line j (y = j * height + MinY): the corner indices k (x = k *
  // width + MinX) that may pass, [lo, hi], empty when lo > hi.
  const auto lineRange = [&](int32_t j, int32_t& lo, int32_t& hi) {
    const double t = (j * FCellHeight + FMinY - Ya) * DX;
    lo = 0;
    hi = cols;
    if (DY == 0) {
      if (!(t + margin >= 0)) hi = -1;
      return;
    }
    // DY > 0: passing corners lie at x <= bound; DY < 0: at x >= bound. Two
    // corners of room cover the rounding of bound and of the index.
    const double q = (Xa + (t + margin) / DY - FMinX) / FCellWidth;
    if (!std::isfinite(q)) {
      if (q != q) return;
      if ((q > 0) != (DY > 0)) hi = -1;
      return;
    }
    const double k = std::floor(std::clamp(q, -4.0, cols + 4.0));
    if (DY > 0) {
      hi = std::min(cols, static_cast<int32_t>(k) + 2);
    } else {
      lo = std::max(0, static_cast<int32_t>(k) - 2);
    }
  };
  Heads.clear();
  int32_t loBelow = 0, hiBelow = 0;
  lineRange(0, loBelow, hiBelow);
  for (int32_t r = 1; r <= rows; ++r) {
    int32_t loAbove = 0, hiAbove = 0;
    lineRange(r, loAbove, hiAbove);
    // Cell c has corners c - 1 and c on both of its lines.
    int32_t c1 = cols + 1, c2 = 0;
    if (loBelow <= hiBelow) {
      c1 = std::min(c1, std::max(1, loBelow));
      c2 = std::max(c2, std::min(cols, hiBelow + 1));
    }
    if (loAbove <= hiAbove) {
      c1 = std::min(c1, std::max(1, loAbove));
      c2 = std::max(c2, std::min(cols, hiAbove + 1));
    }
    loBelow = loAbove;
    hiBelow = hiAbove;
    if (c1 > c2) continue;
    const int32_t first = CellNumber(c1, r);
    const int32_t last = CellNumber(c2, r);
    auto it = std::lower_bound(FScan.Heads.begin(), FScan.Heads.end(), first,
                               [](const tri_detail::THead& h, int32_t n) { return h.Cell < n; });
    for (; it != FScan.Heads.end() && it->Cell <= last; ++it) {
      // A merged block's corners lie away from its head's cell: those come below.
      if (it->Col1 != it->Col2 || it->Row1 != it->Row2) continue;
      Heads.push_back(static_cast<int32_t>(it - FScan.Heads.begin()));
    }
  }
  Heads.insert(Heads.end(), FScan.BlockHeads.begin(), FScan.BlockHeads.end());
  return true;
}

// The full search's first pass lists no tied point: where that pass finds
// nothing on the left of A->B, SearchRemainingHeads reads the other heads
// ring by ring (by ring distance from Area, then by head index) up to the
// first ring that yields a candidate, and the circle completion lists its
// heads only after those. Where no head nearer than the nearest tied point
// holds a point on the left, that ring is the tied point's ring, and the
// tied points in it come first, by head index (each head's points in place
// order): their Listing becomes that index, the others' NotListed. False,
// Tied untouched, where a head nearer that the ring search reads
// (HeadReachesLeft) holds one, or where telling would read more than
// kMaxAreaCells cells of Area or kMaxRingPoints points (the full search
// then decides).
bool TTriangle::RingListings(int32_t A, int32_t B, const tri_detail::TSearchArea& Area,
                             std::vector<tri_detail::TTiedCandidate>& Tied, int64_t NotListed) {
  constexpr int64_t kMaxAreaCells = 1024;
  constexpr size_t kMaxRingPoints = size_t{1} << 14;
  if (Tied.empty() || !FScan.Valid) return false;
  if (int64_t{Area.Col2 - Area.Col1 + 1} * (Area.Row2 - Area.Row1 + 1) > kMaxAreaCells) {
    return false;
  }
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const tri_detail::TEdgeFrame frame = tri_detail::EdgeFrame(pa.X, pa.Y, pb.X, pb.Y);
  const double dX = pb.X - pa.X, dY = pb.Y - pa.Y;
  const double scale = std::fabs(dX) + std::fabs(dY);
  size_t read = 0;
  // Whether the head of cell Cell holds a point on the left, as ScanHead
  // decides it; false in Known where the reading gets too long.
  const auto holdsLeft = [&](int32_t Cell, bool& Known) {
    const size_t begin = FScan.FirstPlace(Cell), end = FScan.EndPlace(Cell);
    read += end - begin;
    Known = read <= kMaxRingPoints;
    if (!Known) return false;
    for (size_t k = begin; k < end; ++k) {
      const TPointXY& p = FScan.XY[k];
      double cross = 0;
      if (tri_detail::FloatSide(frame, p.X, p.Y, cross)) {
        if (cross > 0) return true;
        continue;
      }
      // Both products of the orientation have an exact zero factor (a point
      // on an axis-parallel edge's line): it is exactly 0.
      if ((p.Y == pa.Y || dX == 0) && (p.X == pa.X || dY == 0)) continue;
      if (Orient2dSign(pa.X, pa.Y, pb.X, pb.Y, p.X, p.Y) > 0) return true;
    }
    return false;
  };
  // The first pass: every head that owns a cell of Area.
  FRingFirstPass.clear();
  for (int32_t r = Area.Row1; r <= Area.Row2; ++r) {
    for (int32_t c = Area.Col1; c <= Area.Col2; ++c) {
      const int32_t h = HeadOfCell(CellNumber(c, r));
      if (std::find(FRingFirstPass.begin(), FRingFirstPass.end(), h) != FRingFirstPass.end()) {
        continue;
      }
      FRingFirstPass.push_back(h);
      if (!HeadHoldsPoints(h)) continue;
      bool known = false;
      if (holdsLeft(h, known) || !known) return false;
    }
  }
  const auto headIndex = [&](int32_t Cell) -> int64_t {
    const auto it =
        std::lower_bound(FScan.Heads.begin(), FScan.Heads.end(), Cell,
                         [](const tri_detail::THead& h, int32_t n) { return h.Cell < n; });
    return it == FScan.Heads.end() || it->Cell != Cell ? -1 : it - FScan.Heads.begin();
  };
  const auto ring = [&](const tri_detail::THead& h) {
    return std::max({0, h.Col1 - Area.Col2, Area.Col1 - h.Col2, h.Row1 - Area.Row2,
                     Area.Row1 - h.Row2});
  };
  int32_t nearest = std::numeric_limits<int32_t>::max();
  for (const tri_detail::TTiedCandidate& t : Tied) {
    const TPointXY p = ItemAt(FScan.XY, t.Place);
    int32_t col = 0, row = 0;
    static_cast<void>(CellOfXY(col, row, p.X, p.Y));
    const int64_t i = headIndex(HeadOfCell(CellNumber(col, row)));
    if (i < 0) return false;
    nearest = std::min(nearest, ring(FScan.Heads[static_cast<size_t>(i)]));
  }
  // The heads nearer than that, but those of the first pass: the cells of
  // Area grown by nearest - 1 hold every single-cell one, and merged blocks
  // are measured by their rectangles.
  const auto nearerHoldsLeft = [&](size_t I, bool& Known) {
    Known = true;
    const tri_detail::THead& h = FScan.Heads[I];
    const int32_t distance = ring(h);
    if (distance >= nearest || !HeadReachesLeft(h, pa.X, pa.Y, dX, dY, scale)) return false;
    // A head of the first pass owns a cell of Area: its ring is 0.
    if (distance == 0 &&
        std::find(FRingFirstPass.begin(), FRingFirstPass.end(), h.Cell) != FRingFirstPass.end()) {
      return false;
    }
    return holdsLeft(h.Cell, Known);
  };
  if (nearest > 0) {
    const int32_t grow = nearest - 1;
    const int32_t c1 = std::max(1, Area.Col1 - grow), c2 = std::min(FGridCols, Area.Col2 + grow);
    const int32_t r1 = std::max(1, Area.Row1 - grow), r2 = std::min(FGridRows, Area.Row2 + grow);
    for (int32_t r = r1; r <= r2; ++r) {
      const int32_t last = CellNumber(c2, r);
      auto it = std::lower_bound(FScan.Heads.begin(), FScan.Heads.end(), CellNumber(c1, r),
                                 [](const tri_detail::THead& h, int32_t n) { return h.Cell < n; });
      for (; it != FScan.Heads.end() && it->Cell <= last; ++it) {
        if (it->Col1 != it->Col2 || it->Row1 != it->Row2) continue;
        bool known = false;
        if (nearerHoldsLeft(static_cast<size_t>(it - FScan.Heads.begin()), known) || !known) {
          return false;
        }
      }
    }
    for (const int32_t i : FScan.BlockHeads) {
      bool known = false;
      if (nearerHoldsLeft(static_cast<size_t>(i), known) || !known) return false;
    }
  }
  for (tri_detail::TTiedCandidate& t : Tied) {
    const TPointXY p = ItemAt(FScan.XY, t.Place);
    int32_t col = 0, row = 0;
    static_cast<void>(CellOfXY(col, row, p.X, p.Y));
    const int64_t i = headIndex(HeadOfCell(CellNumber(col, row)));
    t.Listing = ring(FScan.Heads[static_cast<size_t>(i)]) == nearest ? i : NotListed;
  }
  return true;
}

// Whether the cell [X0, X1] x [Y0, Y1] may reach the left side of the edge
// from (Xa, Ya) by (Bx, By), with room for the rounding of the cell sides
// near A (LineSlack): a cell it rejects holds no point on the left, up to
// points within a few ulp of the line.
bool TTriangle::CellReachesLeft(double X0, double X1, double Y0, double Y1, double Xa, double Ya,
                                double Bx, double By, double LineSlack) {
  const double blen = std::fabs(Bx) + std::fabs(By);
  const double xs[4] = {X0, X1, X1, X0};
  const double ys[4] = {Y0, Y0, Y1, Y1};
  for (int q = 0; q < 4; ++q) {
    const double cross = (ys[q] - Ya) * Bx - (xs[q] - Xa) * By;
    if (cross >=
        -kCircleSlack * blen * (std::fabs(xs[q] - Xa) + std::fabs(ys[q] - Ya)) - LineSlack) {
      return true;
    }
  }
  return false;
}

// The cells around the narrow search's first pass that reach the left side:
// for a first candidate where that pass found none (the cells beside its
// sides, the corners only where those hold nothing; false when none holds
// one), or with Whole, all of them for a better one.
bool TTriangle::ScanLeftRing(int32_t A, int32_t B, bool Whole) {
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const double xa = pa.X, ya = pa.Y;
  const double bx = pb.X - xa, by = pb.Y - ya;
  const double lineSlack = kTermBound * (std::fabs(bx) + std::fabs(by)) * FBoxMagnitude;
  const int32_t col1 = std::max(1, FArea.Col1 - 1), col2 = std::min(FGridCols, FArea.Col2 + 1);
  const int32_t row1 = std::max(1, FArea.Row1 - 1), row2 = std::min(FGridRows, FArea.Row2 + 1);
  // The cells beside the first pass's sides first, the corners only where
  // those hold nothing on the left.
  for (const bool corners : {false, true}) {
    for (int32_t r = row1; r <= row2; ++r) {
      const double y0 = (r - 1) * FCellHeight + FMinY;
      const double y1 = r * FCellHeight + FMinY;
      const bool rowInside = r >= FArea.Row1 && r <= FArea.Row2;
      for (int32_t c = col1; c <= col2; ++c) {
        // The columns of the first pass's cells hold no cell of this row and
        // pass: a row through those cells meets the ring at its ends only.
        if ((rowInside || corners) && c == FArea.Col1) c = FArea.Col2 + 1;
        if (c > col2) break;
        const bool colInside = c >= FArea.Col1 && c <= FArea.Col2;
        const bool corner = !rowInside && !colInside;
        if ((rowInside && colInside) || corner != corners) continue;
        const int32_t h = HeadOfCell(CellNumber(c, r));
        if (FScanned.Contains(h) || !HeadHoldsPoints(h)) continue;
        const double x0 = (c - 1) * FCellWidth + FMinX;
        const double x1 = c * FCellWidth + FMinX;
        if (!CellReachesLeft(x0, x1, y0, y1, xa, ya, bx, by, lineSlack)) continue;
        ScanHead(h);
      }
    }
    if (!Whole && CandidateCount() > 0) return true;
  }
  return CandidateCount() > 0;
}

// Gathers every head that reaches the left part of the circle through A, B
// and the best candidate, until the best candidate no longer changes. With
// MaxCells above 0 it gives up (false) on a rectangle of more cells.
bool TTriangle::CompleteCircle(int32_t A, int32_t B, int32_t MaxCells) {
  ResolveTies(A, B);
  const TPointXY pa = PointXY(A);
  const TPointXY pb = PointXY(B);
  const double xa = pa.X, ya = pa.Y;
  const double bx = pb.X - xa, by = pb.Y - ya;
  const double blen = std::fabs(bx) + std::fabs(by);
  for (;;) {
    const int32_t best = FSearch.Best;
    if (best < 1) return true;
    const TPointXY pc = BestXY();
    const double cx = pc.X - xa, cy = pc.Y - ya;
    const double d = 2.0 * (bx * cy - by * cx);
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / d;
    const double uy = (bx * c2 - cx * b2) / d;
    const double radius = std::sqrt(ux * ux + uy * uy) * (1.0 + kCircleSlack);
    const double ox = xa + ux, oy = ya + uy;
    // The rounding of d (relative), of the numerators and of the differences
    // they are formed of moves the centre by up to centreError, the cell
    // sides by a few ulp of the box: the disc gathered covers both, and a
    // circle whose d is not known to a quarter bounds nothing.
    const double span = std::max({std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});
    const double relD = kNearBound * span * span / std::fabs(d);
    const double centreError = kTermBound * span * span * span / std::fabs(d) +
                               4.0 * relD * std::max(std::fabs(ux), std::fabs(uy)) +
                               kTermBound * std::max({FBoxMagnitude, std::fabs(ox), std::fabs(oy)});
    // Where the radius' own growth covers the error already, it stays as is.
    const double reach =
        2.0 * centreError <= 0.5 * kCircleSlack * radius ? radius : radius + 2.0 * centreError;
    const bool whole = !(d != 0) || !std::isfinite(ox) || !std::isfinite(oy) ||
                       !std::isfinite(reach) || !(relD <= kMaxDetError);
    // The disc gathered. A best point that sees A->B under an obtuse angle
    // bounds the cap without its circle: every point that sees the edge
    // under a still larger angle lies in the disc on A->B as diameter.
    bool gatherAll = whole;
    bool thales = false;
    double gox = ox, goy = oy, greach = reach;
    // The same cover from error bounds of each term by its own magnitude,
    // which stay far below the ones above where the points differ little on
    // one axis (a thin cloud): there the circle's growth by kCircleSlack of
    // a huge radius alone would reach over the whole cloud. The exact
    // circle lies in this disc, and every cell it meets passes the test
    // below, rounding of the test and of the cell sides included.
    bool tight = false;
    if (!whole) {
      const double dError = 16.0 * kRoundoff * (std::fabs(bx * cy) + std::fabs(by * cx));
      const double relTight = dError / std::fabs(d);
      const double numError =
          16.0 * kRoundoff *
          (std::fabs(cy * b2) + std::fabs(by * c2) + std::fabs(bx * c2) + std::fabs(cx * b2));
      const double centre = 2.0 * ((relTight + 2.0 * kRoundoff) * (std::fabs(ux) + std::fabs(uy)) +
                                   numError / std::fabs(d));
      const double cover =
          (std::sqrt(ux * ux + uy * uy) * (1.0 + 4.0 * kRoundoff) + 2.0 * centre +
           2.0 * kRoundoff * (std::fabs(ox) + std::fabs(oy)) + kTermBound * FBoxMagnitude) *
          (1.0 + 8.0 * kRoundoff);
      if (relTight <= kMaxDetError && std::isfinite(cover) && cover < greach) {
        greach = cover;
        tight = true;
      }
    }
    if (whole) {
      const double ux0 = xa - pc.X, uy0 = ya - pc.Y, vx0 = pb.X - pc.X, vy0 = pb.Y - pc.Y;
      const double dot = ux0 * vx0 + uy0 * vy0;
      const double scale = (std::fabs(ux0) + std::fabs(uy0)) * (std::fabs(vx0) + std::fabs(vy0));
      if (std::isfinite(scale) && dot < -kObtuseShare * scale) {
        thales = true;
        gatherAll = false;
        gox = xa + 0.5 * bx;
        goy = ya + 0.5 * by;
        greach =
            0.5 * std::sqrt(bx * bx + by * by) * (1.0 + kCircleSlack) + kTermBound * FBoxMagnitude;
      }
    }
    // The cells gathered cover the exact left cap when the rounding of the
    // centre and of the cell sides stays far inside the radius' growth (at
    // this scale 1e-9 of the radius exceeds many units of the coordinates'
    // last place). A cell wrongly taken as wholly right of A->B can only hold
    // points within about 32 ulp of the coordinates from the line; inside the
    // disc those lie near the edge or within delta * 2r / |AB| of an end, in
    // the first pass's cells when that is below half a cell.
    {
      const double l = std::max({std::fabs(bx), std::fabs(by), std::fabs(cx), std::fabs(cy)});
      const double mag = std::max({FBoxMagnitude, std::fabs(ox), std::fabs(oy)});
      const double delta = kNearBound * FBoxMagnitude;
      const double abLength = std::sqrt(bx * bx + by * by);
      const bool conditioned = FGridCertifiable && l >= kMinSpan &&
                               std::fabs(d) >= kMinDetShare * l * l &&
                               kTermBound * l * l * l <= kCoverShare * radius * std::fabs(d);
      FArea.CircleCovered = whole || (conditioned && kTermBound * mag <= kCoverShare * radius &&
                                      delta * (1.0 + 2.0 * radius / abLength) <=
                                          0.5 * std::min(FCellWidth, FCellHeight));
      if (!FArea.CircleCovered && conditioned) {
        // A circle too small for the relative growth to cover the rounding
        // of the coordinates: covered when its disc, grown by every error
        // term, lies in the first pass's rectangle, whose cells were all read.
        const double margin = kTermBound * (mag + l * l * l / std::fabs(d)) + kDiscMargin * radius;
        int32_t discCol1 = 0, discRow1 = 0, discCol2 = 0, discRow2 = 0;
        static_cast<void>(CellOfXY(discCol1, discRow1, std::min({ox - radius, xa, pb.X}) - margin,
                                   std::min({oy - radius, ya, pb.Y}) - margin));
        static_cast<void>(CellOfXY(discCol2, discRow2, std::max({ox + radius, xa, pb.X}) + margin,
                                   std::max({oy + radius, ya, pb.Y}) + margin));
        FArea.CircleCovered = discCol1 >= FArea.Col1 && discCol2 <= FArea.Col2 &&
                              discRow1 >= FArea.Row1 && discRow2 <= FArea.Row2;
      }
    }
    int32_t colLo = 1, rowLo = 1, colHi = FGridCols, rowHi = FGridRows;
    if (!gatherAll) {
      double minX = std::min(xa, pb.X), maxX = std::max(xa, pb.X);
      double minY = std::min(ya, pb.Y), maxY = std::max(ya, pb.Y);
      const double ex[4] = {gox - greach, gox + greach, gox, gox};
      const double ey[4] = {goy, goy, goy - greach, goy + greach};
      for (int q = 0; q < 4; ++q) {
        const double cross = (ey[q] - ya) * bx - (ex[q] - xa) * by;
        // A disc that is not the circle through A and B (grown, bounded
        // apart, or the one on A->B as diameter) may reach past every
        // extreme on the left.
        if (thales || tight || greach > radius || cross >= -kCircleSlack * blen * greach) {
          minX = std::min(minX, ex[q]);
          maxX = std::max(maxX, ex[q]);
          minY = std::min(minY, ey[q]);
          maxY = std::max(maxY, ey[q]);
        }
      }
      static_cast<void>(CellOfXY(colLo, rowLo, minX, minY));
      static_cast<void>(CellOfXY(colHi, rowHi, maxX, maxY));
    }
    const double r2 = greach * greach;
    if (!gatherAll) {
      // A huge disc over a thin cloud meets few of its box's cells: the
      // rows are those the disc meets within the band of the columns in
      // range, the columns those it meets within the band of the rows. A
      // cell of the range lies no nearer to the centre than its band, and
      // the padding of one cell covers the rounding of the cell sides.
      const double bx0 = (colLo - 1) * FCellWidth + FMinX, bx1 = colHi * FCellWidth + FMinX;
      const double by0 = (rowLo - 1) * FCellHeight + FMinY, by1 = rowHi * FCellHeight + FMinY;
      const double gxBand = std::max({bx0 - gox, 0.0, gox - bx1});
      const double gyBand = std::max({by0 - goy, 0.0, goy - by1});
      const double halfHeight = HalfChord(r2, gxBand * gxBand);
      const double halfWidth = HalfChord(r2, gyBand * gyBand);
      if (halfHeight < 0 || halfWidth < 0) return true;
      int32_t colFirst = 0, rowFirst = 0, colLast = 0, rowLast = 0;
      static_cast<void>(CellOfXY(colFirst, rowFirst, gox - halfWidth, goy - halfHeight));
      static_cast<void>(CellOfXY(colLast, rowLast, gox + halfWidth, goy + halfHeight));
      if (std::isfinite(halfWidth)) {
        colLo = std::max(colLo, colFirst - 1);
        colHi = std::min(colHi, colLast + 1);
      }
      if (std::isfinite(halfHeight)) {
        rowLo = std::max(rowLo, rowFirst - 1);
        rowHi = std::min(rowHi, rowLast + 1);
      }
    }
    if (MaxCells > 0 &&
        (gatherAll || int64_t{colHi - colLo + 1} * (rowHi - rowLo + 1) > MaxCells)) {
      return false;
    }
    // Every head of the first pass's rectangle was read by that pass.
    if (colLo >= FArea.Col1 && colHi <= FArea.Col2 && rowLo >= FArea.Row1 && rowHi <= FArea.Row2) {
      return true;
    }
    // A point of a cell lies within about 32 ulp of the box magnitude of the
    // cell's computed sides and a corner's cross product errs by a few ulp
    // more: a cell is passed over only when it lies right of A->B beyond
    // both, so that no cell is wrongly taken as wholly right, near an end of
    // the edge included, whichever cells the first pass read.
    const double lineSlack = kTermBound * blen * FBoxMagnitude;
    bool scanned = false;
    for (int32_t r = rowLo; r <= rowHi; ++r) {
      const double y0 = (r - 1) * FCellHeight + FMinY;
      const double y1 = r * FCellHeight + FMinY;
      const double gy = std::max({y0 - goy, 0.0, goy - y1});
      int32_t rowColLo = colLo, rowColHi = colHi;
      if (!gatherAll) {
        // The row's cells within the disc's chord at this row, as above.
        const double halfWidth = HalfChord(r2, gy * gy);
        if (halfWidth < 0) continue;
        if (std::isfinite(halfWidth)) {
          int32_t first = 0, last = 0, row = 0;
          static_cast<void>(CellOfXY(first, row, gox - halfWidth, goy));
          static_cast<void>(CellOfXY(last, row, gox + halfWidth, goy));
          rowColLo = std::max(colLo, first - 1);
          rowColHi = std::min(colHi, last + 1);
        }
      }
      for (int32_t c = rowColLo; c <= rowColHi; ++c) {
        const int32_t h = HeadOfCell(CellNumber(c, r));
        if (FScanned.Contains(h)) continue;
        if (!HeadHoldsPoints(h)) continue;
        const double x0 = (c - 1) * FCellWidth + FMinX;
        const double x1 = c * FCellWidth + FMinX;
        if (!gatherAll) {
          const double gx = std::max({x0 - gox, 0.0, gox - x1});
          if (gx * gx + gy * gy > r2) continue;
        }
        // Without a disc, still only the cells that reach the left side.
        if (!CellReachesLeft(x0, x1, y0, y1, xa, ya, bx, by, lineSlack)) continue;
        ScanHead(h);
        scanned = true;
      }
    }
    // The ranking depends on the candidates alone: without new ones it stands.
    if (!scanned) return true;
    ResolveTies(A, B);
    if (FSearch.Best == best) return true;
  }
}

}  // namespace varnel
