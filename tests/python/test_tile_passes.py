"""The compiled per-triangle passes of a tile (_varnel.tile_*) against the
NumPy functions of varnel._tiles they stand for: the same numbers bit for
bit, so the same triangles final, met, owned and kept."""

import numpy as np
import pytest

import varnel
from varnel import _tiles as T
from varnel import _varnel


def near_margin_cloud(offset):
    """Uniform points, a block of a square grid (co-circular fours: the
    filters cannot decide them), a nearly flat triple (a thin triangle),
    all moved by offset, where rounding takes the last bits."""
    rng = np.random.default_rng(21)
    uniform = rng.random((3000, 2))
    gx, gy = np.meshgrid(np.arange(12) / 200.0, np.arange(9) / 200.0)
    grid = np.column_stack([gx.ravel(), gy.ravel()]) + [0.6, 0.3]
    flat = np.array([[0.2, 0.2], [0.25, 0.25 + 1e-13], [0.3, 0.3]])
    return np.concatenate([uniform, grid, flat]) + offset


OFFSETS = {"near the origin": (0.0, 0.0), "far from it": (3e6, -1e7)}


@pytest.fixture(scope="module", params=list(OFFSETS))
def tile(request):
    xy = near_margin_cloud(OFFSETS[request.param])
    tri = varnel.triangulate(xy, threads=1).triangles.astype(np.int64)
    return xy, tri


def test_twins_and_undecided_neighbours_as_numpy(tile):
    xy, tri = tile
    error, twin, not_delaunay, undecided = _varnel.tile_half_edges(xy, tri)
    assert error == "" and not not_delaunay
    assert np.array_equal(twin, T.half_edges(tri, len(xy)))
    pair = np.flatnonzero(twin > np.arange(len(twin)))
    t, u, k = pair // 3, twin[pair] // 3, pair % 3
    apex = tri.reshape(-1)[3 * u + (twin[pair] % 3 + 2) % 3]
    sign = T.incircle_signs(xy, tri[t, k], tri[t, (k + 1) % 3], tri[t, (k + 2) % 3], apex)
    ties = pair[sign == 0]
    assert len(ties) > 0, "the grid block should give co-circular neighbours"
    # Every tie is among the undecided (decided exactly in Python), and the
    # filter left nothing open that NumPy's filter decided.
    assert set(ties.tolist()) <= set(undecided.tolist())
    assert np.all(np.diff(undecided) > 0)
    dx, dy = xy[apex, 0], xy[apex, 1]
    abc = [xy[tri[t, (k + j) % 3]] - np.column_stack([dx, dy]) for j in range(3)]
    lift = [p[:, 0] ** 2 + p[:, 1] ** 2 for p in abc]
    (ax, ay), (bx, by), (cx, cy) = ((p[:, 0], p[:, 1]) for p in abc)
    det = lift[0] * (bx * cy - cx * by) + lift[1] * (cx * ay - ax * cy) + lift[2] * (ax * by - bx * ay)
    permanent = ((np.abs(bx * cy) + np.abs(cx * by)) * lift[0] + (np.abs(cx * ay) + np.abs(ax * cy)) * lift[1]
                 + (np.abs(ax * by) + np.abs(bx * ay)) * lift[2])
    open_in_numpy = pair[np.abs(det) <= T.INCIRCLE_BOUND * permanent]
    assert np.array_equal(undecided, open_in_numpy)


def test_circles_bit_for_bit(tile):
    xy, tri = tile
    # Collinear and repeated-corner rows too: infinite or NaN circles.
    extra = np.array([[0, 0, 1], [0, 1, 0]] + [[len(xy) - 3, len(xy) - 2, len(xy) - 1]])
    rows = np.concatenate([tri, extra])
    native = _varnel.tile_circles(xy, rows)
    numpy = T.circles(xy, rows[:, 0], rows[:, 1], rows[:, 2])
    for name, a, b in zip(("x", "y", "r", "slack"), native, numpy):
        np.testing.assert_array_equal(a, b, err_msg=name)
    assert np.isinf(native[3][-3:]).all()


def test_discs_clear_the_same_with_the_compiled_circles(tile):
    xy, tri = tile
    x0, x1, y0, y1 = xy[:, 0].min(), xy[:, 0].max(), xy[:, 1].min(), xy[:, 1].max()
    w, h = x1 - x0, y1 - y0
    # A held rectangle whose sides cut through many circles, unheld places
    # right beside it, so that the margins decide.
    held = (x0 + 0.3 * w, x1 - 0.3 * w, y0 + 0.3 * h, y1 - 0.3 * h)
    polygons = [np.array([[held[1], y0], [x1, y0], [x1, y1], [held[1], y1]]),
                np.array([[x0, y0], [held[0], y0], [held[0], y1], [x0, y1]])]
    args = (xy, tri[:, 0], tri[:, 1], tri[:, 2], held, polygons, T._scale((x0, x1, y0, y1)))
    plain = T.discs_clear(*args)[0]
    native = T.discs_clear(*args, _varnel.tile_circles(xy, tri))[0]
    assert 0 < plain.sum() < len(plain)
    assert np.array_equal(native, plain)


def test_meets_as_numpy_also_where_sides_touch(tile):
    xy, tri = tile
    p = xy[tri[len(tri) // 2]]
    rects = [
        (p[:, 0].min(), p[:, 0].max(), p[:, 1].min(), p[:, 1].max()),   # a triangle's own box
        (p[0, 0], p[0, 0], p[0, 1], p[0, 1]),                             # one of its corners
        tuple(np.nextafter([p[0, 0]] * 2 + [p[0, 1]] * 2, [np.inf, np.inf, np.inf, np.inf])),
        (xy[:, 0].min(), np.median(xy[:, 0]), np.median(xy[:, 1]), xy[:, 1].max()),
    ]
    for rect in rects:
        assert np.array_equal(_varnel.tile_meets(xy, tri, rect), T.triangles_meet_rect(xy, tri, rect)), rect


def test_owned_rows_as_centroid_tiles_and_rotated(tile):
    xy, tri = tile
    rng = np.random.default_rng(4)
    gidx = rng.permutation(10 * len(xy))[:len(xy)]
    box = (xy[:, 0].min(), xy[:, 0].max(), xy[:, 1].min(), xy[:, 1].max())
    grid = T.Grid(box, 3, 2)
    # Grid lines through some triangles' centroids exactly: the owner then
    # hangs on the last bit of the sum's order.
    g = gidx[tri]
    order = np.argsort(g, axis=1, kind="stable")
    ct = np.take_along_axis(tri, order, axis=1)
    gx = (xy[ct[:, 0], 0] + xy[ct[:, 1], 0] + xy[ct[:, 2], 0]) / 3.0
    gy = (xy[ct[:, 0], 1] + xy[ct[:, 1], 1] + xy[ct[:, 2], 1]) / 3.0
    near = lambda v, at: int(np.argmin(np.abs(v - at)))
    x0, x1, y0, y1 = box
    grid.xs[1] = gx[near(gx, x0 + (x1 - x0) / 3)]
    grid.xs[2] = np.nextafter(gx[near(gx, x0 + 2 * (x1 - x0) / 3)], np.inf)
    grid.ys[1] = gy[near(gy, (y0 + y1) / 2)]
    keep = rng.random(len(tri)) < 0.8
    owner = T.centroid_tiles(grid, xy, tri, gidx)
    for t in range(grid.count):
        expected = T.rotated(gidx[tri[keep & (owner == t)]])
        got = _varnel.tile_owned(xy, tri, gidx, keep, grid.xs[1:-1], grid.ys[1:-1], grid.cols, t)
        assert np.array_equal(got, expected), t
    assert len(np.unique(owner)) == grid.count


@pytest.mark.parametrize("triangles, message", [
    ([[0, 1, 2], [1, 0, 3], [0, 1, 4]], "an edge has more than two triangles"),
    ([[0, 1, 2], [0, 1, 3]], "an edge is used twice in one direction"),
])
def test_bad_meshes_named(triangles, message):
    xy = np.array([[0.0, 0.0], [1.0, 0.0], [0.5, 1.0], [0.5, -1.0], [0.5, 2.0]])
    error = _varnel.tile_half_edges(xy, np.array(triangles))[0]
    assert error == message
    grid = T.Grid((0.0, 1.0, -1.0, 2.0), 1, 1)
    with pytest.raises(T.TileError, match=message):
        T.TileMesh(grid, 0, np.arange(5), xy, np.array(triangles), (0.0, 1.0, -1.0, 2.0), [], xy[[3, 1, 4, 0]])


@pytest.mark.parametrize("call, message", [
    (lambda xy: _varnel.tile_circles(xy, np.array([[0, 1, 5]])), "index 5 is not one of the 3 points"),
    (lambda xy: _varnel.tile_meets(xy, np.array([[0, -1, 2]]), (0, 1, 0, 1)), "index -1"),
    (lambda xy: _varnel.tile_half_edges(xy, np.array([0, 1, 2])), r"\(m, 3\) array"),
    (lambda xy: _varnel.tile_circles(np.zeros((3, 3)), np.array([[0, 1, 2]])), r"\(n, 2\) array"),
    (lambda xy: _varnel.tile_owned(xy, np.array([[0, 1, 2]]), np.arange(2), None, [0.5], [], 2, 0),
     "one global index a point"),
    (lambda xy: _varnel.tile_owned(xy, np.array([[0, 1, 2]]), np.arange(3), [True, False], [0.5], [], 2, 0),
     "one flag a triangle"),
])
def test_bad_arguments_raise_saying_what(call, message):
    xy = np.array([[0.0, 0.0], [1.0, 0.0], [0.5, 1.0]])
    with pytest.raises(ValueError, match=message):
        call(xy)


def test_counting_order_is_the_stable_argsort():
    keys = np.random.default_rng(6).integers(0, 50, 10_000)
    assert np.array_equal(T.counting_order(keys, 50), np.argsort(keys, kind="stable"))
    with pytest.raises(ValueError, match="index 50"):
        T.counting_order(np.array([3, 50]), 50)


def test_repeated_points_of_a_cloud_full_of_them():
    # Whole-number points of a small square, many on one place, -0.0 for
    # some zeros: of each place only the least global index stays.
    rng = np.random.default_rng(7)
    xy = rng.integers(-3, 4, (5000, 2)).astype(float)
    xy[rng.random(5000) < 0.3] *= -1.0
    gidx = rng.permutation(20_000)[:5000]
    least = {}
    for i in np.argsort(gidx).tolist():
        least.setdefault((xy[i, 0] + 0.0, xy[i, 1] + 0.0), i)
    expected = np.ones(len(xy), dtype=bool)
    expected[list(least.values())] = False
    assert np.array_equal(_varnel.repeated_points(gidx, xy), expected)
    assert not _varnel.repeated_points(np.arange(1), xy[:1]).any()


def test_hull_candidates_as_numpy_also_on_the_ring():
    # Points strictly inside the ring are dropped; those on or near its
    # sides (within four orient bounds) stay, as the NumPy formula says.
    rng = np.random.default_rng(8)
    ring = np.array([[0.0, 0.0], [3.0, 0.0], [4.0, 2.0], [1.0, 3.0]]) + 1e5
    f = rng.integers(0, 1024, (500, 1)) / 1024.0  # exact points of the sides
    on_sides = np.concatenate([ring[k] + f * (ring[(k + 1) % 4] - ring[k]) for k in range(4)])
    xy = np.concatenate([rng.random((2000, 2)) * 5 - 0.5 + 1e5, on_sides, ring])
    inside = np.ones(len(xy), dtype=bool)
    for k in range(4):
        a, b = ring[k], ring[(k + 1) % 4]
        left, right = (b[0] - a[0]) * (xy[:, 1] - a[1]), (b[1] - a[1]) * (xy[:, 0] - a[0])
        inside &= left - right > T.ORIENT_BOUND * 4 * (np.abs(left) + np.abs(right))
    outside = _varnel.outside_ring(xy, ring)
    assert np.array_equal(outside, ~inside)
    assert outside[2000:].all() and 0 < outside[:2000].sum() < 2000
