"""The Python module against SciPy's Delaunay triangulation and the demo's figures."""

import os
import signal
import threading

import numpy as np
import pytest
from scipy.spatial import Delaunay

import varnel


def triangle_set(triangles):
    return {tuple(sorted(t)) for t in triangles.tolist()}


def edge_set_of_triangles(triangles):
    edges = set()
    for a, b, c in triangles.tolist():
        edges.update({tuple(sorted(e)) for e in ((a, b), (b, c), (c, a))})
    return edges


def signed_areas(points, triangles):
    a, b, c = (points[triangles[:, k], :2] for k in range(3))
    return (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])


def generic_clouds():
    rng = np.random.default_rng(20)
    clusters = np.concatenate([rng.normal(centre, 0.01, (700, 2))
                               for centre in ((0, 0), (1, 0.2), (0.3, 0.9))])
    return {
        "uniform": rng.random((3000, 2)),
        "with heights": np.column_stack([rng.random((2000, 2)) * [500, 300], rng.random(2000)]),
        "clusters": clusters,
        "far from the origin": rng.random((1500, 2)) * 10.0 + [1e6, -2e6],
        "long and thin": rng.random((1500, 2)) * [1000.0, 1.0],
        "a few": rng.random((5, 2)),
    }


@pytest.mark.parametrize("name", list(generic_clouds()))
def test_triangles_equal_scipy_delaunay(name):
    points = generic_clouds()[name]
    mesh = varnel.triangulate(points)
    assert mesh.triangles.dtype == np.int32 and mesh.triangles.shape[1] == 3
    assert mesh.edges.dtype == np.int32 and mesh.edges.shape[1] == 2
    assert mesh.excluded.size == 0
    np.testing.assert_array_equal(mesh.points, points)

    ours = triangle_set(mesh.triangles)
    # Qhull lifts the points onto a paraboloid in floating point; centred
    # coordinates keep it exact enough (a cloud 10 wide at 10^6 from the
    # origin otherwise gives it a third of the triangles wrong).
    xy = points[:, :2]
    theirs = triangle_set(Delaunay(xy - xy.mean(axis=0)).simplices)
    assert len(ours) == len(mesh.triangles), "a triangle is listed twice"
    assert ours == theirs, (f"{len(ours - theirs)} triangles not in SciPy's, "
                            f"{len(theirs - ours)} of SciPy's missing")
    assert (signed_areas(points, mesh.triangles) > 0).all(), "a triangle is not counter-clockwise"
    edges = {tuple(sorted(e)) for e in mesh.edges.tolist()}
    assert len(edges) == len(mesh.edges), "an edge is listed twice"
    assert edges == edge_set_of_triangles(mesh.triangles)


def test_demo_cloud_figures():
    points = varnel.demo_points()
    assert points.shape == (1000, 3)
    assert np.array_equal(points, np.round(points))
    mesh = varnel.triangulate(points)
    assert (len(mesh.edges), len(mesh.triangles), len(mesh.excluded)) == (2957, 1962, 4)
    # An excluded point shares its place with a point that is kept, and takes
    # part in no triangle.
    kept = np.setdiff1d(np.arange(len(points)), mesh.excluded)
    for k in mesh.excluded:
        assert (points[kept, :2] == points[k, :2]).all(axis=1).any()
    assert not np.isin(mesh.triangles, mesh.excluded).any()
    assert len(varnel.outline(points)) == 28


def test_array_likes_give_the_same_mesh():
    rng = np.random.default_rng(5)
    base = np.round(rng.random((500, 3)) * 1000)
    expected = varnel.triangulate(base).triangles
    for like in (base.tolist(), base.astype(np.int64), base.astype(np.float32),
                 np.asfortranarray(base), np.column_stack([base, base])[:, :3]):
        np.testing.assert_array_equal(varnel.triangulate(like).triangles, expected)


@pytest.mark.parametrize("points, words", [
    ([[0, 0], [1, 1]], "at least 3"),
    (np.zeros((0, 2)), "at least 3"),
    ([[0, 0], [1, np.nan], [2, 3]], "not a finite number"),
    ([[0, 0, 0], [1, 0, np.inf], [2, 3, 0]], "not a finite number"),
    ([[1, 1]] * 10, "distinct places"),
    ([[0, 0], [1, 0], [2, 0], [5, 0]], "distinct places"),
    (np.zeros((5, 4)), "shape (5, 4)"),
    ([1.0, 2.0, 3.0], "shape (3,)"),
    ([["a", "b"], ["c", "d"], ["e", "f"]], "array of numbers"),
])
def test_bad_input_raises_value_error(points, words):
    with pytest.raises(ValueError, match="") as raised:
        varnel.triangulate(points)
    assert words in str(raised.value)


def test_bad_options_raise():
    points = np.random.default_rng(2).random((50, 2))
    with pytest.raises(ValueError, match="threads"):
        varnel.triangulate(points, threads=-1)
    with pytest.raises(TypeError):
        varnel.triangulate(points, progress=3)


def test_one_thread_gives_the_same_mesh():
    points = np.random.default_rng(9).random((120000, 2))
    np.testing.assert_array_equal(varnel.triangulate(points, threads=1).triangles,
                                  varnel.triangulate(points).triangles)


def test_progress_reports_rising_percentages():
    seen = []
    varnel.triangulate(np.random.default_rng(3).random((50000, 2)), progress=seen.append)
    assert seen == sorted(set(seen)), "percentages repeat or fall"
    assert 0 <= seen[0] <= 5 and 90 <= seen[-1] <= 100


def test_progress_callback_stops_the_run():
    seen = []

    def progress(percent):
        seen.append(percent)
        return percent < 30

    with pytest.raises(varnel.Stopped, match="stopped at 30 %"):
        varnel.triangulate(np.random.default_rng(4).random((50000, 2)), progress=progress)
    assert seen[-1] == 30, "the run went on after the callback asked it to stop"


def test_exception_in_progress_callback_propagates():
    def progress(percent):
        if percent == 10:
            raise ZeroDivisionError("from the callback")

    with pytest.raises(ZeroDivisionError, match="from the callback"):
        varnel.triangulate(np.random.default_rng(4).random((50000, 2)), progress=progress)


def test_interrupt_while_the_engine_runs_stops_it():
    # The signal arrives while the run holds no GIL; the run notices it at its
    # next percentage.
    started = threading.Event()
    seen = []
    fired = []

    def progress(percent):
        seen.append(percent)
        started.set()

    def interrupt_once(signum, frame):
        if not fired:
            fired.append(seen[-1])
            raise KeyboardInterrupt

    def send():
        started.wait(10)
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    previous = signal.signal(signal.SIGINT, interrupt_once)
    sender = threading.Thread(target=send)
    try:
        sender.start()
        with pytest.raises(KeyboardInterrupt):
            varnel.triangulate(np.random.default_rng(6).random((300000, 2)), progress=progress)
    finally:
        sender.join()
        signal.signal(signal.SIGINT, previous)
    assert fired and seen[-1] < 99


def test_gil_is_released_during_a_run():
    points = np.random.default_rng(7).random((300000, 2))
    done = threading.Event()
    counts = []

    def count():
        n = 0
        while not done.is_set():
            n += 1
        counts.append(n)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        varnel.triangulate(points)
    finally:
        done.set()
        counter.join()
    # Holding the GIL for the whole run would leave the counter at a few
    # steps at most (it can only run before the call starts).
    assert counts[0] > 10000


def test_outline_is_a_ring_around_the_cloud():
    points = np.random.default_rng(8).random((2000, 2))
    ring = varnel.outline(points)
    assert ring.dtype == np.int32
    assert len(set(ring.tolist())) == len(ring) >= 3
    for extreme in (points[:, 0].argmin(), points[:, 0].argmax(),
                    points[:, 1].argmin(), points[:, 1].argmax()):
        assert extreme in ring
    with pytest.raises(ValueError, match="at least 3"):
        varnel.outline([[0, 0], [1, 1]])


@pytest.mark.parametrize("polylines, expected", [
    ([[[0, 0], [2, 2]], [[0, 2], [2, 0]]], [(1.0, 1.0)]),
    ([[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]]], []),  # a closed ring alone
    ([[[0, 0], [2, 2], [2, 0], [0, 2]]], [(1.0, 1.0)]),  # a bow tie crosses itself
    ([[[0, 0], [1, 0]], [[1, 0], [2, 0]]], []),  # joined end to end
    ([], []),
])
def test_crossings_of_polylines(polylines, expected):
    points = varnel.crossings(np.asarray(p, dtype=float) for p in polylines)
    assert points.shape == (len(expected), 2)
    assert sorted(map(tuple, points.tolist())) == expected


def test_crossings_refuse_bad_polylines():
    with pytest.raises(ValueError, match="not a finite number"):
        varnel.crossings([[[0, 0], [np.nan, 1]], [[0, 1], [1, 0]]])
    with pytest.raises(ValueError, match="shape"):
        varnel.crossings([[0, 0, 1, 1]])
