"""Constraint lines, a boundary and the equal-height rule through the module."""

import numpy as np
import pytest

import varnel


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def crosses_properly(p1, p2, q1, q2):
    return (cross(p1, p2, q1) * cross(p1, p2, q2) < 0) and (cross(q1, q2, p1) * cross(q1, q2, p2) < 0)


def test_a_constraint_line_becomes_edges_that_nothing_crosses():
    points = np.random.default_rng(40).random((400, 2))
    line = np.array([[0.05, 0.31, 7.0], [0.5, 0.62, 7.0], [0.93, 0.4, 7.0]])
    mesh = varnel.triangulate(points, constraints=[line])
    # The line's vertices follow the input's points, at the line's height.
    assert len(mesh.points) == len(points) + 3
    np.testing.assert_array_equal(mesh.points[len(points):], line[:, :2])
    vertex = {tuple(p): len(points) + k for k, p in enumerate(line[:, :2].tolist())}
    edges = {tuple(sorted(e)) for e in mesh.edges.tolist()}
    xy = mesh.points[:, :2]
    for a, b in zip(line[:-1, :2], line[1:, :2]):
        # No point lies on the random data's line, so each segment is one edge.
        assert tuple(sorted((vertex[tuple(a)], vertex[tuple(b)]))) in edges
        for u, v in edges:
            assert not crosses_properly(xy[u], xy[v], a, b), (u, v)


def test_boundary_keeps_the_triangles_inside():
    points = np.random.default_rng(41).random((800, 2))
    square = [[0.2, 0.2], [0.8, 0.2], [0.8, 0.8], [0.2, 0.8]]
    hole = [[0.4, 0.4], [0.6, 0.4], [0.6, 0.6], [0.4, 0.6]]
    mesh = varnel.triangulate(points, boundary=[square, hole])
    assert len(mesh.triangles) > 0
    centroids = mesh.points[mesh.triangles, :2].mean(axis=1)
    inside = (np.abs(centroids - 0.5) < 0.3).all(axis=1)
    in_hole = (np.abs(centroids - 0.5) < 0.1).all(axis=1)
    assert (inside & ~in_hole).all()
    full = varnel.triangulate(points)
    assert len(mesh.triangles) < len(full.triangles)


def valley_contours():
    # V-shaped contours: near each tip both arms of one contour face each
    # other, which makes flat triangles without the rule.
    x = np.linspace(-4, 4, 33)
    return [(np.column_stack([x, k + 1.5 * np.abs(x)]), 10.0 * k) for k in range(1, 6)]


def flat_triangles(mesh):
    z = mesh.points[:, 2][mesh.triangles]
    return int(((z[:, 0] == z[:, 1]) & (z[:, 1] == z[:, 2])).sum())


def test_equal_height_rule_leaves_fewer_flat_triangles():
    free = np.array([[0.0, 0.0, 0.0], [-4.0, 12.0, 99.0], [4.0, 12.0, 98.0], [0.0, 12.0, 97.0]])
    counts = {}
    for mode in (False, True):
        mesh = varnel.triangulate(free, constraints=valley_contours(), equal_height=mode)
        # The contours' vertices carry their heights.
        assert set(np.unique(mesh.points[len(free):, 2])) == {10.0, 20.0, 30.0, 40.0, 50.0}
        counts[mode] = flat_triangles(mesh)
    assert counts[False] > 0 and counts[True] < counts[False], counts


def test_bad_constraints_raise():
    points = np.random.default_rng(42).random((50, 2))
    with pytest.raises(ValueError, match="constraint 0 was refused"):
        varnel.triangulate(points, constraints=[[[0.1, 0.1], [np.inf, 0.5]]])
    with pytest.raises(ValueError, match="shape"):
        varnel.triangulate(points, boundary=[[0.1, 0.2, 0.3, 0.4]])
