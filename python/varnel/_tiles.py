"""Geometry of a triangulation made in tiles (no Dask).

A tile holds the points of its cell and of a halo around it: every point in
its held rectangle. A triangle of the tile's Delaunay triangulation is final
where its closed circumdisc meets no place an unheld point could be (the
other tiles' point boxes outside the held rectangle): then no point of the
whole cloud lies on or inside its circle but its own three. Each final
triangle is kept by one tile only, the tile whose cell holds its centroid,
and a tile is complete when every triangle that meets its cell is final and
the cloud's hull cannot reach past its own hull there; otherwise it is made
again with a wider halo.

Points that lie on one circle (a grid, quantised coordinates) have no unique
triangulation: the triangles of such a circle are replaced by the fan from
the point of least global index, so that the result does not depend on the
tiling.

Every decision is made in floating point with a stated error bound, and
where the bound does not decide it, exactly in rationals (rare, except on
co-circular points, which need the exact answer anyway). The per-triangle
passes of a tile's mesh run in the compiled half (_varnel.tile_*), which
makes the same floating-point operations in the same order as the NumPy
functions here, so that both decide every case alike; the exact fallback
stays here.
"""

import math
from fractions import Fraction

import numpy as np

from . import _varnel

# The filters' error bounds (the unit roundoff, the circle's margin, the
# thinnest triangle given a floating-point circle, the incircle and orient
# bounds) are the compiled half's, so that both halves decide alike.
EPS = _varnel.tile_bounds["eps"]
CIRCLE_MARGIN = _varnel.tile_bounds["circle_margin"]
THIN = _varnel.tile_bounds["thin"]
INCIRCLE_BOUND = _varnel.tile_bounds["incircle"]
ORIENT_BOUND = _varnel.tile_bounds["orient"]
# Centroids are (a + b + c) / 3 in floating point, at most a few units of
# rounding of the largest coordinate from the true one.
CENTROID_ROUNDING = 8.0 * EPS
# How far a clipped polygon's sides are pushed out, relative to the scale of
# the coordinates, so that rounding cannot shrink it.
CLIP_MARGIN = 1e-12


class TileError(RuntimeError):
    """A tile's triangulation is not a valid Delaunay triangulation."""


class Grid:
    """A regular grid of cols x rows tiles over box = (x0, x1, y0, y1).

    Tile t is column t % cols, row t // cols. A point belongs to the tile
    whose half-open cell [xs[i], xs[i + 1]) x [ys[j], ys[j + 1]) holds it,
    the last column and row closed at the box's side."""

    def __init__(self, box, cols, rows):
        x0, x1, y0, y1 = (float(v) for v in box)
        if not (x0 <= x1 and y0 <= y1) or not all(math.isfinite(v) for v in (x0, x1, y0, y1)):
            raise ValueError(f"grid box must be finite with x0 <= x1 and y0 <= y1, got {box}")
        if cols < 1 or rows < 1:
            raise ValueError(f"grid needs at least one column and row, got {cols} x {rows}")
        self.box = (x0, x1, y0, y1)
        self.cols, self.rows = int(cols), int(rows)
        self.xs = np.array([x0 + (x1 - x0) * i / cols for i in range(cols)] + [x1])
        self.ys = np.array([y0 + (y1 - y0) * j / rows for j in range(rows)] + [y1])

    @property
    def count(self):
        return self.cols * self.rows

    def tile_of(self, x, y):
        i = np.searchsorted(self.xs[1:-1], x, side="right")
        j = np.searchsorted(self.ys[1:-1], y, side="right")
        return j * self.cols + i

    def cell(self, t):
        i, j = t % self.cols, t // self.cols
        return (float(self.xs[i]), float(self.xs[i + 1]), float(self.ys[j]), float(self.ys[j + 1]))

    def neighbours_within(self, rect):
        """The tiles whose cells meet the closed rectangle."""
        x0, x1, y0, y1 = rect
        i0 = int(np.searchsorted(self.xs[1:-1], x0, side="right"))
        i1 = int(np.searchsorted(self.xs[1:-1], x1, side="right"))
        j0 = int(np.searchsorted(self.ys[1:-1], y0, side="right"))
        j1 = int(np.searchsorted(self.ys[1:-1], y1, side="right"))
        return [j * self.cols + i for j in range(j0, j1 + 1) for i in range(i0, i1 + 1)]

    def __repr__(self):
        return f"Grid({self.box}, {self.cols} x {self.rows})"


def choose_grid(box, count, workers, tiles=None):
    """The tiling: tiles=None sizes it from the point count and the workers
    (four tiles a worker, at most 2^20 points a tile, and no tile under a
    few thousand points on average); an int asks for about that many tiles;
    a pair (cols, rows) gives them. Columns and rows follow the box's sides."""
    if isinstance(tiles, (tuple, list)):
        if len(tiles) != 2:
            raise ValueError(f"tiles: expected an int or (cols, rows), got {tiles!r}")
        return Grid(box, int(tiles[0]), int(tiles[1]))
    if tiles is None:
        wanted = max(4 * max(1, workers), -(-count // 2 ** 20))
        wanted = min(wanted, max(1, count // 4096))
    else:
        wanted = int(tiles)
        if wanted < 1:
            raise ValueError(f"tiles: expected at least 1, got {tiles!r}")
    x0, x1, y0, y1 = box
    w, h = x1 - x0, y1 - y0
    if w <= 0 or h <= 0:
        cols, rows = (wanted, 1) if w > 0 else (1, wanted if h > 0 else 1)
    else:
        cols = max(1, min(wanted, round(math.sqrt(wanted * w / h))))
        rows = max(1, round(wanted / cols))
    return Grid(box, cols, rows)


def expand(rect, by):
    x0, x1, y0, y1 = rect
    return (x0 - by, x1 + by, y0 - by, y1 + by)


def in_rect(x, y, rect):
    """The points of the closed rectangle."""
    x0, x1, y0, y1 = rect
    return (x >= x0) & (x <= x1) & (y >= y0) & (y <= y1)


def outside_pieces(held, boxes):
    """Closed rectangles covering every point of the boxes (k, 4: x0, x1,
    y0, y1) that lies outside the closed rectangle held."""
    hx0, hx1, hy0, hy1 = held
    pieces = []
    for bx0, bx1, by0, by1 in np.asarray(boxes, dtype=float).reshape(-1, 4).tolist():
        if bx0 < hx0:
            pieces.append((bx0, min(bx1, hx0), by0, by1))
        if bx1 > hx1:
            pieces.append((max(bx0, hx1), bx1, by0, by1))
        mx0, mx1 = max(bx0, hx0), min(bx1, hx1)
        if mx0 <= mx1:
            if by0 < hy0:
                pieces.append((mx0, mx1, by0, min(by1, hy0)))
            if by1 > hy1:
                pieces.append((mx0, mx1, max(by0, hy1), by1))
    return np.array(pieces, dtype=float).reshape(-1, 4)


def open_sides(held, box):
    """The held rectangle with each side that reaches past the box's moved
    to infinity: no point lies beyond the box."""
    hx0, hx1, hy0, hy1 = held
    x0, x1, y0, y1 = box
    return (-math.inf if hx0 <= x0 else hx0, math.inf if hx1 >= x1 else hx1,
            -math.inf if hy0 <= y0 else hy0, math.inf if hy1 >= y1 else hy1)


# ---------------------------------------------------------------- exact side

def _fractions(*points):
    return [(Fraction(float(p[0])), Fraction(float(p[1]))) for p in points]


def orient_exact(a, b, c):
    (ax, ay), (bx, by), (cx, cy) = _fractions(a, b, c)
    det = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
    return (det > 0) - (det < 0)


def incircle_exact(a, b, c, d):
    """+1 where d lies inside the circle of the counter-clockwise a, b, c."""
    (ax, ay), (bx, by), (cx, cy), (dx, dy) = _fractions(a, b, c, d)
    ax, ay, bx, by, cx, cy = ax - dx, ay - dy, bx - dx, by - dy, cx - dx, cy - dy
    det = ((ax * ax + ay * ay) * (bx * cy - cx * by) + (bx * bx + by * by) * (cx * ay - ax * cy)
           + (cx * cx + cy * cy) * (ax * by - bx * ay))
    return (det > 0) - (det < 0)


def circle_exact(a, b, c):
    """Centre (x, y) and squared radius of the circle through a, b, c, as
    fractions; None where the three lie on one line."""
    (ax, ay), (bx, by), (cx, cy) = _fractions(a, b, c)
    bx, by, cx, cy = bx - ax, by - ay, cx - ax, cy - ay
    det = 2 * (bx * cy - by * cx)
    if det == 0:
        return None
    bl, cl = bx * bx + by * by, cx * cx + cy * cy
    ux, uy = (cy * bl - by * cl) / det, (bx * cl - cx * bl) / det
    return ax + ux, ay + uy, ux * ux + uy * uy


# ----------------------------------------------------------- floating side

def orient_signs(xy, a, b, c):
    """Signs of the turn a -> b -> c (index arrays into xy), +1 counter-clockwise."""
    ax, ay = xy[a, 0], xy[a, 1]
    left = (xy[b, 0] - ax) * (xy[c, 1] - ay)
    right = (xy[b, 1] - ay) * (xy[c, 0] - ax)
    det = left - right
    bound = ORIENT_BOUND * (np.abs(left) + np.abs(right))
    sign = np.where(det > bound, 1, np.where(det < -bound, -1, 0)).astype(np.int8)
    for k in np.flatnonzero((det <= bound) & (det >= -bound)):
        sign[k] = orient_exact(xy[a[k]], xy[b[k]], xy[c[k]])
    return sign


def incircle_signs(xy, a, b, c, d):
    """+1 where d lies inside the circle of the counter-clockwise a, b, c
    (index arrays into xy), 0 on it, -1 outside."""
    dx, dy = xy[d, 0], xy[d, 1]
    adx, ady = xy[a, 0] - dx, xy[a, 1] - dy
    bdx, bdy = xy[b, 0] - dx, xy[b, 1] - dy
    cdx, cdy = xy[c, 0] - dx, xy[c, 1] - dy
    alift, blift, clift = adx * adx + ady * ady, bdx * bdx + bdy * bdy, cdx * cdx + cdy * cdy
    det = (alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy)
           + clift * (adx * bdy - bdx * ady))
    permanent = ((np.abs(bdx * cdy) + np.abs(cdx * bdy)) * alift
                 + (np.abs(cdx * ady) + np.abs(adx * cdy)) * blift
                 + (np.abs(adx * bdy) + np.abs(bdx * ady)) * clift)
    bound = INCIRCLE_BOUND * permanent
    sign = np.where(det > bound, 1, np.where(det < -bound, -1, 0)).astype(np.int8)
    for k in np.flatnonzero((det <= bound) & (det >= -bound)):
        sign[k] = incircle_exact(xy[a[k]], xy[b[k]], xy[c[k]], xy[d[k]])
    return sign


def circles(xy, a, b, c):
    """Circumcentres, radii and their error bounds of the triangles a, b, c
    (index arrays into xy). The slack bounds the error of centre and radius
    together; it is infinite where the triangle is too thin for floating
    point (|det| at most THIN of its terms)."""
    ax, ay = xy[a, 0], xy[a, 1]
    bx, by = xy[b, 0] - ax, xy[b, 1] - ay
    cx, cy = xy[c, 0] - ax, xy[c, 1] - ay
    bl, cl = bx * bx + by * by, cx * cx + cy * cy
    det = bx * cy - by * cx
    det_sum = np.abs(bx * cy) + np.abs(by * cx)
    thin = ~(np.abs(det) > THIN * det_sum)
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        ux = (cy * bl - by * cl) / (2 * det)
        uy = (bx * cl - cx * bl) / (2 * det)
        numerator_sum = np.abs(cy * bl) + np.abs(by * cl) + np.abs(bx * cl) + np.abs(cx * bl)
        r = np.hypot(ux, uy)
        slack = CIRCLE_MARGIN * EPS * (numerator_sum / np.abs(det) + r * (1 + det_sum / np.abs(det))
                                       + np.maximum(np.abs(ax), np.abs(ay)))
    slack = np.where(thin | ~np.isfinite(slack), np.inf, slack)
    return ax + ux, ay + uy, r, slack


def discs_clear(xy, a, b, c, inside, polygons, scale, circle=None):
    """Whether the closed circumdisc of each triangle a, b, c lies in the
    open rectangle inside (its sides may be infinite) or meets none of the
    closed convex polygons (each (k, 2), counter-clockwise). Conservative:
    the circle's error bound and a margin of CLIP_MARGIN * scale for the
    polygons' rounded corners count against the disc. circle: what
    circles() gives for the triangles, where already known (its arrays are
    completed in place)."""
    cx, cy, r, slack = circles(xy, a, b, c) if circle is None else circle
    for k in np.flatnonzero(~np.isfinite(slack)):
        circle = circle_exact(xy[a[k]], xy[b[k]], xy[c[k]])
        if circle is not None:
            cx[k], cy[k], r[k] = float(circle[0]), float(circle[1]), math.sqrt(float(circle[2]))
            slack[k] = 8 * EPS * (abs(cx[k]) + abs(cy[k]) + r[k])
    x0, x1, y0, y1 = inside
    with np.errstate(invalid="ignore"):
        reach = r + slack
        clear = (cx - reach > x0) & (cx + reach < x1) & (cy - reach > y0) & (cy + reach < y1)
    rest = np.flatnonzero(~clear & np.isfinite(slack))
    if len(rest):
        px, py = cx[rest], cy[rest]
        reach = r[rest] + slack[rest] + CLIP_MARGIN * scale
        ok = np.ones(len(rest), dtype=bool)
        for polygon in polygons:
            ok &= polygon_distance(polygon, px, py) > reach
        clear[rest] = ok
    return clear, cx, cy, r, slack


def polygon_distance(polygon, px, py):
    """Distance from each point to the closed convex polygon (k, 2,
    counter-clockwise; a segment or a point where k < 3), 0 inside."""
    polygon = np.asarray(polygon, dtype=float)
    best = np.full(len(px), np.inf)
    inside = np.full(len(px), len(polygon) >= 3)
    for k in range(len(polygon)):
        ax, ay = polygon[k]
        bx, by = polygon[(k + 1) % len(polygon)]
        ex, ey = bx - ax, by - ay
        length2 = ex * ex + ey * ey
        inside &= ex * (py - ay) - ey * (px - ax) >= 0
        f = np.clip(((px - ax) * ex + (py - ay) * ey) / length2, 0.0, 1.0) if length2 > 0 else 0.0
        best = np.minimum(best, np.hypot(px - (ax + f * ex), py - (ay + f * ey)))
    return np.where(inside, 0.0, best)


def clip_to_rect(polygon, rect):
    """The part of the convex polygon (k, 2, counter-clockwise) in the
    closed rectangle, as a convex polygon (possibly empty)."""
    x0, x1, y0, y1 = rect
    points = [tuple(p) for p in np.asarray(polygon, dtype=float).tolist()]
    for axis, bound, keep_low in ((0, x0, False), (0, x1, True), (1, y0, False), (1, y1, True)):
        out = []
        for k, p in enumerate(points):
            q = points[(k + 1) % len(points)]
            inside_p = p[axis] <= bound if keep_low else p[axis] >= bound
            inside_q = q[axis] <= bound if keep_low else q[axis] >= bound
            if inside_p:
                out.append(p)
            if inside_p != inside_q:
                f = (bound - p[axis]) / (q[axis] - p[axis])
                cut = [p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1])]
                cut[axis] = bound
                out.append(tuple(cut))
        points = out
        if not points:
            break
    return np.array(points, dtype=float).reshape(-1, 2)


def _turn(o, a, b):
    left = (a[0] - o[0]) * (b[1] - o[1])
    right = (a[1] - o[1]) * (b[0] - o[0])
    det = left - right
    if abs(det) > ORIENT_BOUND * (abs(left) + abs(right)):
        return 1 if det > 0 else -1
    return orient_exact(o, a, b)


def convex_hull(xy):
    """Indices of the convex hull's corners, counter-clockwise from the
    lowest-leftmost, without points inside its sides; exact turns. The
    points inside the octagon of the extremes in eight directions are
    dropped first."""
    xy = np.asarray(xy, dtype=float)
    if len(xy) == 0:
        return np.zeros(0, dtype=np.int64)
    candidates = np.arange(len(xy))
    if len(xy) > 64:
        x, y = xy[:, 0], xy[:, 1]
        extremes = [np.argmin(x), np.argmin(x + y), np.argmin(y), np.argmax(x - y),
                    np.argmax(x), np.argmax(x + y), np.argmax(y), np.argmin(x - y)]
        ring = []
        for e in extremes:
            if not ring or ring[-1] != e:
                ring.append(int(e))
        if len(ring) > 1 and ring[0] == ring[-1]:
            ring.pop()
        if len(ring) >= 3:
            candidates = np.flatnonzero(_varnel.outside_ring(xy, xy[ring]))
    order = candidates[np.lexsort((xy[candidates, 1], xy[candidates, 0]))]
    pts = xy[order].tolist()
    lower, upper = [], []
    for i in range(len(order)):
        while len(lower) >= 2 and _turn(pts[lower[-2]], pts[lower[-1]], pts[i]) <= 0:
            lower.pop()
        if not lower or pts[lower[-1]] != pts[i]:
            lower.append(i)
    for i in reversed(range(len(order))):
        while len(upper) >= 2 and _turn(pts[upper[-2]], pts[upper[-1]], pts[i]) <= 0:
            upper.pop()
        if not upper or pts[upper[-1]] != pts[i]:
            upper.append(i)
    ring = lower[:-1] + upper[:-1]
    return order[np.array(ring if len(ring) > 1 else lower[:1], dtype=np.int64)]


# ------------------------------------------------------------- the mesh

def half_edges(tri, count):
    """Twin of each half-edge 3t + k (from tri[t, k] to tri[t, k + 1]), -1
    on the hull. An edge used twice in one direction, or by more than two
    triangles, is an invalid mesh."""
    org = tri.reshape(-1).astype(np.int64)
    dst = tri[:, [1, 2, 0]].reshape(-1).astype(np.int64)
    # Both half-edges of an edge share the key of its ends in either order,
    # so that one sort brings twins side by side.
    key = np.minimum(org, dst) * count + np.maximum(org, dst)
    bits = max(1, int(len(key)).bit_length())
    if int(count) ** 2 < 2 ** (63 - bits):
        # The half-edge's number in the key's low bits: a sort of values, about
        # twice as fast as an argsort.
        packed = np.sort((key << bits) | np.arange(len(key), dtype=np.int64))
        order, sk = packed & ((1 << bits) - 1), packed >> bits
    else:
        order = np.argsort(key)
        sk = key[order]
    same = sk[1:] == sk[:-1]
    if np.any(same[1:] & same[:-1]):
        raise TileError("an edge has more than two triangles")
    first, second = order[:-1][same], order[1:][same]
    if np.any(org[first] == org[second]):
        raise TileError("an edge is used twice in one direction")
    twin = np.full(len(key), -1, dtype=np.int64)
    twin[first], twin[second] = second, first
    return twin


def _cells_of_ties(pairs):
    """Groups of triangles joined by co-circular neighbour pairs."""
    parent = {}

    def root(t):
        parent.setdefault(t, t)
        while parent[t] != t:
            parent[t] = parent[parent[t]]
            t = parent[t]
        return t

    for t, u in pairs.tolist():
        rt, ru = root(t), root(u)
        if rt != ru:
            parent[max(rt, ru)] = min(rt, ru)
    groups = {}
    for t in list(parent):
        groups.setdefault(root(t), []).append(t)
    return [np.array(sorted(g), dtype=np.int64) for g in groups.values()]


def fan_of_cell(tri, twin, cell, gidx):
    """The fan from the point of least global index over the convex polygon
    the triangles of cell make (all on one circle), as local index triples,
    counter-clockwise."""
    members = set(cell.tolist())
    following = {}
    for t in cell.tolist():
        for k in range(3):
            h = 3 * t + k
            if twin[h] < 0 or twin[h] // 3 not in members:
                following[int(tri[t, k])] = int(tri[t, (k + 1) % 3])
    start = min(following, key=lambda v: gidx[v])
    ring = [start]
    while len(ring) <= len(following):
        nxt = following[ring[-1]]
        if nxt == start:
            break
        ring.append(nxt)
    if len(ring) != len(following) or len(ring) != len(cell) + 2:
        raise TileError("co-circular triangles do not make one convex polygon")
    return np.array([(start, ring[i], ring[i + 1]) for i in range(1, len(ring) - 1)], dtype=np.int64)


def rotated(triangles):
    """Rows turned to start at their least index, orientation kept: one
    spelling of each triangle."""
    if len(triangles) == 0:
        return triangles.reshape(0, 3)
    first = np.argmin(triangles, axis=1)
    rows = np.arange(len(triangles))[:, None]
    return triangles[rows, (first[:, None] + np.arange(3)) % 3]


def centroid_tiles(grid, xy, tri, gidx):
    """The tile that owns each triangle: the one whose cell holds its
    centroid, computed in the order of the vertices' global indices so that
    every tile computes the same value for the same triangle."""
    order = np.argsort(gidx[tri], axis=1, kind="stable")
    ct = np.take_along_axis(tri, order, axis=1)
    gx = (xy[ct[:, 0], 0] + xy[ct[:, 1], 0] + xy[ct[:, 2], 0]) / 3.0
    gy = (xy[ct[:, 0], 1] + xy[ct[:, 1], 1] + xy[ct[:, 2], 1]) / 3.0
    return grid.tile_of(gx, gy)


def _clip(polygon, a, b, margin):
    """The part of the polygon left of the line a -> b pushed right by margin."""
    (ax, ay), (bx, by) = a, b
    length = math.hypot(bx - ax, by - ay)

    def side(p):
        return ((bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax)) / length + margin

    out = []
    for k, p in enumerate(polygon):
        q = polygon[(k + 1) % len(polygon)]
        sp, sq = side(p), side(q)
        if sp >= 0:
            out.append(p)
        if (sp >= 0) != (sq >= 0):
            f = sp / (sp - sq)
            out.append((p[0] + f * (q[0] - p[0]), p[1] + f * (q[1] - p[1])))
    return out


def hull_covers(xy, hull_org, hull_dst, certified, region, scale):
    """Whether every point of region (closed rectangle) that the cloud's
    hull could hold lies in the tile's hull: a point outside the tile's hull
    lies beyond one of its hull edges, and beyond a certified one (nothing
    of the cloud past it) the cloud's hull does not reach."""
    x0, x1, y0, y1 = region
    corners = np.array([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])
    ax, ay = xy[hull_org, 0], xy[hull_org, 1]
    ex, ey = xy[hull_dst, 0] - ax, xy[hull_dst, 1] - ay
    # An edge matters where a corner may lie on its outer side.
    matters = np.zeros(len(hull_org), dtype=bool)
    for qx, qy in corners.tolist():
        left, right = ex * (qy - ay), ey * (qx - ax)
        matters |= left - right <= ORIENT_BOUND * (np.abs(left) + np.abs(right))
    open_edges = np.flatnonzero(matters & ~certified)
    if len(open_edges) == 0:
        return True
    margin = CLIP_MARGIN * scale
    polygon = [tuple(p) for p in corners.tolist()]
    for k in np.flatnonzero(matters & certified).tolist():
        polygon = _clip(polygon, xy[hull_org[k]], xy[hull_dst[k]], margin)
        if not polygon:
            return True
    for k in open_edges.tolist():
        a, b = xy[hull_org[k]], xy[hull_dst[k]]
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        for p in polygon:
            if ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) / length < margin:
                return False
    return True


def hull_edges_certified(xy, org, dst, hull):
    """Whether each hull edge org -> dst of the tile lies on a side of the
    cloud's hull (its corners (k, 2), counter-clockwise): then nothing of
    the cloud lies beyond it. Decided exactly."""
    ok = np.zeros(len(org), dtype=bool)
    if len(org) == 0 or len(hull) < 3:
        return ok
    for k in range(len(hull)):
        a, b = hull[k], hull[(k + 1) % len(hull)]
        ex, ey = b[0] - a[0], b[1] - a[1]
        on = np.ones(len(org), dtype=bool)
        for ends in (org, dst):
            left, right = ex * (xy[ends, 1] - a[1]), ey * (xy[ends, 0] - a[0])
            on &= np.abs(left - right) <= ORIENT_BOUND * (np.abs(left) + np.abs(right))
        for i in np.flatnonzero(on & ~ok).tolist():
            ok[i] = orient_exact(a, b, xy[org[i]]) == 0 and orient_exact(a, b, xy[dst[i]]) == 0
    return ok


def unheld_polygons(held, boxes, hull):
    """Closed convex polygons covering every point of the cloud outside the
    closed rectangle held: the other tiles' point boxes (k, 4) outside it,
    each cut to the cloud's hull (its corners (k, 2), counter-clockwise)."""
    polygons = []
    for piece in outside_pieces(held, boxes).tolist():
        cut = clip_to_rect(hull, piece) if len(hull) >= 3 else np.zeros((0, 2))
        if len(cut):
            polygons.append(cut)
    return polygons


def hull_corners_near(hull, rect):
    """The corners of the cloud's hull (k, 2, counter-clockwise) at the ends
    of its sides that come near the closed rectangle: a tile holds them so
    that its own hull follows the cloud's wherever that crosses the tile."""
    k = len(hull)
    if k < 2:
        return np.arange(k)
    a, b = hull, np.roll(hull, -1, axis=0)
    x0, x1, y0, y1 = rect
    near = ((np.minimum(a[:, 0], b[:, 0]) <= x1) & (np.maximum(a[:, 0], b[:, 0]) >= x0)
            & (np.minimum(a[:, 1], b[:, 1]) <= y1) & (np.maximum(a[:, 1], b[:, 1]) >= y0))
    side = np.flatnonzero(near)
    return np.unique(np.concatenate([side, (side + 1) % k]))


def near_segments(x, y, segments, width):
    """The points within width of any of the segments (k, 4: ax, ay, bx, by)."""
    near = np.zeros(len(x), dtype=bool)
    for ax, ay, bx, by in np.asarray(segments, dtype=float).reshape(-1, 4).tolist():
        box = (min(ax, bx) - width, max(ax, bx) + width, min(ay, by) - width, max(ay, by) + width)
        idx = np.flatnonzero(in_rect(x, y, box) & ~near)
        if len(idx) == 0:
            continue
        ex, ey = bx - ax, by - ay
        length2 = ex * ex + ey * ey
        px, py = x[idx] - ax, y[idx] - ay
        f = np.clip((px * ex + py * ey) / length2, 0.0, 1.0) if length2 > 0 else 0.0
        near[idx[np.hypot(px - f * ex, py - f * ey) <= width]] = True
    return near


def hull_sides_near(hull, rect):
    """The sides (k, 4: ax, ay, bx, by) of the cloud's hull (its corners
    (k, 2), counter-clockwise) whose boxes meet the closed rectangle."""
    k = len(hull)
    if k < 2:
        return np.zeros((0, 4))
    a, b = hull, np.roll(hull, -1, axis=0)
    x0, x1, y0, y1 = rect
    near = ((np.minimum(a[:, 0], b[:, 0]) <= x1) & (np.maximum(a[:, 0], b[:, 0]) >= x0)
            & (np.minimum(a[:, 1], b[:, 1]) <= y1) & (np.maximum(a[:, 1], b[:, 1]) >= y0))
    return np.column_stack([a[near], b[near]])


def triangles_meet_rect(xy, tri, rect):
    """Whether each counter-clockwise triangle may meet the closed
    rectangle: their boxes overlap and no side of the triangle has all four
    corners of the rectangle beyond it (by more than its rounding)."""
    x0, x1, y0, y1 = rect
    tx, ty = xy[:, 0][tri], xy[:, 1][tri]
    meets = ((tx.min(axis=1) <= x1) & (tx.max(axis=1) >= x0) & (ty.min(axis=1) <= y1) & (ty.max(axis=1) >= y0))
    maybe = np.flatnonzero(meets)
    tx, ty = tx[maybe], ty[maybe]
    for k in range(3):
        ax, ay = tx[:, k], ty[:, k]
        ex, ey = tx[:, (k + 1) % 3] - ax, ty[:, (k + 1) % 3] - ay
        beyond = np.ones(len(maybe), dtype=bool)
        for qx, qy in ((x0, y0), (x1, y0), (x1, y1), (x0, y1)):
            left, right = ex * (qy - ay), ey * (qx - ax)
            beyond &= left - right < -4 * ORIENT_BOUND * (np.abs(left) + np.abs(right))
        meets[maybe[beyond]] = False
    return meets


class _Finality:
    """Which of a tile's triangles are final, which meet its cell, its
    co-circular cells (lists of triangles decided as one) and whether the
    cloud's hull is covered there: what tells whether a tile is complete."""

    def confirm(self, which):
        """Marks the triangles final whose circles a search found empty."""
        self.final[np.asarray(which, dtype=np.int64)] = True

    @property
    def complete(self):
        """Whether the tile keeps every triangle it owns: each triangle that
        meets its cell is final (a co-circular group as a whole) and the
        cloud's hull reaches no further into the cell than the tile's."""
        if not self.hull_ok:
            return False
        final = self.cell_final()
        return bool(np.all(final[self.meets]))

    def cell_final(self):
        final = self.final.copy()
        for cell in self.cells:
            final[cell] = np.all(final[cell])
        return final


class TileMesh(_Finality):
    """One tile's Delaunay triangulation of its held points and what is
    known about each triangle.

    gidx, xy: the held points (global indices, no two alike in xy); tri:
    their triangulation (local indices, counter-clockwise); held: the
    closed rectangle whose every point of the cloud is held (points beyond
    it may be held too); polygons: closed convex polygons covering every
    unheld point; hull: the cloud's hull corners (k, 2), counter-clockwise.

    After construction, open_circles() lists the triangles whose final
    state decides the tile's completeness but could not be settled from
    what the tile holds: a point search among the other tiles' points
    (points_in_circles) settles them, confirm() takes the answer."""

    def __init__(self, grid, tile, gidx, xy, tri, held, polygons, hull):
        self.grid, self.tile, self.gidx, self.xy = grid, tile, gidx, xy
        self.tri = np.asarray(tri, dtype=np.int64).reshape(-1, 3)
        self.hull = np.asarray(hull, dtype=float).reshape(-1, 2)
        self.region = expand(grid.cell(tile), CENTROID_ROUNDING * _scale(grid.box))
        self.cells = []
        self.hull_ok = True
        tri, count = self.tri, len(xy)
        if len(tri) == 0:
            # Fewer than three held points, or all on one line: the tile is
            # complete only where nothing is unheld, or the cloud has no area.
            self.final = np.zeros(0, dtype=bool)
            self.meets = np.zeros(0, dtype=bool)
            self.hull_ok = len(polygons) == 0 or len(self.hull) < 3
            return

        # The triangulation itself: twins consistent, every point used,
        # Euler's count, and every pair of neighbours locally Delaunay (which
        # a clockwise triangle beside a counter-clockwise one is not).
        error, twin, not_delaunay, pair = _varnel.tile_half_edges(xy, tri)
        if error:
            raise TileError(error)
        outer = np.flatnonzero(twin < 0)
        if not np.all(np.bincount(tri.reshape(-1), minlength=count)) or len(tri) != 2 * count - 2 - len(outer):
            raise TileError("the triangles do not triangulate the held points")
        # The neighbour pairs the filter left undecided, decided exactly.
        t, u, k = pair // 3, twin[pair] // 3, pair % 3
        apex = tri.reshape(-1)[3 * u + (twin[pair] % 3 + 2) % 3]
        sign = incircle_signs(xy, tri[t, k], tri[t, (k + 1) % 3], tri[t, (k + 2) % 3], apex)
        if not_delaunay or np.any(sign > 0):
            raise TileError("two neighbouring triangles are not Delaunay")
        ties = np.column_stack([t[sign == 0], u[sign == 0]])
        self.cells = _cells_of_ties(ties) if len(ties) else []

        inside = open_sides(held, grid.box)
        self.final, cx, cy, r, slack = discs_clear(
            xy, tri[:, 0], tri[:, 1], tri[:, 2], inside, polygons, _scale(grid.box),
            _varnel.tile_circles(xy, tri))
        self.meets = _varnel.tile_meets(xy, tri, self.region)
        for cell in self.cells:
            self.meets[cell] = np.any(self.meets[cell])

        hull_org = tri.reshape(-1)[outer]
        hull_dst = tri[:, [1, 2, 0]].reshape(-1)[outer]
        certified = hull_edges_certified(xy, hull_org, hull_dst, self.hull)
        self.hull_ok = hull_covers(xy, hull_org, hull_dst, certified, self.region, _scale(grid.box))

        self.fans = [fan_of_cell(tri, twin, cell, gidx) for cell in self.cells]
        which = np.flatnonzero(self.meets & ~self.cell_final())
        radius = r[which] + 2 * slack[which] + CLIP_MARGIN * _scale(grid.box)
        self.open = (which, xy[tri[which]], np.column_stack([cx[which], cy[which], radius]))
        self.tri = tri.astype(np.int32) if count <= np.iinfo(np.int32).max else tri

    def open_circles(self):
        """The triangles (indices) that meet the tile's cell and are not
        known final, with their corners (k, 3, 2) and circles (k, 3: centre
        x, y and a radius no smaller than the true one)."""
        if len(self.tri) == 0:
            return np.zeros(0, np.int64), np.zeros((0, 3, 2)), np.zeros((0, 3))
        return self.open

    def kept(self):
        """The final triangles the tile owns, global indices, counter-clockwise,
        each starting at its least index; co-circular groups as fans from
        their least global index."""
        return self._owned(self.cell_final())

    def owned(self):
        """What kept() gives once the tile is complete, known before the
        searches answer: a triangle the tile owns meets its cell, so a
        complete tile has it final, and the searches only confirm triangles
        that meet the cell."""
        return self._owned(self.meets | self.cell_final())

    def _owned(self, flags):
        """The triangles the tile owns of those flagged (a co-circular group
        by its first triangle's flag, as its fan)."""
        if len(self.tri) == 0:
            return np.zeros((0, 3), np.int64)
        in_cell = np.zeros(len(self.tri), dtype=bool)
        fans = []
        for cell, fan in zip(self.cells, self.fans):
            in_cell[cell] = True
            if flags[cell[0]]:
                fans.append(fan)
        # As centroid_tiles() and rotated() would, in one pass.
        lines = (self.grid.xs[1:-1], self.grid.ys[1:-1], self.grid.cols, self.tile)
        owned = [_varnel.tile_owned(self.xy, self.tri, self.gidx, flags & ~in_cell, *lines)]
        owned += [_varnel.tile_owned(self.xy, fan, self.gidx, None, *lines) for fan in fans]
        return np.concatenate(owned) if fans else owned[0]


class TileOutcome(_Finality):
    """What a tile's finish needs of its mesh, a small part of it: the flags
    that tell whether it is complete once the searches answer, and the
    triangles it keeps then (mesh.owned(), as dtype) and their count."""

    def __init__(self, mesh, dtype=np.int64):
        self.final, self.meets, self.cells, self.hull_ok = mesh.final, mesh.meets, mesh.cells, mesh.hull_ok
        self.triangles = mesh.owned().astype(dtype)
        self.count = len(self.triangles)

    def kept(self):
        """The triangles the tile keeps; only a complete tile has them."""
        if not self.complete:
            raise ValueError("an incomplete tile has no triangles it keeps")
        return self.triangles


class Bucketed:
    """A tile's own points in square buckets, for finding those in circles,
    with their heights z where given."""

    def __init__(self, gidx, xy, z=None):
        self.count = len(xy)
        self.z, self._by_gidx = z, None
        if self.count == 0:
            self.gidx, self.xy = gidx, xy
            return
        x0, y0 = xy[:, 0].min(), xy[:, 1].min()
        w = max(xy[:, 0].max() - x0, xy[:, 1].max() - y0)
        side = max(1, int(math.sqrt(self.count / 8.0)))
        self.origin, self.size, self.side = (x0, y0), (w / side if w > 0 else 1.0), side
        i = np.minimum(((xy[:, 0] - x0) / self.size).astype(np.int64), side - 1)
        j = np.minimum(((xy[:, 1] - y0) / self.size).astype(np.int64), side - 1)
        key = j * side + i
        order = counting_order(key, side * side)
        self.gidx, self.xy, key = gidx[order], xy[order], key[order]
        if z is not None:
            self.z = z[order]
        # key is sorted now: each bucket's run starts where it changes.
        self.start = np.flatnonzero(np.concatenate([[True], key[1:] != key[:-1]]))
        self.stop = np.append(self.start[1:], len(key))
        self.used = key[self.start]
        self.bx0 = x0 + (self.used % side) * self.size
        self.by0 = y0 + (self.used // side) * self.size
        # The place in used of each bucket, -1 where empty.
        self.place = np.full(side * side, -1, dtype=np.int64)
        self.place[self.used] = np.arange(len(self.used))

    _ARRAYS = ("gidx", "xy", "z", "start", "stop", "used", "bx0", "by0", "place")

    def save(self, f):
        """Into the binary file f as plain NumPy arrays, never a pickle: the
        file waits in a folder others may be able to write to."""
        arrays = {name: getattr(self, name) for name in self._ARRAYS
                  if getattr(self, name, None) is not None}
        if self.count:
            arrays["frame"] = np.array([self.origin[0], self.origin[1], self.size], dtype=np.float64)
            arrays["side"] = np.array(self.side, dtype=np.int64)
        np.savez(f, **arrays)

    @classmethod
    def load(cls, path):
        """The points save() wrote to path."""
        self = cls.__new__(cls)
        self.z, self._by_gidx = None, None
        with np.load(path, allow_pickle=False) as data:
            for name in cls._ARRAYS:
                if name in data.files:
                    setattr(self, name, data[name])
            self.count = len(self.xy)
            if self.count:
                x0, y0, size = (float(v) for v in data["frame"])
                self.origin, self.size, self.side = (x0, y0), size, int(data["side"])
        return self

    def _buckets_near(self, cx, cy, reach):
        """Places in used of the buckets whose square comes within reach of
        (cx, cy), ascending: those of the range of columns and rows the
        circle's box spans (two more each side against rounding), tested."""
        (x0, y0), size, side = self.origin, self.size, self.side
        span = [(cx - reach - x0) / size, (cx + reach - x0) / size,
                (cy - reach - y0) / size, (cy + reach - y0) / size]
        if not all(math.isfinite(v) for v in span):
            candidates = np.arange(len(self.used))
        else:
            i0, i1, j0, j1 = (min(max(int(math.floor(v)) + d, 0), side - 1)
                              for v, d in zip(span, (-2, 2, -2, 2)))
            keys = (np.arange(j0, j1 + 1)[:, None] * side + np.arange(i0, i1 + 1)).reshape(-1)
            candidates = self.place[keys]
            candidates = candidates[candidates >= 0]
        bx0, by0 = self.bx0[candidates], self.by0[candidates]
        dx = np.maximum(np.maximum(bx0 - cx, cx - (bx0 + size)), 0.0)
        dy = np.maximum(np.maximum(by0 - cy, cy - (by0 + size)), 0.0)
        return candidates[np.hypot(dx, dy) <= reach]

    def z_of(self, gidx):
        """The heights of the points of these global indices, all its own."""
        if self._by_gidx is None:
            self._by_gidx = np.argsort(self.gidx)
        gidx = np.asarray(gidx, dtype=np.int64)
        at = np.searchsorted(self.gidx, gidx, sorter=self._by_gidx)
        at = self._by_gidx[np.minimum(at, max(0, self.count - 1))] if self.count else at
        if self.z is None or len(gidx) and (self.count == 0 or np.any(self.gidx[at] != gidx)):
            raise ValueError("heights asked of points the partition does not hold")
        return self.z[at]

    def points_in_circles(self, corners, circles, held, exclude, most=16):
        """For each triangle (corners (k, 3, 2), counter-clockwise; circles
        (k, 3) centre and a radius no smaller than the true one): its
        points on or inside the triangle's circle that lie outside the
        closed rectangle held and are not in exclude (global indices), at
        most the `most` nearest its centre (one shows the circle is not
        empty; the nearest are the likeliest neighbours of the true mesh).
        Returns (triangle numbers, global indices, coordinates (m, 2))."""
        found_t, found_g = [], []
        if self.count == 0 or len(corners) == 0:
            return np.zeros(0, np.int64), np.zeros(0, np.int64), np.zeros((0, 2))
        slack = self.size * 1e-9
        for t in range(len(corners)):
            cx, cy, r = circles[t]
            near = self._buckets_near(cx, cy, r + slack)
            if len(near) == 0:
                continue
            idx = np.concatenate([np.arange(a, b) for a, b in zip(self.start[near], self.stop[near])])
            px, py = self.xy[idx, 0], self.xy[idx, 1]
            idx = idx[~in_rect(px, py, held)]
            if len(idx) == 0:
                continue
            pts = np.concatenate([corners[t], self.xy[idx]])
            n = len(idx)
            sign = incircle_signs(pts, np.zeros(n, np.int64), np.ones(n, np.int64),
                                  np.full(n, 2, np.int64), np.arange(3, 3 + n))
            idx = idx[sign >= 0]
            if len(exclude):
                idx = idx[~np.isin(self.gidx[idx], exclude)]
            if len(idx) > most:
                d = np.hypot(self.xy[idx, 0] - cx, self.xy[idx, 1] - cy)
                idx = idx[np.argsort(d, kind="stable")[:most]]
            found_t.append(np.full(len(idx), t, np.int64))
            found_g.append(idx)
        if not found_t:
            return np.zeros(0, np.int64), np.zeros(0, np.int64), np.zeros((0, 2))
        idx = np.concatenate(found_g)
        return np.concatenate(found_t), self.gidx[idx], self.xy[idx]


def counting_order(keys, count):
    """np.argsort(keys, kind="stable") of int keys in [0, count), in one pass."""
    return _varnel.counting_order(keys, count)


def _scale(box):
    return max(1.0, *(abs(v) for v in box), box[1] - box[0], box[3] - box[2])
