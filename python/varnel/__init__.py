"""Planar triangulation of point clouds held in NumPy arrays.

    import numpy as np
    import varnel

    mesh = varnel.triangulate(np.random.default_rng(1).random((1000, 2)))
    mesh.triangles   # (m, 3) int32, 0-based point indices, counter-clockwise

Points are an (n, 2) or (n, 3) array of numbers (x, y and an optional
height z, which the triangulation carries but does not read). Any array-like
works; a C-ordered float64 array is used without a copy.
"""

import os

import numpy as np

from ._varnel import RunStatus
from . import _varnel

__all__ = ["RunStatus", "Stopped", "Triangulation", "crossings", "demo_points", "outline",
           "read_las", "triangulate"]


class Stopped(RuntimeError):
    """A run ended early because its progress callback returned False."""


class Triangulation:
    """The result of triangulate().

    points     (n, 2) or (n, 3) float64: the points triangulated, in input order
    triangles  (m, 3) int32: point indices of each triangle, counter-clockwise
    edges      (k, 2) int32: point indices of each edge, every edge once
    excluded   (e,) int32: points left out because another point has the same x, y
    """

    __slots__ = ("points", "triangles", "edges", "excluded")

    def __init__(self, points, triangles, edges, excluded):
        self.points = points
        self.triangles = triangles
        self.edges = edges
        self.excluded = excluded

    def __repr__(self):
        return (f"Triangulation({len(self.points)} points, {len(self.triangles)} triangles, "
                f"{len(self.edges)} edges, {len(self.excluded)} excluded)")


def _check(status, message):
    if status == RunStatus.DONE:
        return
    if status == RunStatus.STOPPED:
        raise Stopped(message)
    if status == RunStatus.OUT_OF_MEMORY:
        raise MemoryError(message)
    raise ValueError(message)


def _rings(value):
    """One ring (an (k, 2) or (k, 3) array-like) or a list of rings."""
    try:
        array = np.asarray(value, dtype=float)
    except ValueError:  # rings of different lengths
        return [np.asarray(ring, dtype=float) for ring in value]
    return [array] if array.ndim == 2 else list(array)


def _constraint_list(constraints):
    result = []
    for item in constraints or ():
        if isinstance(item, tuple) and len(item) == 2 and np.ndim(item[1]) == 0:
            rings, height = _rings(item[0]), float(item[1])
        else:
            rings = _rings(item)
            first = rings[0] if rings else np.zeros((0, 2))
            height = float(first[0, 2]) if first.ndim == 2 and first.shape[1] == 3 and len(first) else 0.0
        result.append((rings, height))
    return result


def triangulate(points, constraints=None, boundary=None, equal_height=False, threads=None,
                progress=None):
    """Triangulates the points: every triangle's circumcircle holds no other point
    (where no constraint hides it).

    constraints: lines or polygons whose segments become edges of the result,
    their crossings inserted first. Each is an (k, 2) or (k, 3) array-like
    (a ring whose last vertex repeats its first is closed; with 3 columns the
    first vertex's z is its height), a list of such rings, or a pair
    (rings, height). Their vertices join .points after the input's, at their
    height.
    boundary: a ring or a list of rings (the first outer, the others holes):
    only the triangles whose centroid lies inside are kept. Give it as a
    constraint too for a mesh that follows it exactly.
    equal_height: between two points of one height, take the apex from
    another height where that keeps the triangle sound (fewer flat
    triangles along contours).

    threads: the most threads the run may use (1: the calling thread only;
    None or 0: as many as the machine has); the result is the same.
    progress: called with the percentage done (0 .. 100) each time it
    changes; returning False stops the run, which then raises Stopped.
    The GIL is released while the run lasts; Ctrl-C stops it with
    KeyboardInterrupt. Bad input raises ValueError saying what is wrong.
    """
    if progress is not None and not callable(progress):
        raise TypeError("progress: expected a callable or None")
    status, message, pts, triangles, edges, excluded = _varnel.triangulate(
        points, _constraint_list(constraints), [] if boundary is None else _rings(boundary),
        bool(equal_height), 0 if threads is None else int(threads), progress)
    _check(status, message)
    return Triangulation(pts, triangles, edges, excluded)


def outline(points):
    """A concave outline of the cloud: a closed ring of point indices (int32),
    the first not repeated at the end."""
    status, message, ring = _varnel.outline(points)
    _check(status, message)
    return ring


def crossings(polylines):
    """Every point where the polylines cross or touch one another or
    themselves, found exactly: a (c, 2) float64 array in the order found.

    polylines: an iterable of (k, 2) or (k, 3) array-likes; one whose last
    vertex repeats its first is a closed ring. Neighbouring segments of a
    polyline meeting at their shared vertex, and open polylines joined end
    to end, do not cross.
    """
    status, message, points = _varnel.crossings(polylines)
    _check(status, message)
    return points


def read_las(path):
    """The points of an uncompressed LAS file (1.0 to 1.4, point formats 0 to
    10) as an (n, 3) float64 array of x, y, z with the header's scale and
    offset applied. A broken or compressed (LAZ) file raises ValueError
    saying why."""
    read, error, points = _varnel.read_las(os.fspath(path))
    if not read:
        raise ValueError(error)
    return points


def demo_points():
    """The demo window's cloud: a (1000, 3) float64 array of whole numbers."""
    return _varnel.demo_points()
