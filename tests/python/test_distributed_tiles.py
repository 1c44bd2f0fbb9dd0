"""The geometry of the tiled triangulation, without Dask: tiling, what a
tile holds, when a triangle is final, who owns it, co-circular points."""

import itertools

import numpy as np
import pytest

import varnel
from varnel import _tiles as T


def triangle_set(triangles):
    return {tuple(sorted(t)) for t in np.asarray(triangles).tolist()}


def rows_of(triangles):
    """The rows as they are (orientation and first corner), in sorted order."""
    return sorted(map(tuple, np.asarray(triangles).tolist()))


def run_tiles(points, cols, rows, halo=4.0, rounds=20):
    """Every tile's kept triangles, made as the distributed run does but in
    this process: the held rectangle, the hull corners and band, the search
    of the other tiles' points, a seam round where it found some."""
    box = (points[:, 0].min(), points[:, 0].max(), points[:, 1].min(), points[:, 1].max())
    grid = T.Grid(box, cols, rows)
    corner_idx = T.convex_hull(points)
    hull = points[corner_idx]
    owner = grid.tile_of(points[:, 0], points[:, 1])
    parts, boxes = {}, {}
    for t in range(grid.count):
        mine = np.flatnonzero(owner == t)
        parts[t] = T.Bucketed(mine, points[mine])
        if len(mine):
            p = points[mine]
            boxes[t] = (p[:, 0].min(), p[:, 0].max(), p[:, 1].min(), p[:, 1].max())
    kept, seam_rounds = {}, {}
    for t in range(grid.count):
        x0, x1, y0, y1 = grid.cell(t)
        width = halo * np.sqrt((x1 - x0) * (y1 - y0) / max(1, np.sum(owner == t)))
        extras = np.zeros(0, np.int64)
        for r in range(rounds):
            held = T.expand(grid.cell(t), width)
            band = T.near_segments(points[:, 0], points[:, 1], T.hull_sides_near(hull, held), width)
            gidx = np.union1d(np.flatnonzero(T.in_rect(points[:, 0], points[:, 1], held) | band),
                              np.union1d(extras, corner_idx[T.hull_corners_near(hull, held)]))
            xy = points[gidx]
            tri = varnel.triangulate(xy, threads=1).triangles if len(xy) >= 3 else np.zeros((0, 3))
            mesh = T.TileMesh(grid, t, gidx, xy, tri, held,
                              T.unheld_polygons(held, [boxes[j] for j in boxes if j != t], hull), hull)
            which, corners, circles = mesh.open_circles()
            # What a worker keeps of the mesh while the searches run.
            outcome = T.TileOutcome(mesh)
            beyond = gidx[~T.in_rect(xy[:, 0], xy[:, 1], held)]
            found_t, found_g = [], []
            for j in boxes:
                if j != t:
                    ft, fg, _ = parts[j].points_in_circles(corners, circles, held, beyond)
                    found_t.append(ft)
                    found_g.append(fg)
            found_t = np.concatenate(found_t) if found_t else np.zeros(0, np.int64)
            found_g = np.concatenate(found_g) if found_g else np.zeros(0, np.int64)
            mesh.confirm(which[np.setdiff1d(np.arange(len(which)), found_t)])
            outcome.confirm(which[np.setdiff1d(np.arange(len(which)), found_t)])
            assert outcome.complete == mesh.complete, f"tile {t} round {r}"
            if mesh.complete:
                assert rows_of(outcome.kept()) == rows_of(mesh.kept()), f"tile {t} round {r}"
                break
            if len(found_g):
                extras = np.union1d(extras, found_g)
            else:
                width *= 2
        else:
            raise AssertionError(f"tile {t} not complete after {rounds} rounds")
        kept[t], seam_rounds[t] = mesh.kept(), r
    return kept, seam_rounds


# ---------------------------------------------------------------- tiling

@pytest.mark.parametrize("box, count, workers, tiles, shape", [
    ((0, 1, 0, 1), 10 ** 6, 4, None, (4, 4)),        # four tiles a worker
    ((0, 4, 0, 1), 10 ** 6, 4, None, (8, 2)),        # columns follow the longer side
    ((0, 1, 0, 1), 5000, 8, None, (1, 1)),           # no tile of a few points
    ((0, 1, 0, 1), 10 ** 6, 1, 9, (3, 3)),
    ((0, 1, 5, 5), 10 ** 6, 2, 6, (6, 1)),           # a cloud on one horizontal line
    ((0, 1, 0, 1), 100, 2, (3, 5), (3, 5)),
])
def test_grid_is_sized_from_count_workers_and_box(box, count, workers, tiles, shape):
    grid = T.choose_grid(box, count, workers, tiles)
    assert (grid.cols, grid.rows) == shape


def test_every_point_has_one_tile_also_on_cell_sides():
    grid = T.Grid((0.0, 3.0, 0.0, 2.0), 3, 2)
    x = np.array([0.0, 1.0, 1.0 - 1e-16, 2.0, 3.0, 3.0, 0.5])
    y = np.array([0.0, 1.0, 0.5, 2.0, 0.0, 2.0, 1.0])
    assert grid.tile_of(x, y).tolist() == [0, 4, 0, 5, 2, 5, 3]
    for t in range(grid.count):
        x0, x1, y0, y1 = grid.cell(t)
        assert grid.tile_of(np.array([x0]), np.array([y0]))[0] == t


def test_unheld_pieces_cover_every_point_outside_the_held_rectangle():
    rng = np.random.default_rng(5)
    held = (0.3, 0.6, 0.2, 0.7)
    for _ in range(20):
        lo = rng.random(2)
        hi = lo + rng.random(2)
        box = (lo[0], hi[0], lo[1], hi[1])
        p = rng.random((400, 2)) * (hi - lo) + lo
        pieces = T.outside_pieces(held, [box])
        outside = ~T.in_rect(p[:, 0], p[:, 1], held)
        covered = np.zeros(len(p), dtype=bool)
        for piece in pieces:
            covered |= T.in_rect(p[:, 0], p[:, 1], piece)
        assert np.all(covered[outside])


# ------------------------------------------------------------ predicates

def test_exact_signs_where_floating_point_cannot_tell():
    # Four points of a circle far from the origin: the floating determinant
    # is noise, the exact one 0; moved by one unit in the last place, not.
    base = 1e8
    a, b, c, d = (base + 3, base + 4), (base - 3, base + 4), (base - 4, base - 3), (base + 4, base - 3)
    centre = (base, base)
    xy = np.array([a, b, c, d, centre]) - 0.0
    assert T.incircle_signs(xy, np.array([0]), np.array([1]), np.array([2]), np.array([3]))[0] == 0
    moved = xy.copy()
    moved[3, 0] = np.nextafter(moved[3, 0], -np.inf)
    assert T.incircle_signs(moved, np.array([0]), np.array([1]), np.array([2]), np.array([3]))[0] == 1
    line = np.array([[0.1, 0.1], [0.2, 0.2], [0.30000000000000004, 0.30000000000000004]])
    assert T.orient_signs(line, np.array([0]), np.array([1]), np.array([2]))[0] == 0


@pytest.mark.parametrize("points", [
    [(0, 0), (1, 0), (2, 0), (1, 1), (1, 1), (0, 2), (2, 2), (1, 2)],  # sides with points inside, a repeat
    [(0, 0), (1, 1), (2, 2), (3, 3)],                                    # one line
    [(5, 5)],
])
def test_convex_hull_corners_only(points):
    xy = np.array(points, dtype=float)
    ring = xy[T.convex_hull(xy)].tolist()
    expected = {(0, 0): [[0, 0], [2, 0], [2, 2], [0, 2]], (1, 1): [[0, 0], [3, 3]]}
    if len(points) == 8:
        assert ring == expected[(0, 0)]
    elif len(points) == 4:
        assert ring == expected[(1, 1)]
    else:
        assert ring == [[5, 5]]


# ------------------------------------------------------------- finality

def test_disc_final_only_where_clear_of_every_unheld_place():
    # One right triangle, circle centre (1, 1), radius sqrt(2).
    xy = np.array([[0.0, 0.0], [2.0, 0.0], [2.0, 2.0]])
    a, b, c = np.array([0]), np.array([1]), np.array([2])
    square = lambda x0, x1, y0, y1: np.array([[x0, y0], [x1, y0], [x1, y1], [x0, y1]])
    r = np.sqrt(2.0)
    cases = [
        ((-1, 3, -1, 3), [], True),                          # well inside the held rectangle
        ((-0.3, 3, -1, 3), [], True),                        # past a side, where nothing lies
        ((-0.3, 3, -1, 3), [square(-5, -1, 0, 2)], True),    # past it, clear of what lies there
        ((-0.3, 3, -1, 3), [square(-5, 1 - r + 1e-3, 0, 2)], False),
        ((-0.3, 3, -1, 3), [square(-5, 1 - r, 0, 2)], False),  # touches: not final
        ((-0.3, 3, -1, 3), [square(-5, 1 - r - 1e-13, 0, 2)], False),  # within the margin: not final
        ((-0.3, 3, -1, 3), [square(-5, 1 - r - 1e-6, 0, 2)], True),
        ((-np.inf, np.inf, -np.inf, np.inf), [], True),      # the tile holds everything
    ]
    for inside, polygons, final in cases:
        got = T.discs_clear(xy, a, b, c, inside, polygons, 2.0)[0][0]
        assert got == final, (inside, polygons)


@pytest.mark.parametrize("triangle, meets", [
    ([(0.5, 0.5), (0.6, 0.5), (0.5, 0.6)], True),     # inside the cell
    ([(-5, -5), (5, -5), (0, 5)], True),              # around it
    ([(1, 1), (2, 1), (1, 2)], True),                 # touching its corner
    ([(-1, 0.5), (0.5, 2), (-1, 2)], False),          # boxes overlap, a side keeps it off
    ([(1.0001, 0), (2, 0), (2, 1)], False),
])
def test_which_triangles_meet_a_cell(triangle, meets):
    xy = np.array(triangle, dtype=float)
    assert T.triangles_meet_rect(xy, np.array([[0, 1, 2]]), (0.0, 1.0, 0.0, 1.0))[0] == meets


def test_thin_triangle_circle_decided_exactly():
    # Three points nearly on one line: the floating circle is refused and the
    # exact one used; its centre lies far below, radius some 1.25e11.
    xy = np.array([[0.0, 0.0], [1.0, 1e-11], [2.0, 0.0]])
    a, b, c = np.array([0]), np.array([2]), np.array([1])
    clear, cx, cy, r, _ = T.discs_clear(xy, a, b, c, (-1, 3, -1, 1), [np.array([[10.0, -1.0], [12.0, -1.0], [12.0, 1.0]])], 1.0)
    assert not clear[0]  # the huge circle reaches the polygon below the line
    assert cy[0] < -1e10 and abs(cx[0] - 1.0) < 1e-3
    clear = T.discs_clear(xy, a, b, c, (-1, 3, -1, 1), [np.array([[10.0, 1.0], [12.0, 1.0], [12.0, 3.0]])], 1.0)[0]
    assert clear[0]      # above the line the circle does not reach


def test_centroid_owner_same_for_any_vertex_order_and_local_numbering():
    grid = T.Grid((0.0, 1.0, 0.0, 1.0), 2, 2)
    # The centroid (0.5, 0.5) in floating point depends on the summing order;
    # every tile must reach the same owner.
    pts = np.array([[0.1, 0.7], [0.9, 0.1], [0.5, 0.7 - 1e-17]])
    owners = set()
    for perm in itertools.permutations(range(3)):
        local = pts[list(perm)]
        gidx = np.array([10, 20, 30])[list(perm)]
        owners.add(int(T.centroid_tiles(grid, local, np.array([[0, 1, 2]]), gidx)[0]))
    assert len(owners) == 1


# ------------------------------------------------------ tiles together

def clouds():
    rng = np.random.default_rng(11)
    dense = rng.random((6000, 2)) * [0.5, 1.0]
    sparse = rng.random((6, 2)) * [0.5, 1.0] + [0.5, 0.0]
    holed = rng.random((6000, 2))
    holed = holed[~((holed[:, 0] > 0.35) & (holed[:, 0] < 0.65) & (holed[:, 1] > 0.35) & (holed[:, 1] < 0.65))]
    return {
        "uniform": rng.random((5000, 2)),
        "clustered": np.concatenate([rng.normal(c, 0.01, (1500, 2)) for c in ((0, 0), (1, 0.4), (0.3, 1))]),
        "1000x density": np.concatenate([dense, sparse]),
        "empty middle tile": holed,
        "far from the origin": rng.random((3000, 2)) * [5.0, 1.0] + [1e7, -3e6],
    }


@pytest.mark.parametrize("name", list(clouds()))
def test_tiles_together_give_the_whole_delaunay_triangulation(name):
    points = clouds()[name]
    whole = varnel.triangulate(points).triangles
    kept, _ = run_tiles(points, 3, 3)
    all_kept = np.concatenate(list(kept.values()))
    assert len(triangle_set(all_kept)) == len(all_kept), "a triangle kept twice"
    assert triangle_set(all_kept) == triangle_set(whole)


def test_a_tile_whose_circles_reach_unheld_points_stays_open():
    # A halo of a tenth of a spacing: the triangles along the cell's sides
    # have circles reaching points the tile lacks. The search must find
    # them, the tile must not call itself complete, and what it keeps even
    # so must be triangles of the whole cloud's triangulation.
    rng = np.random.default_rng(8)
    points = rng.random((2000, 2))
    grid = T.Grid((points[:, 0].min(), points[:, 0].max(), points[:, 1].min(), points[:, 1].max()), 2, 2)
    corner_idx = T.convex_hull(points)
    hull = points[corner_idx]
    owner = grid.tile_of(points[:, 0], points[:, 1])
    held = T.expand(grid.cell(0), 0.002)
    gidx = np.union1d(np.flatnonzero(T.in_rect(points[:, 0], points[:, 1], held)),
                      corner_idx[T.hull_corners_near(hull, held)])
    boxes = [(points[owner == j, 0].min(), points[owner == j, 0].max(),
              points[owner == j, 1].min(), points[owner == j, 1].max()) for j in (1, 2, 3)]
    mesh = T.TileMesh(grid, 0, gidx, points[gidx], varnel.triangulate(points[gidx]).triangles, held,
                      T.unheld_polygons(held, boxes, hull), hull)
    which, corners, circles = mesh.open_circles()
    assert len(which) > 0
    beyond = gidx[~T.in_rect(points[gidx, 0], points[gidx, 1], held)]
    found = [T.Bucketed(np.flatnonzero(owner == j), points[owner == j]).points_in_circles(
        corners, circles, held, beyond) for j in (1, 2, 3)]
    reached = np.unique(np.concatenate([f[0] for f in found]))
    assert len(reached) > 0
    for f in found:  # every point found lies in its triangle's circle, outside the held rectangle
        for t, p in zip(f[0], f[2]):
            a, b, c = corners[t]
            xy = np.array([a, b, c, p])
            assert T.incircle_signs(xy, np.array([0]), np.array([1]), np.array([2]), np.array([3]))[0] >= 0
            assert not T.in_rect(np.array([p[0]]), np.array([p[1]]), held)[0]
    outcome = T.TileOutcome(mesh)
    for settled in (mesh, outcome):
        settled.confirm(which[np.setdiff1d(np.arange(len(which)), reached)])
        assert not settled.complete
    with pytest.raises(ValueError, match="incomplete"):
        outcome.kept()
    assert triangle_set(mesh.kept()) <= triangle_set(varnel.triangulate(points).triangles)


def test_co_circular_points_give_fans_from_the_least_index_whatever_the_tiling():
    rng = np.random.default_rng(2)
    gx, gy = np.meshgrid(np.arange(24.0), np.arange(17.0))
    points = np.column_stack([gx.ravel(), gy.ravel()])[rng.permutation(24 * 17)]
    index = {tuple(p): i for i, p in enumerate(points.tolist())}
    expected = set()
    for x, y in itertools.product(range(23), range(16)):
        square = [index[(x, y)], index[(x + 1, y)], index[(x + 1, y + 1)], index[(x, y + 1)]]
        k = int(np.argmin(square))
        a, b, c, d = square[k:] + square[:k]
        expected |= {tuple(sorted((a, b, c))), tuple(sorted((a, c, d)))}
    for shape in ((1, 1), (3, 2), (5, 4)):
        kept, _ = run_tiles(points, *shape)
        got = np.concatenate(list(kept.values()))
        assert len(got) == len(expected)
        assert triangle_set(got) == expected, shape


def test_repeated_points_keep_their_least_index():
    from varnel.distributed import _drop_repeats
    xy = np.array([[0.0, 1.0], [-0.0, 1.0], [2.0, 3.0], [0.0, 1.0], [2.0, 3.0], [5.0, 5.0], [3.0, 2.0]])
    gidx = np.array([10, 3, 7, 1, 9, 0, 4])
    kept, kept_xy, dropped = _drop_repeats(gidx, xy)
    assert sorted(kept.tolist()) == [0, 1, 4, 7]
    assert dropped.tolist() == [3, 9, 10]
    assert {tuple(p) for p in kept_xy.tolist()} == {(0.0, 1.0), (2.0, 3.0), (5.0, 5.0), (3.0, 2.0)}


def test_points_in_circles_finds_every_point_a_full_scan_finds():
    rng = np.random.default_rng(9)
    xy = rng.random((4000, 2)) * [3.0, 1.0]
    gidx = np.arange(100, 4100)
    points = T.Bucketed(gidx, xy)
    held = (1.0, 2.0, 0.0, 1.0)
    # Small circles, circles past the cloud's side, one wider than the cloud.
    centres = np.concatenate([rng.random((40, 2)) * [3.0, 1.0], [[-0.05, 0.5], [1.5, 1.02], [1.5, 0.5]]])
    radii = np.concatenate([rng.random(40) * 0.04, [0.06, 0.03, 5.0]])
    angles = rng.random((len(centres), 3)) * 2 * np.pi
    angles.sort(axis=1)
    corners = centres[:, None, :] + radii[:, None, None] * np.stack([np.cos(angles), np.sin(angles)], axis=2)
    circles = np.column_stack([centres, radii * (1 + 1e-12)])
    exclude = gidx[:50]
    found_t, found_g, _ = points.points_in_circles(corners, circles, held, exclude, most=10 ** 6)
    outside = ~T.in_rect(xy[:, 0], xy[:, 1], held) & ~np.isin(gidx, exclude)
    for t in range(len(corners)):
        c = np.concatenate([corners[t], xy])
        n = len(xy)
        sign = T.incircle_signs(c, np.zeros(n, np.int64), np.ones(n, np.int64), np.full(n, 2, np.int64),
                                np.arange(3, 3 + n))
        expected = set(gidx[(sign >= 0) & outside].tolist())
        assert set(found_g[found_t == t].tolist()) == expected, t


@pytest.mark.parametrize("count, with_z", [(0, False), (1, True), (3000, False), (3000, True)])
def test_a_stored_partition_reads_back_the_same(tmp_path, count, with_z):
    rng = np.random.default_rng(31)
    xy = rng.random((count, 2)) * [4.0, 1.0]
    gidx = rng.permutation(10 * count + 1)[:count].astype(np.int64)
    z = rng.random(count) if with_z else None
    points = T.Bucketed(gidx, xy, z)
    path = tmp_path / "partition.npz"
    with open(path, "wb") as f:
        points.save(f)
    back = T.Bucketed.load(str(path))
    assert back.count == points.count
    for name in T.Bucketed._ARRAYS:
        mine, theirs = getattr(points, name, None), getattr(back, name, None)
        assert (mine is None) == (theirs is None), name
        if mine is not None:
            assert mine.dtype == theirs.dtype and np.array_equal(mine, theirs), name
    if count:
        assert (back.origin, back.size, back.side) == (points.origin, points.size, points.side)
        circles = np.array([[2.0, 0.5, 0.3], [0.1, 0.1, 0.05]])
        corners = circles[:, None, :2] + circles[:, None, 2:] * np.array([[1, 0], [0, 1], [-1, 0]])
        held = (1.5, 2.5, 0.25, 0.75)
        none = np.zeros(0, np.int64)
        for a, b in zip(points.points_in_circles(corners, circles, held, none, most=10 ** 6),
                        back.points_in_circles(corners, circles, held, none, most=10 ** 6)):
            assert np.array_equal(a, b)
    if with_z:
        assert np.array_equal(back.z_of(gidx[::7]), points.z_of(gidx[::7]))
