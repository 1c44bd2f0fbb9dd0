#include "base/crossing.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/numeric.hpp"
#include "base/robust_predicates.hpp"

namespace varnel {

namespace {

// ---------------------------------------------------------------------------
// Meeting point of two crossing segments, rounded correctly to doubles, so
// that one crossing has the same bits whichever pair of segments through it
// it is computed from. Arithmetic in long double (64-bit significand, an
// exponent range far beyond any product of three coordinates up to
// kMaxCrossCoordinate): values as unevaluated pairs hi + lo, or as exact
// expansions where that is not enough.

using LDouble = long double;

inline void TwoSum(LDouble a, LDouble b, LDouble& x, LDouble& y) {
  x = a + b;
  const LDouble bv = x - a;
  const LDouble av = x - bv;
  y = (a - av) + (b - bv);
}

inline void Split(LDouble a, LDouble& hi, LDouble& lo) {
  const LDouble c = 4294967297.0L * a;  // 2^32 + 1: halves of 32 bits
  const LDouble big = c - a;
  hi = c - big;
  lo = a - hi;
}

inline void TwoProduct(LDouble a, LDouble b, LDouble& x, LDouble& y) {
  x = a * b;
  LDouble ahi = 0, alo = 0, bhi = 0, blo = 0;
  Split(a, ahi, alo);
  Split(b, bhi, blo);
  const LDouble err1 = x - ahi * bhi;
  const LDouble err2 = err1 - alo * bhi;
  const LDouble err3 = err2 - ahi * blo;
  y = alo * blo - err3;
}

// A nonoverlapping expansion, components in increasing magnitude, no zeros:
// its sign is that of its last component.
using TExpansion = std::vector<LDouble>;

void Grow(TExpansion& e, LDouble b) {
  LDouble q = b;
  size_t out = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    LDouble sum = 0, tail = 0;
    TwoSum(q, e[i], sum, tail);
    q = sum;
    if (tail != 0) e[out++] = tail;
  }
  e.resize(out);
  if (q != 0) e.push_back(q);
}

void AddProduct(TExpansion& e, LDouble a, LDouble b) {
  LDouble x = 0, y = 0;
  TwoProduct(a, b, x, y);
  Grow(e, y);
  Grow(e, x);
}

int SignOf(const TExpansion& e) {
  if (e.empty()) return 0;
  return e.back() > 0 ? 1 : -1;
}

// (b2 - b1) x (a - b1), exactly.
TExpansion OrientExpansion(const TPointXY& b1, const TPointXY& b2, const TPointXY& a) {
  LDouble u[2][2], v[2][2];  // [x/y][hi/lo]
  TwoSum(b2.X, -static_cast<LDouble>(b1.X), u[0][0], u[0][1]);
  TwoSum(b2.Y, -static_cast<LDouble>(b1.Y), u[1][0], u[1][1]);
  TwoSum(a.X, -static_cast<LDouble>(b1.X), v[0][0], v[0][1]);
  TwoSum(a.Y, -static_cast<LDouble>(b1.Y), v[1][0], v[1][1]);
  TExpansion e;
  for (const LDouble f : u[0]) {
    for (const LDouble g : v[1]) AddProduct(e, f, g);
  }
  for (const LDouble f : u[1]) {
    for (const LDouble g : v[0]) AddProduct(e, -f, g);
  }
  return e;
}

// A value as hi + lo with |lo| <= half an ulp of hi.
struct TPair {
  LDouble Hi = 0, Lo = 0;
};

TPair Normalized(LDouble a, LDouble b) {
  TPair p;
  TwoSum(a, b, p.Hi, p.Lo);
  return p;
}

// (b2 - b1) x (a - b1) within 2^-90 of itself.
TPair OrientPair(const TPointXY& b1, const TPointXY& b2, const TPointXY& a) {
  LDouble ux = 0, uxl = 0, uy = 0, uyl = 0, vx = 0, vxl = 0, vy = 0, vyl = 0;
  TwoSum(b2.X, -static_cast<LDouble>(b1.X), ux, uxl);
  TwoSum(b2.Y, -static_cast<LDouble>(b1.Y), uy, uyl);
  TwoSum(a.X, -static_cast<LDouble>(b1.X), vx, vxl);
  TwoSum(a.Y, -static_cast<LDouble>(b1.Y), vy, vyl);
  if (uxl == 0 && uyl == 0 && vxl == 0 && vyl == 0) {
    LDouble ph = 0, pl = 0, qh = 0, ql = 0, s = 0, e = 0;
    TwoProduct(ux, vy, ph, pl);
    TwoProduct(uy, vx, qh, ql);
    TwoSum(ph, -qh, s, e);
    const TPair d = Normalized(s, (e + pl) - ql);
    // The tail's two roundings err by 2^-127 of |p| + |q|; with at most 30
    // bits cancelled that is below 2^-90 of the value.
    if (std::fabs(d.Hi) * 0x1p30L >= std::fabs(ph) + std::fabs(qh)) return d;
  }
  TExpansion x = OrientExpansion(b1, b2, a);
  LDouble hi = 0;
  for (const LDouble c : x) hi += c;
  Grow(x, -hi);
  LDouble lo = 0;
  for (const LDouble c : x) lo += c;
  return Normalized(hi, lo);
}

bool LexLess(const TPointXY& a, const TPointXY& b) {
  return a.X < b.X || (a.X == b.X && a.Y < b.Y);
}

bool SamePoint(const TPointXY& a, const TPointXY& b) { return a.X == b.X && a.Y == b.Y; }

double Even(double a, double b) { return (std::bit_cast<uint64_t>(a) & 1) == 0 ? a : b; }

// The exact value (e1 w1 + e2 w2) / (w1 + w2), w1 = -o2, w2 = o1, rounded to
// the nearest double (halves to even), starting the search from Guess.
double RoundExactly(double e1, double e2, const TExpansion& o1, const TExpansion& o2,
                    double Guess) {
  TExpansion n, d;
  for (const LDouble c : o2) AddProduct(n, c, -static_cast<LDouble>(e1));
  for (const LDouble c : o1) AddProduct(n, c, static_cast<LDouble>(e2));
  d = o1;
  for (const LDouble c : o2) Grow(d, -c);
  const int sd = SignOf(d);
  // The caller's guess can be far off where the ends' magnitudes dwarf the
  // value (cancellation); the expansions' sums give one within a few ulps,
  // so the stepping below always reaches the rounded value.
  LDouble nSum = 0, dSum = 0;
  for (const LDouble v : n) nSum += v;
  for (const LDouble v : d) dSum += v;
  if (dSum != 0) {
    const double near = static_cast<double>(nSum / dSum);
    if (std::isfinite(near)) Guess = near;
  }
  // Sign of value - m.
  auto compare = [&](LDouble m) {
    TExpansion t = n;
    for (const LDouble c : d) AddProduct(t, c, -m);
    return SignOf(t) * sd;
  };
  double c = Guess;
  for (int step = 0; step < 64; ++step) {
    const double up = std::nextafter(c, INFINITY);
    const int above = compare((static_cast<LDouble>(c) + up) / 2);
    if (above > 0) {
      c = up;
      continue;
    }
    if (above == 0) return Even(c, up);
    const double down = std::nextafter(c, -INFINITY);
    const int below = compare((static_cast<LDouble>(c) + down) / 2);
    if (below < 0) {
      c = down;
      continue;
    }
    if (below == 0) return Even(down, c);
    return c;
  }
  return c;
}

// One coordinate of the crossing from a segment's ends e1, e2 and the
// orientations o1, o2 of those ends against the other segment (of opposite
// signs): the weighted mean (e1 (-o2) + e2 o1) / (o1 - o2), correctly rounded.
double CrossingCoordinate(double e1, double e2, const TPair& o1, const TPair& o2,
                          const TPointXY& b1, const TPointXY& b2, const TPointXY& a1,
                          const TPointXY& a2) {
  // Numerator and denominator as pairs; the weights have one sign, so the
  // denominator does not cancel.
  LDouble t1 = 0, t1l = 0, t2 = 0, t2l = 0;
  TwoProduct(e1, -o2.Hi, t1, t1l);
  TwoProduct(e2, o1.Hi, t2, t2l);
  LDouble s = 0, se = 0;
  TwoSum(t1, t2, s, se);
  const TPair num = Normalized(s, se + (t1l + e1 * -o2.Lo) + (t2l + e2 * o1.Lo));
  LDouble dh = 0, dl = 0;
  TwoSum(o1.Hi, -o2.Hi, dh, dl);
  const TPair den = Normalized(dh, dl + (o1.Lo - o2.Lo));
  const LDouble q1 = num.Hi / den.Hi;
  LDouble ph = 0, pl = 0;
  TwoProduct(q1, den.Hi, ph, pl);
  const LDouble q2 = ((((num.Hi - ph) - pl) + num.Lo) - q1 * den.Lo) / den.Hi;
  // |q1 + q2 - value| is below 2^-80 of the larger end (2^-90 from the
  // orientations, twice, and the pair arithmetic), plus the tiny floor.
  const LDouble bound = 0x1p-80L * std::max(std::fabs(static_cast<LDouble>(e1)),
                                            std::fabs(static_cast<LDouble>(e2))) +
                        0x1p-16000L;
  double c = static_cast<double>(q1);
  for (int step = 0; step < 4; ++step) {
    const LDouble t = (q1 - c) + q2;  // the value less c, within the bound
    const LDouble up = (static_cast<LDouble>(std::nextafter(c, INFINITY)) - c) / 2;
    const LDouble down = (c - static_cast<LDouble>(std::nextafter(c, -INFINITY))) / 2;
    const LDouble slack = bound + std::fabs(t) * 0x1p-62L;
    if (t > -down + slack && t < up - slack) return c;
    if (t > up + slack) {
      c = std::nextafter(c, INFINITY);
    } else if (t < -down - slack) {
      c = std::nextafter(c, -INFINITY);
    } else {
      break;  // too near a rounding boundary: decide exactly
    }
  }
  return RoundExactly(e1, e2, OrientExpansion(b1, b2, a1), OrientExpansion(b1, b2, a2), c);
}

double ClampToBoth(double v, double a1, double a2, double b1, double b2) {
  const double lo = std::max(std::min(a1, a2), std::min(b1, b2));
  const double hi = std::min(std::max(a1, a2), std::max(b1, b2));
  return std::clamp(v, lo, hi) + 0.0;  // never -0
}

int Orient(const TPointXY& a, const TPointXY& b, const TPointXY& c) {
  return Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y);
}

// Double epsilon used for conservative floating-point ranges.
constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr int32_t kMaxGridSide = 3000;
// Cells at most this many times the vertex count: a dense cluster refines
// a grid, but never into a sea of empty cells.
constexpr int32_t kMaxCellsPerVertex = 2;
constexpr int32_t kMinCellCap = 16;

}  // namespace

const char* CrossFailureText(TCrossFailure Failure) {
  switch (Failure) {
    case TCrossFailure::None:
      return "no failure";
    case TCrossFailure::NoVertices:
      return "there is nothing to search: no vertices";
    case TCrossFailure::NonFinite:
      return "a coordinate is not a finite number (NaN or infinite)";
    case TCrossFailure::TooLarge:
      return "a coordinate is beyond 1e150 in magnitude, too large to compute crossings exactly";
  }
  return "unknown failure";
}

TPointXY CrossingPoint(const TPointXY& A1, const TPointXY& A2, const TPointXY& B1,
                       const TPointXY& B2) {
  // Canonical order (each segment's ends, then the two segments), so that
  // even the rare exact search starts from the same guess.
  TPointXY a1 = A1, a2 = A2, b1 = B1, b2 = B2;
  if (LexLess(a2, a1)) std::swap(a1, a2);
  if (LexLess(b2, b1)) std::swap(b1, b2);
  if (LexLess(b1, a1) || (SamePoint(a1, b1) && LexLess(b2, a2))) {
    std::swap(a1, b1);
    std::swap(a2, b2);
  }
  const TPair o1 = OrientPair(b1, b2, a1);
  const TPair o2 = OrientPair(b1, b2, a2);
  const double x = CrossingCoordinate(a1.X, a2.X, o1, o2, b1, b2, a1, a2);
  const double y = CrossingCoordinate(a1.Y, a2.Y, o1, o2, b1, b2, a1, a2);
  return {ClampToBoth(x, a1.X, a2.X, b1.X, b2.X), ClampToBoth(y, a1.Y, a2.Y, b1.Y, b2.Y)};
}

// ---------------------------------------------------------------------------

int32_t TCrossPointMap::FindOrInsert(const TCrossPointKey& Key, int32_t Number, bool& Inserted) {
  if ((FUsed + 1) * 2 > FSlots.size()) Rehash(std::max<size_t>(64, FSlots.size() * 2));
  const size_t mask = FSlots.size() - 1;
  uint64_t h = Key.X * 0x9e3779b97f4a7c15ULL ^ (Key.Y + 0x632be59bd9b4e019ULL);
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
    TSlot& slot = FSlots[i];
    if (slot.Number == 0) {
      slot.Key = Key;
      slot.Number = Number;
      ++FUsed;
      Inserted = true;
      return Number;
    }
    if (slot.Key == Key) {
      Inserted = false;
      return slot.Number;
    }
  }
}

void TCrossPointMap::Rehash(size_t Capacity) {
  std::vector<TSlot> old(Capacity);
  old.swap(FSlots);
  FUsed = 0;
  for (const TSlot& s : old) {
    bool inserted = false;
    if (s.Number != 0) FindOrInsert(s.Key, s.Number, inserted);
  }
}

void TCrossPointMap::Reset() {
  if (FUsed == 0) return;
  std::fill(FSlots.begin(), FSlots.end(), TSlot{});
  FUsed = 0;
}

void TCrossPointMap::Release() {
  std::vector<TSlot>().swap(FSlots);
  FUsed = 0;
}

// ---------------------------------------------------------------------------

TIntersect::TIntersect() { Clear(); }

TIntersect::~TIntersect() { Clear(); }

void TIntersect::Clear() {
  ClearVertices();
  ClearSegments();
}

void TIntersect::ClearVertices() {
  std::vector<TCrossVertex>().swap(FVertices);
  FMinX = FMinY = kEmptyMin;
  FMaxX = FMaxY = kEmptyMax;
  FPolylineCounter = 0;
  FPointsOnSegmentsCount = 0;
  FCrossingCount = 0;
  FFailure = TCrossFailure::None;
}

void TIntersect::ClearSegments() {
  std::vector<TCrossSegment>().swap(FSegments);
  FCols = FRows = 0;
  std::vector<int32_t>().swap(FSegCellStart);
  std::vector<int32_t>().swap(FSegCells);
  std::vector<int32_t>().swap(FCellSegStart);
  std::vector<int32_t>().swap(FCellSegs);
  ResetResults();
  FCrossingPoints.Clear();
  FSide1Keys.Clear();
  FSide2Keys.Clear();
  FSide1EndVertices.Clear();
  FSide2EndVertices.Clear();
  FSide1Positions.Clear();
  FSide2Positions.Clear();
  FPointsOnSegments.Clear();
  FDuplicateVertices.Clear();
  FSplitPoints.Clear();
  FSplitPositions.Clear();
  std::vector<TSplitRecord>().swap(FSplits);
  FPointIndex.Release();
}

void TIntersect::ResetResults() {
  FCrossingCount = 0;
  FPointsOnSegmentsCount = 0;
  FPendingSplits = 0;
  FCrossingPoints.Reset();
  FSide1Keys.Reset();
  FSide2Keys.Reset();
  FSide1EndVertices.Reset();
  FSide2EndVertices.Reset();
  FSide1Positions.Reset();
  FSide2Positions.Reset();
  FPointsOnSegments.Reset();
  FDuplicateVertices.Reset();
  FSplits.clear();
  FPointIndex.Reset();
}

int32_t TIntersect::AddVertex(double X, double Y, int32_t Tag2, int32_t Tag1, int32_t SourceIndex,
                              bool ChainEnd) {
  const int32_t id = static_cast<int32_t>(FVertices.size()) + 1;
  FVertices.push_back(TCrossVertex{id, X, Y, Tag1, Tag2, SourceIndex, ChainEnd});
  if (X < FMinX) FMinX = X;
  if (X > FMaxX) FMaxX = X;
  if (Y < FMinY) FMinY = Y;
  if (Y > FMaxY) FMaxY = Y;
  return id;
}

bool TIntersect::AddSegment(int32_t VertexA, int32_t VertexB, int32_t EndFlag, int32_t Attr,
                            int32_t PolylineId, int32_t Position) {
  const int32_t n = VertexCount();
  if (VertexA < 1 || VertexB < 1 || VertexA > n || VertexB > n || VertexA == VertexB) return false;
  FSegments.push_back(
      TCrossSegment{VertexA, VertexB, EndFlag, Attr, static_cast<double>(PolylineId), Position});
  return true;
}

bool TIntersect::AddFreePoint(double X, double Y) {
  AddVertex(X, Y, 0, 0, 0, false);
  return true;
}

bool TIntersect::AddPolyline(const TPointXY* Points, const int32_t* RingSizes, int32_t RingCount,
                             int32_t Tag2, int32_t Tag1, int32_t Attr, int32_t PolylineId) {
  if (RingCount < 1 || Points == nullptr || RingSizes == nullptr) return false;
  for (int32_t k = 0; k < RingCount; ++k) {
    if (RingSizes[k] < 0) return false;
  }
  FPolylineCounter =
      PolylineId == 0 ? SaturateToInt32(static_cast<int64_t>(FPolylineCounter) + 1) : PolylineId;
  const int32_t id = FPolylineCounter;
  std::vector<int32_t> kept;  // 0-based indices into Points of the ring's distinct vertices
  int64_t offset = 0;
  for (int32_t k = 0; k < RingCount; ++k) {
    const int32_t n = RingSizes[k];
    kept.clear();
    for (int32_t j = 0; j < n; ++j) {
      const int64_t i = offset + j;
      // Repeated vertices in a row are one vertex.
      if (!kept.empty() && SamePoint(Points[kept.back()], Points[i])) continue;
      kept.push_back(static_cast<int32_t>(i));
    }
    offset += n;
    // A ring whose last vertex repeats its first is a closed loop; a vertex
    // on its closing segment goes before that repeated vertex.
    int32_t closingPosition = 0;
    if (kept.size() >= 3 && SamePoint(Points[kept.back()], Points[kept.front()])) {
      closingPosition = kept.back() + 1;
      kept.pop_back();
    }
    const bool closed = closingPosition != 0;
    const size_t m = kept.size();
    if (m < 2) continue;
    const int32_t first = VertexCount() + 1;
    for (size_t i = 0; i < m; ++i) {
      const TPointXY& p = Points[kept[i]];
      AddVertex(p.X, p.Y, Tag2, Tag1, kept[i] + 1, !closed && (i == 0 || i + 1 == m));
    }
    const size_t segments = closed ? m : m - 1;
    for (size_t i = 0; i < segments; ++i) {
      const int32_t endFlag = (i == 0 || i + 1 == segments) ? 1 : 0;
      const int32_t a = first + static_cast<int32_t>(i);
      if (i + 1 < m) {
        AddSegment(a, a + 1, endFlag, Attr, id, kept[i + 1] + 1);
      } else {
        AddSegment(a, first, endFlag, Attr, id, closingPosition);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Grid. Column c (1-based) covers [ColBorder(c - 1), ColBorder(c)]; a point
// belongs to the column whose half-open range holds it (the last closed), and
// ColOf finds exactly that column, so a vertex's cell and the cell
// rectangles never disagree.

double TIntersect::ColBorder(int32_t C) const {
  if (C <= 0) return FMinX;
  if (C >= FCols) return FMaxX;
  return std::min(FMinX + C * FCellWidth, FMaxX);
}

double TIntersect::RowBorder(int32_t R) const {
  if (R <= 0) return FMinY;
  if (R >= FRows) return FMaxY;
  return std::min(FMinY + R * FCellHeight, FMaxY);
}

int32_t TIntersect::ColOf(double X) const {
  if (FCols <= 1) return 1;
  int32_t c = std::clamp(TruncToInt32((X - FMinX) / FCellWidth) + 1, 1, FCols);
  while (c > 1 && X < ColBorder(c - 1)) --c;
  while (c < FCols && X >= ColBorder(c)) ++c;
  return c;
}

int32_t TIntersect::RowOf(double Y) const {
  if (FRows <= 1) return 1;
  int32_t r = std::clamp(TruncToInt32((Y - FMinY) / FCellHeight) + 1, 1, FRows);
  while (r > 1 && Y < RowBorder(r - 1)) --r;
  while (r < FRows && Y >= RowBorder(r)) ++r;
  return r;
}

void TIntersect::SetGrid(double Cols, double Rows) {
  // Capped in double, before any conversion.
  Cols = std::clamp(std::floor(Cols), 1.0, static_cast<double>(kMaxGridSide));
  Rows = std::clamp(std::floor(Rows), 1.0, static_cast<double>(kMaxGridSide));
  const double cap = std::max(static_cast<double>(kMinCellCap),
                              static_cast<double>(kMaxCellsPerVertex) * VertexCount());
  if (Cols * Rows > cap) {
    const double f = std::sqrt(cap / (Cols * Rows));
    Cols = std::max(1.0, std::floor(Cols * f));
    Rows = std::max(1.0, std::floor(Rows * f));
  }
  FCols = static_cast<int32_t>(Cols);
  FRows = static_cast<int32_t>(Rows);
  FCellWidth = (FMaxX - FMinX) / FCols;
  FCellHeight = (FMaxY - FMinY) / FRows;
}

double TIntersect::MeanCellFill() const {
  std::vector<int32_t> counts(static_cast<size_t>(FCols) * static_cast<size_t>(FRows), 0);
  for (const TCrossVertex& v : FVertices) {
    if (v.Id == 0) continue;
    ++counts[static_cast<size_t>(RowOf(v.Y) - 1) * static_cast<size_t>(FCols) +
             static_cast<size_t>(ColOf(v.X) - 1)];
  }
  int64_t sum = 0, cells = 0;
  for (const int32_t c : counts) {
    if (c >= 2) {
      sum += c;
      ++cells;
    }
  }
  return cells == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(cells);
}

void TIntersect::SizeGrid() {
  const double cells = std::max(1, VertexCount() / FTargetPerCell);
  const double w = FMaxX - FMinX;
  const double h = FMaxY - FMinY;
  // The side of a square cell; a box of no width or no height gets a grid
  // of one column or one row.
  double size = 0;
  if (w > 0 && h > 0) {
    size = std::sqrt(w) * std::sqrt(h) / std::sqrt(cells);  // no underflow of w * h
  } else {
    size = std::max(w, h) / cells;
  }
  auto apply = [&](double side) {
    if (!(side > 0)) {
      SetGrid(1, 1);
      return;
    }
    SetGrid(w > 0 ? w / side + 1 : 1, h > 0 ? h / side + 1 : 1);
  };
  apply(size);
  const double mean = MeanCellFill();
  if (mean > 1.5 * FTargetPerCell) {
    apply(size / (mean / FTargetPerCell / 1.3));
  }
}

bool TIntersect::SegmentMeetsCell(const TPointXY& A, const TPointXY& B, int32_t C,
                                  int32_t R) const {
  const double x0 = ColBorder(C - 1), x1 = ColBorder(C);
  const double y0 = RowBorder(R - 1), y1 = RowBorder(R);
  if (std::max(A.X, B.X) < x0 || std::min(A.X, B.X) > x1) return false;
  if (std::max(A.Y, B.Y) < y0 || std::min(A.Y, B.Y) > y1) return false;
  // The segment's line must not leave all four corners strictly on one side.
  const int s1 = Orient2dSign(A.X, A.Y, B.X, B.Y, x0, y0);
  const int s2 = Orient2dSign(A.X, A.Y, B.X, B.Y, x1, y0);
  const int s3 = Orient2dSign(A.X, A.Y, B.X, B.Y, x1, y1);
  const int s4 = Orient2dSign(A.X, A.Y, B.X, B.Y, x0, y1);
  return !((s1 > 0 && s2 > 0 && s3 > 0 && s4 > 0) || (s1 < 0 && s2 < 0 && s3 < 0 && s4 < 0));
}

// Appends the cells segment S meets, ascending: per row, the columns that a
// conservative floating-point range of the segment within that row allows,
// each confirmed exactly.
void TIntersect::RegisterSegment(int32_t S, std::vector<int32_t>& Cells) const {
  const TCrossSegment& seg = Segment(S);
  const TPointXY a{Vertex(seg.VertexA).X, Vertex(seg.VertexA).Y};
  const TPointXY b{Vertex(seg.VertexB).X, Vertex(seg.VertexB).Y};
  const int32_t c1 = ColOf(std::min(a.X, b.X)), c2 = ColOf(std::max(a.X, b.X));
  const int32_t r1 = RowOf(std::min(a.Y, b.Y)), r2 = RowOf(std::max(a.Y, b.Y));
  if (c1 == c2 && r1 == r2) {
    Cells.push_back((r1 - 1) * FCols + c1);
    return;
  }
  const double slack =
      8 * kEps * (std::fabs(a.X) + std::fabs(b.X)) + 8 * std::numeric_limits<double>::min();
  for (int32_t r = r1; r <= r2; ++r) {
    int32_t lo = c1, hi = c2;
    if (r1 != r2 && c1 != c2) {
      const double ylo = std::max(RowBorder(r - 1), std::min(a.Y, b.Y));
      const double yhi = std::min(RowBorder(r), std::max(a.Y, b.Y));
      const double slope = (b.X - a.X) / (b.Y - a.Y);
      const double xa = a.X + (ylo - a.Y) * slope;
      const double xb = a.X + (yhi - a.Y) * slope;
      const double xl = std::min(xa, xb), xh = std::max(xa, xb);
      const double s = slack + 2 * kEps * (std::fabs(xl) + std::fabs(xh));
      lo = std::max(c1, ColOf(xl - s));
      hi = std::min(c2, ColOf(xh + s));
    }
    for (int32_t c = lo; c <= hi; ++c) {
      if (SegmentMeetsCell(a, b, c, r)) Cells.push_back((r - 1) * FCols + c);
    }
  }
}

void TIntersect::BuildSegmentGrid() {
  const int32_t n = SegmentCount();
  const size_t cellCount = static_cast<size_t>(FCols) * static_cast<size_t>(FRows);
  FSegCellStart.assign(static_cast<size_t>(n) + 1, 0);
  FSegCells.clear();
  for (int32_t s = 1; s <= n; ++s) {
    RegisterSegment(s, FSegCells);
    FSegCellStart[static_cast<size_t>(s)] = static_cast<int32_t>(FSegCells.size());
  }
  FCellSegStart.assign(cellCount + 1, 0);
  for (const int32_t c : FSegCells) ++FCellSegStart[static_cast<size_t>(c)];
  for (size_t c = 1; c <= cellCount; ++c) FCellSegStart[c] += FCellSegStart[c - 1];
  FCellSegs.assign(FSegCells.size(), 0);
  std::vector<int32_t> fill(FCellSegStart.begin(), FCellSegStart.end() - 1);
  for (int32_t s = 1; s <= n; ++s) {
    for (int32_t i = FSegCellStart[static_cast<size_t>(s - 1)];
         i < FSegCellStart[static_cast<size_t>(s)]; ++i) {
      const size_t c = static_cast<size_t>(FSegCells[static_cast<size_t>(i)] - 1);
      FCellSegs[static_cast<size_t>(fill[c]++)] = s;
    }
  }
}

// True when Cell is the first cell, in number order, that S and T share: a
// pair listed together in several cells is compared once.
bool TIntersect::FirstCommonCell(int32_t S, int32_t T, int32_t Cell) const {
  const int32_t* s = FSegCells.data() + FSegCellStart[static_cast<size_t>(S - 1)];
  const int32_t* se = FSegCells.data() + FSegCellStart[static_cast<size_t>(S)];
  const int32_t* t = FSegCells.data() + FSegCellStart[static_cast<size_t>(T - 1)];
  const int32_t* te = FSegCells.data() + FSegCellStart[static_cast<size_t>(T)];
  if (se - s == 1 || te - t == 1) return true;
  while (s != se && t != te) {
    if (*s == *t) return *s == Cell;
    if (*s < *t) {
      ++s;
    } else {
      ++t;
    }
  }
  return false;
}

bool TIntersect::CheckCoordinates() {
  for (const TCrossVertex& v : FVertices) {
    if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
      FFailure = TCrossFailure::NonFinite;
      return false;
    }
  }
  for (const TCrossVertex& v : FVertices) {
    if (std::fabs(v.X) > kMaxCrossCoordinate || std::fabs(v.Y) > kMaxCrossCoordinate) {
      FFailure = TCrossFailure::TooLarge;
      return false;
    }
  }
  return true;
}

bool TIntersect::FindCrossings(int32_t Mode, bool SkipChecks, TCrossHitList* Hits) {
  if (Hits != nullptr) Hits->ClearHits();
  ResetResults();
  FFailure = TCrossFailure::None;
  if (FVertices.empty()) {
    FFailure = TCrossFailure::NoVertices;
    return false;
  }
  if (!CheckCoordinates()) return false;
  SizeGrid();
  BuildSegmentGrid();
  if (!SkipChecks) {
    FindDuplicateVertices();
    FindPointsOnSegments();
  }
  SearchCrossings(Mode, Hits);
  FSplitsOrdered = FSplits.empty();
  return true;
}

void TIntersect::SearchCrossings(int32_t Mode, TCrossHitList* Hits) {
  const size_t cellCount = FCellSegStart.empty() ? 0 : FCellSegStart.size() - 1;
  for (size_t c = 0; c < cellCount; ++c) {
    const int32_t begin = FCellSegStart[c], end = FCellSegStart[c + 1];
    const int32_t cell = static_cast<int32_t>(c) + 1;
    for (int32_t j = begin; j < end; ++j) {
      const int32_t s = FCellSegs[static_cast<size_t>(j)];
      const TCrossSegment& S = Segment(s);
      const TCrossVertex& p1 = Vertex(S.VertexA);
      const TCrossVertex& p2 = Vertex(S.VertexB);
      const double sx0 = std::min(p1.X, p2.X), sx1 = std::max(p1.X, p2.X);
      const double sy0 = std::min(p1.Y, p2.Y), sy1 = std::max(p1.Y, p2.Y);
      for (int32_t k = j + 1; k < end; ++k) {
        const int32_t t = FCellSegs[static_cast<size_t>(k)];
        const TCrossSegment& T = Segment(t);
        if (Mode == 1 && S.PolylineId != T.PolylineId) continue;
        if (Mode >= 2 && S.PolylineId == T.PolylineId) continue;
        const TCrossVertex& q1 = Vertex(T.VertexA);
        const TCrossVertex& q2 = Vertex(T.VertexB);
        if (std::max(q1.X, q2.X) < sx0 || std::min(q1.X, q2.X) > sx1) continue;
        if (std::max(q1.Y, q2.Y) < sy0 || std::min(q1.Y, q2.Y) > sy1) continue;
        if (!FirstCommonCell(s, t, cell)) continue;
        ComparePair(s, t, Hits);
      }
    }
  }
}

void TIntersect::ComparePair(int32_t S, int32_t T, TCrossHitList* Hits) {
  const TCrossSegment& s = Segment(S);
  const TCrossSegment& t = Segment(T);
  const TCrossVertex& vp1 = Vertex(s.VertexA);
  const TCrossVertex& vp2 = Vertex(s.VertexB);
  const TCrossVertex& vq1 = Vertex(t.VertexA);
  const TCrossVertex& vq2 = Vertex(t.VertexB);
  const TPointXY p1{vp1.X, vp1.Y}, p2{vp2.X, vp2.Y}, q1{vq1.X, vq1.Y}, q2{vq2.X, vq2.Y};
  const int o1 = Orient(p1, p2, q1);
  const int o2 = Orient(p1, p2, q2);
  if (o1 * o2 > 0) return;
  const int o3 = Orient(q1, q2, p1);
  const int o4 = Orient(q1, q2, p2);
  if (o3 * o4 > 0) return;

  // Neighbours: consecutive segments of one ring, sharing a vertex.
  const bool nbAtSB = s.VertexB == t.VertexA;  // shared vertex p2 = q1
  const bool nbAtSA = t.VertexB == s.VertexA;  // shared vertex p1 = q2
  auto sharedNeighbourVertex = [&](const TPointXY& P) {
    return (nbAtSB && SamePoint(P, p2)) || (nbAtSA && SamePoint(P, p1));
  };

  TPointXY P;
  if (o1 == 0 && o2 == 0) {
    // Collinear: the meeting is the overlap of the two, ordered
    // lexicographically, which is the order along their common line.
    TPointXY slo = p1, shi = p2, tlo = q1, thi = q2;
    if (LexLess(shi, slo)) std::swap(slo, shi);
    if (LexLess(thi, tlo)) std::swap(tlo, thi);
    const TPointXY lo = LexLess(slo, tlo) ? tlo : slo;
    const TPointXY hi = LexLess(shi, thi) ? shi : thi;
    if (LexLess(hi, lo)) return;
    if (!SamePoint(lo, hi)) {
      if (!sharedNeighbourVertex(lo)) RecordCrossing(lo, S, T, Hits);
      if (!sharedNeighbourVertex(hi)) RecordCrossing(hi, S, T, Hits);
      return;
    }
    P = lo;  // touching at one point, an end of both
  } else if (o1 == 0) {
    P = q1;
  } else if (o2 == 0) {
    P = q2;
  } else if (o3 == 0) {
    P = p1;
  } else if (o4 == 0) {
    P = p2;
  } else {
    P = CrossingPoint(p1, p2, q1, q2);
  }
  if (sharedNeighbourVertex(P)) return;
  // Chains joined end to end: P an end of an open chain for both.
  const bool sEnd = (SamePoint(P, p1) && vp1.ChainEnd) || (SamePoint(P, p2) && vp2.ChainEnd);
  const bool tEnd = (SamePoint(P, q1) && vq1.ChainEnd) || (SamePoint(P, q2) && vq2.ChainEnd);
  if (sEnd && tEnd) return;
  RecordCrossing(P, S, T, Hits);
}

void TIntersect::RecordCrossing(const TPointXY& P, int32_t S, int32_t T, TCrossHitList* Hits) {
  bool inserted = false;
  FPointIndex.FindOrInsert(KeyOf(P), FCrossingCount + 1, inserted);
  if (inserted) {
    const TCrossSegment& s = Segment(S);
    const TCrossSegment& t = Segment(T);
    ++FCrossingCount;
    FCrossingPoints.Add(P);
    FSide1Keys.Add(TPointXY{static_cast<double>(s.Attr), s.PolylineId});
    FSide2Keys.Add(TPointXY{static_cast<double>(t.Attr), t.PolylineId});
    FSide1EndVertices.Add(s.VertexB);
    FSide2EndVertices.Add(t.VertexB);
    FSide1Positions.Add(s.Position);
    FSide2Positions.Add(t.Position);
    if (Hits != nullptr) {
      Hits->AddHit(TCrossHit{s.Attr, RoundToInt32(s.PolylineId), s.Position, P.X, P.Y});
    }
  }
  AddSplit(P, S);
  AddSplit(P, T);
}

void TIntersect::AddSplit(const TPointXY& P, int32_t S) {
  const TCrossSegment& s = Segment(S);
  const TCrossVertex& a = Vertex(s.VertexA);
  const TCrossVertex& b = Vertex(s.VertexB);
  if ((P.X == a.X && P.Y == a.Y) || (P.X == b.X && P.Y == b.Y)) return;  // a vertex already
  TSplitRecord r;
  r.X = P.X;
  r.Y = P.Y;
  r.EndX = b.X;
  r.EndY = b.Y;
  r.PolylineId = s.PolylineId;
  r.Attr = s.Attr;
  r.Segment = S;
  r.EndVertex = s.VertexB;
  r.Position = s.Position;
  FSplits.push_back(r);
}

void TIntersect::FindDuplicateVertices() {
  std::vector<int32_t> order;
  order.reserve(FVertices.size());
  for (const TCrossVertex& v : FVertices) {
    if (v.Id > 0) order.push_back(v.Id);
  }
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const TCrossVertex& u = Vertex(a);
    const TCrossVertex& v = Vertex(b);
    return u.X < v.X || (u.X == v.X && u.Y < v.Y);
  });
  for (size_t i = 1; i < order.size(); ++i) {
    const TCrossVertex& u = Vertex(order[i - 1]);
    const TCrossVertex& v = Vertex(order[i]);
    const bool same = u.X == v.X && u.Y == v.Y;
    const bool firstOfRun =
        i < 2 || !(Vertex(order[i - 2]).X == u.X && Vertex(order[i - 2]).Y == u.Y);
    if (same && firstOfRun) FDuplicateVertices.Add(TPointXY{u.X + 0.0, u.Y + 0.0});
  }
}

void TIntersect::FindPointsOnSegments() {
  TCrossPointMap seen;
  for (const TCrossVertex& v : FVertices) {
    if (v.Id == 0 || v.SourceIndex != 0) continue;
    const size_t cell = static_cast<size_t>(RowOf(v.Y) - 1) * static_cast<size_t>(FCols) +
                        static_cast<size_t>(ColOf(v.X) - 1);
    for (int32_t i = FCellSegStart[cell]; i < FCellSegStart[cell + 1]; ++i) {
      const TCrossSegment& s = Segment(FCellSegs[static_cast<size_t>(i)]);
      const TCrossVertex& a = Vertex(s.VertexA);
      const TCrossVertex& b = Vertex(s.VertexB);
      if (v.X < std::min(a.X, b.X) || v.X > std::max(a.X, b.X)) continue;
      if (v.Y < std::min(a.Y, b.Y) || v.Y > std::max(a.Y, b.Y)) continue;
      if (Orient2dSign(a.X, a.Y, b.X, b.Y, v.X, v.Y) != 0) continue;
      const TPointXY p{v.X + 0.0, v.Y + 0.0};
      bool inserted = false;
      seen.FindOrInsert(KeyOf(p), 1, inserted);
      if (inserted) {
        ++FPointsOnSegmentsCount;
        FPointsOnSegments.Add(p);
      }
    }
  }
}

}  // namespace varnel
