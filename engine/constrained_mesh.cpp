// The constrained Delaunay mesh: the Delaunay mesh's triangles copied, the
// segments recovered by flips, the other edges flipped back to locally
// Delaunay, and the rewritten triangles checked.

#include "engine/constrained_mesh.hpp"

#include <utility>

#include "base/robust_predicates.hpp"

namespace varnel::tri_detail {

namespace {

// The flips a recovery may make per edge it starts with before it is given
// up, and the flips the legalization may make per half-edge of the mesh:
// both end far sooner in every mesh that settles.
constexpr int64_t kRecoveryFlipsPerEdge = 64;
constexpr int64_t kLegalizeFlipsPerHalf = 8;
// A walk around one vertex looks at no more half-edges than this.
constexpr int32_t kMaxFan = 1 << 16;

int Sign(double V) { return V > 0 ? 1 : V < 0 ? -1 : 0; }

}  // namespace

void TConstrainedMesh::Clear() {
  FXy = nullptr;
  std::vector<TDelaunayMesh::THalf>().swap(FHalves);
  std::vector<uint8_t>().swap(FSegment);
  std::vector<THalfEdge>().swap(FVertexHalf);
  std::vector<uint8_t>().swap(FTouched);
  std::vector<THalfEdge>().swap(FPending);
  std::vector<std::pair<int32_t, int32_t>>().swap(FQueue);
}

bool TConstrainedMesh::Build(const TPointXY* Xy, int32_t Count, const TDelaunayMesh& Delaunay,
                             const std::vector<std::pair<int32_t, int32_t>>& Segments) {
  Clear();
  if (Delaunay.Empty() || Count < 3) return false;
  FXy = Xy;
  const int32_t halves = Delaunay.HalfEdgeCount();
  FHalves.resize(static_cast<size_t>(halves));
  FSegment.assign(static_cast<size_t>(halves), 0);
  FVertexHalf.assign(static_cast<size_t>(Count), kNoHalf);
  FTouched.assign(static_cast<size_t>(halves / 3), 0);
  for (THalfEdge h = 0; h < halves; ++h) {
    const TDelaunayMesh::THalf& half = Delaunay.HalfAt(h);
    if (half.Origin < -1 || half.Origin >= Count) {
      Clear();
      return false;
    }
    ItemAt(FHalves, h).Origin = half.Origin;
    ItemAt(FHalves, h).Twin = half.Twin;
    if (half.Origin >= 0) ItemAt(FVertexHalf, half.Origin) = h;
  }
  // Each segment's flips are made locally Delaunay while their triangles
  // are still in the cache; the flips of the ones after may cross them
  // again, and the sides those touch are looked at again too.
  FLegalizeFlipsLeft = kLegalizeFlipsPerHalf * static_cast<int64_t>(FHalves.size());
  for (const auto& [a, b] : Segments) {
    if (a < 0 || b < 0 || a >= Count || b >= Count || a == b || ItemAt(FVertexHalf, a) < 0 ||
        ItemAt(FVertexHalf, b) < 0 || !Recover(a, b) || !Legalize()) {
      Clear();
      return false;
    }
  }
  if (!Certify()) {
    Clear();
    return false;
  }
  std::vector<uint8_t>().swap(FTouched);
  return true;
}

THalfEdge TConstrainedMesh::Find(int32_t From, int32_t To) const {
  if (From < 0 || static_cast<size_t>(From) >= FVertexHalf.size()) return kNoHalf;
  const THalfEdge start = ItemAt(FVertexHalf, From);
  if (start < 0) return kNoHalf;
  // Counter-clockwise around From, then, where the hull stops that walk,
  // clockwise from the start.
  THalfEdge h = start;
  for (int32_t k = 0; k < kMaxFan; ++k) {
    if (ItemAt(FHalves, Next(h)).Origin == To) return h;
    const THalfEdge in = ItemAt(FHalves, Prev(h)).Twin;
    if (in < 0) break;
    h = in;
    if (h == start) return kNoHalf;
  }
  h = start;
  for (int32_t k = 0; k < kMaxFan; ++k) {
    const THalfEdge back = ItemAt(FHalves, h).Twin;
    if (back < 0) return kNoHalf;
    h = Next(back);
    if (h == start) return kNoHalf;
    if (ItemAt(FHalves, Next(h)).Origin == To) return h;
  }
  return kNoHalf;
}

bool TConstrainedMesh::Strict(THalfEdge H) const {
  if (H < 0 || static_cast<size_t>(H) >= FHalves.size()) return false;
  for (const THalfEdge side : {Next(H), Prev(H)}) {
    if (ItemAt(FSegment, side) != 0 || ItemAt(FHalves, side).Twin < 0) continue;
    if (!OutsideCircle(H, ItemAt(FHalves, Prev(ItemAt(FHalves, side).Twin)).Origin, true))
      return false;
  }
  return true;
}

// D against the circle of H's triangle.
bool TConstrainedMesh::OutsideCircle(THalfEdge H, int32_t D, bool Strictly) const {
  const TPointXY& a = FXy[ItemAt(FHalves, H).Origin];
  const TPointXY& b = FXy[ItemAt(FHalves, Next(H)).Origin];
  const TPointXY& c = FXy[ItemAt(FHalves, Prev(H)).Origin];
  const TPointXY& d = FXy[D];
  const int sign = InCircleSign(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y);
  return Strictly ? sign < 0 : sign <= 0;
}

void TConstrainedMesh::MarkSegment(THalfEdge H) {
  ItemAt(FSegment, H) = 1;
  if (ItemAt(FHalves, H).Twin >= 0) ItemAt(FSegment, ItemAt(FHalves, H).Twin) = 1;
}

// The quadrilateral of H's two triangles is strictly convex: the flip
// leaves two counter-clockwise triangles.
bool TConstrainedMesh::Convex(THalfEdge H) const {
  const THalfEdge t = ItemAt(FHalves, H).Twin;
  if (t < 0) return false;
  const TPointXY& a = FXy[ItemAt(FHalves, H).Origin];
  const TPointXY& b = FXy[ItemAt(FHalves, t).Origin];
  const TPointXY& c = FXy[ItemAt(FHalves, Prev(H)).Origin];
  const TPointXY& d = FXy[ItemAt(FHalves, Prev(t)).Origin];
  return Orient2dSign(d.X, d.Y, c.X, c.Y, a.X, a.Y) > 0 &&
         Orient2dSign(c.X, c.Y, d.X, d.Y, b.X, b.Y) > 0;
}

// H = a -> b with apex c, its twin b -> a with apex d, become d -> c in
// triangle (d, c, a) and c -> d in triangle (c, d, b); each outer side keeps
// its twin and its segment mark.
void TConstrainedMesh::Flip(THalfEdge H) {
  const THalfEdge h0 = H, h1 = Next(H), h2 = Prev(H);
  const THalfEdge t0 = ItemAt(FHalves, H).Twin, t1 = Next(t0), t2 = Prev(t0);
  const int32_t a = ItemAt(FHalves, h0).Origin, b = ItemAt(FHalves, t0).Origin,
                c = ItemAt(FHalves, h2).Origin, d = ItemAt(FHalves, t2).Origin;
  const THalfEdge x1 = ItemAt(FHalves, h1).Twin, x2 = ItemAt(FHalves, h2).Twin,
                  y1 = ItemAt(FHalves, t1).Twin, y2 = ItemAt(FHalves, t2).Twin;
  const uint8_t s1 = ItemAt(FSegment, h1), s2 = ItemAt(FSegment, h2), u1 = ItemAt(FSegment, t1),
                u2 = ItemAt(FSegment, t2);
  const auto link = [this](THalfEdge P, THalfEdge Q) {
    ItemAt(FHalves, P).Twin = Q;
    if (Q >= 0) ItemAt(FHalves, Q).Twin = P;
  };
  ItemAt(FHalves, h0).Origin = d;
  ItemAt(FHalves, h1).Origin = c;
  ItemAt(FHalves, h2).Origin = a;
  ItemAt(FHalves, t0).Origin = c;
  ItemAt(FHalves, t1).Origin = d;
  ItemAt(FHalves, t2).Origin = b;
  link(h0, t0);
  link(h1, x2);
  link(h2, y1);
  link(t1, y2);
  link(t2, x1);
  ItemAt(FSegment, h0) = ItemAt(FSegment, t0) = 0;
  ItemAt(FSegment, h1) = s2;
  ItemAt(FSegment, h2) = u1;
  ItemAt(FSegment, t1) = u2;
  ItemAt(FSegment, t2) = s1;
  ItemAt(FVertexHalf, a) = h2;
  ItemAt(FVertexHalf, b) = t2;
  ItemAt(FVertexHalf, c) = h1;
  ItemAt(FVertexHalf, d) = t1;
  ItemAt(FTouched, h0 / 3) = ItemAt(FTouched, t0 / 3) = 1;
  for (const THalfEdge side : {h1, h2, t1, t2}) FPending.push_back(side);
}

// The edges segment A -> B crosses, found by a walk from A, flipped until
// none crosses it (a flip whose quadrilateral is not convex waits until the
// others have made it so).
bool TConstrainedMesh::Recover(int32_t A, int32_t B) {
  THalfEdge existing = Find(A, B);
  if (existing >= 0) {
    MarkSegment(existing);
    return true;
  }
  const TPointXY& pa = FXy[A];
  const TPointXY& pb = FXy[B];
  const auto orient = [&](int32_t V) {
    const TPointXY& p = FXy[V];
    return Orient2dSign(pa.X, pa.Y, pb.X, pb.Y, p.X, p.Y);
  };
  // A vertex on the line A -> B on B's side of A lies inside the segment:
  // the segment is no edge of any triangulation.
  const auto onSegment = [&](int32_t V) {
    const TPointXY& p = FXy[V];
    return orient(V) == 0 && Sign(p.X - pa.X) == Sign(pb.X - pa.X) &&
           Sign(p.Y - pa.Y) == Sign(pb.Y - pa.Y);
  };
  // The triangle at A the segment leaves A through: the side opposite A.
  THalfEdge crossed = kNoHalf;
  {
    const THalfEdge start = ItemAt(FVertexHalf, A);
    THalfEdge h = start;
    bool clockwise = false;
    for (int32_t k = 0; k < kMaxFan && crossed < 0; ++k) {
      const int32_t x = ItemAt(FHalves, Next(h)).Origin;
      const int32_t y = ItemAt(FHalves, Prev(h)).Origin;
      if (onSegment(x) || onSegment(y)) return false;
      if (orient(x) < 0 && orient(y) > 0) {
        crossed = Next(h);
        break;
      }
      if (!clockwise) {
        const THalfEdge in = ItemAt(FHalves, Prev(h)).Twin;
        if (in == start) break;
        if (in >= 0) {
          h = in;
          continue;
        }
        clockwise = true;
        h = start;
      }
      const THalfEdge back = ItemAt(FHalves, h).Twin;
      if (back < 0) break;
      h = Next(back);
      if (h == start) break;
    }
  }
  if (crossed < 0) return false;
  // A queue of the edges still crossing, each by its ends; Head: the next.
  std::vector<std::pair<int32_t, int32_t>>& queue = FQueue;
  queue.clear();
  size_t head = 0;
  for (size_t k = 0; k < FHalves.size(); ++k) {
    if (ItemAt(FSegment, crossed) != 0) return false;
    const THalfEdge t = ItemAt(FHalves, crossed).Twin;
    if (t < 0) return false;
    queue.emplace_back(ItemAt(FHalves, crossed).Origin, ItemAt(FHalves, t).Origin);
    const int32_t v = ItemAt(FHalves, Prev(t)).Origin;
    if (v == B) break;
    const int o = orient(v);
    if (o == 0) return false;
    // t runs from the left of the segment to its right.
    crossed = o > 0 ? Next(t) : Prev(t);
  }
  const auto crossesSegment = [&](int32_t C, int32_t D) {
    if (C == A || C == B || D == A || D == B) return false;
    const int oc = orient(C), od = orient(D);
    if (oc == 0 || od == 0 || oc == od) return false;
    const TPointXY& pc = FXy[C];
    const TPointXY& pd = FXy[D];
    const int sa = Orient2dSign(pc.X, pc.Y, pd.X, pd.Y, pa.X, pa.Y);
    const int sb = Orient2dSign(pc.X, pc.Y, pd.X, pd.Y, pb.X, pb.Y);
    return sa != 0 && sb != 0 && sa != sb;
  };
  int64_t flipsLeft = kRecoveryFlipsPerEdge * static_cast<int64_t>(queue.size()) + 1024;
  while (head < queue.size()) {
    if (--flipsLeft < 0) return false;
    const auto [u, w] = queue[head++];
    const THalfEdge h = Find(u, w);
    if (h < 0) return false;
    if (!Convex(h)) {
      queue.emplace_back(u, w);
      continue;
    }
    Flip(h);
    const int32_t c = ItemAt(FHalves, h).Origin;
    const int32_t d = ItemAt(FHalves, ItemAt(FHalves, h).Twin).Origin;
    if (crossesSegment(c, d)) queue.emplace_back(c, d);
  }
  existing = Find(A, B);
  if (existing < 0) return false;
  MarkSegment(existing);
  return true;
}

// Lawson's flips from the sides the recovery rewrote: an edge that is no
// segment and has its neighbour's far vertex strictly inside its circle is
// flipped, and the four sides around it are looked at again. False where
// the mesh's budget of flips ran out first.
bool TConstrainedMesh::Legalize() {
  while (!FPending.empty()) {
    const THalfEdge h = FPending.back();
    FPending.pop_back();
    const THalfEdge t = ItemAt(FHalves, h).Twin;
    if (ItemAt(FSegment, h) != 0 || t < 0) continue;
    if (OutsideCircle(h, ItemAt(FHalves, Prev(t)).Origin, false) || !Convex(h)) continue;
    if (--FLegalizeFlipsLeft < 0) return false;
    Flip(h);
  }
  return true;
}

// Every triangle a flip rewrote: counter-clockwise, its twins consistent
// with it, and locally Delaunay across every side that is no segment.
bool TConstrainedMesh::Certify() const {
  for (size_t t = 0; t < FTouched.size(); ++t) {
    if (ItemAt(FTouched, t) == 0) continue;
    const auto h = static_cast<THalfEdge>(3 * t);
    const TPointXY& a = FXy[ItemAt(FHalves, h).Origin];
    const TPointXY& b = FXy[ItemAt(FHalves, h + 1).Origin];
    const TPointXY& c = FXy[ItemAt(FHalves, h + 2).Origin];
    if (Orient2dSign(a.X, a.Y, b.X, b.Y, c.X, c.Y) <= 0) return false;
    for (THalfEdge s = h; s < h + 3; ++s) {
      const THalfEdge twin = ItemAt(FHalves, s).Twin;
      if (twin < 0) continue;
      if (ItemAt(FHalves, twin).Twin != s ||
          ItemAt(FHalves, twin).Origin != ItemAt(FHalves, Next(s)).Origin ||
          ItemAt(FHalves, Next(twin)).Origin != ItemAt(FHalves, s).Origin ||
          ItemAt(FSegment, twin) != ItemAt(FSegment, s)) {
        return false;
      }
      if (ItemAt(FSegment, s) == 0 && !OutsideCircle(s, ItemAt(FHalves, Prev(twin)).Origin, false))
        return false;
    }
  }
  return true;
}

}  // namespace varnel::tri_detail
