"""Triangulation of point clouds larger than one process, in tiles on Dask.

    import varnel.distributed
    result = varnel.distributed.triangulate(points)            # a LocalCluster here
    result = varnel.distributed.triangulate(points, client=c)  # an existing cluster
    result.triangles    # (m, 3) global point indices, counter-clockwise

The cloud's box is cut into a grid of tiles. Each tile is triangulated on a
worker by varnel.triangulate (which releases the GIL) from its own points,
a halo of its neighbours' points and the corners of the cloud's hull near
it, and keeps exactly the triangles that are final there (no point of the
whole cloud on or inside their circle but their own three) and that it
owns (the tile whose cell holds the triangle's centroid). A circle the tile
cannot settle from what it holds is searched for in the other tiles'
points; where a search finds points, they join the tile and it is made
again: a seam round. A tile that cannot show it has all it owns is never
taken as done, so the result is the Delaunay triangulation of the whole
cloud; points on one circle are triangulated by the fan from their least
index, so the result does not depend on the tiling. The front's record
order of varnel.triangulate is not kept.

Points are never gathered on the client: a NumPy array is cut into chunks
that travel with their tasks (so that a worker lost mid-run can have them
made again), a Dask array keeps its own graph, files are read on the
workers. The triangles come back as a Dask array, or are written per tile
into a folder (NumPy files of global indices, or binary PLY meshes of the
points each tile uses) with an index.json beside them; read_tiles() stitches
such a folder back together.
"""

import json
import math
import operator
import os
import shutil
import uuid
import warnings

import numpy as np

from . import _tiles, _varnel

__all__ = ["DistributedTriangulation", "read_tiles", "triangulate"]

# The halo's default width, in mean point spacings of the tile.
DEFAULT_HALO = 4.0
# Points a search hands back for one circle at most (the nearest its centre).
FOUND_PER_CIRCLE = 16
# Rows of a NumPy array a chunk holds at most: a chunk and its split are
# about the size of a tile.
CHUNK_ROWS = 2 ** 21


class DistributedTriangulation:
    """The result of triangulate().

    triangles  (m, 3) global point indices (0-based, int32 up to 2^31 - 1
               points, int64 beyond), counter-clockwise, each triangle once;
               a Dask array on the caller's client, a NumPy array where
               triangulate() ran its own cluster, None where written to files
    excluded   global indices of points left out as duplicates of a point of
               lower index (NumPy int64)
    count      the number of points
    tiles      (cols, rows) of the tiling
    rounds     seam rounds: how many times the slowest tile was made again
    files      the per-tile files and index.json, where written to a folder
    stats      figures of the run: points held per round, circles searched
    """

    def __init__(self, triangles, excluded, count, tiles, rounds, files, stats):
        self.triangles, self.excluded, self.count = triangles, excluded, count
        self.tiles, self.rounds, self.files, self.stats = tiles, rounds, files, stats

    def compute(self):
        """The triangles as a NumPy array."""
        if self.triangles is None:
            return read_tiles(os.path.dirname(self.files["index"]))
        if hasattr(self.triangles, "compute"):
            return self.triangles.compute()
        return self.triangles

    def __repr__(self):
        return (f"DistributedTriangulation({self.count} points, tiles {self.tiles[0]} x "
                f"{self.tiles[1]}, {self.rounds} seam rounds)")


# ------------------------------------------------------------ worker side

def _named(tile, run, *args):
    try:
        return run(*args)
    except Exception as error:
        raise RuntimeError(f"tile {tile}: {error}") from error


def _chunk(rows):
    return np.ascontiguousarray(rows, dtype=np.float64)


def _read_file(path):
    """x, y (and z) of a LAS file or a text file of `x y [z]` lines."""
    path = os.fspath(path)
    with open(path, "rb") as f:
        signature = f.read(4)
    if signature == b"LASF":
        import varnel
        reader = getattr(varnel, "read_las", None)
        if reader is None:
            raise ValueError(f"{path}: LAS files need varnel.read_las, which this build lacks")
        data = reader(path)
        return _chunk(getattr(data, "points", data))
    try:
        data = np.loadtxt(path, dtype=np.float64, comments="#", ndmin=2)
    except ValueError as error:
        raise ValueError(f"{path}: {error}") from error
    return _chunk(data.reshape(-1, data.shape[1] if data.size else 2))


def _chunk_stats(rows):
    if isinstance(rows, _Stash):
        rows = rows.load()
    if rows.ndim != 2 or rows.shape[1] not in (2, 3):
        return {"rows": len(rows), "shape": rows.shape, "bad": None, "box": None}
    xy = rows[:, :2]
    finite = np.isfinite(xy).all(axis=1)
    bad = None if finite.all() else int(np.flatnonzero(~finite)[0])
    box = None
    if len(rows) and bad is None:
        box = (float(xy[:, 0].min()), float(xy[:, 0].max()), float(xy[:, 1].min()), float(xy[:, 1].max()))
    return {"rows": len(rows), "shape": rows.shape, "bad": bad, "box": box}


class _Stash:
    """A chunk's rows in a file of the scratch folder, from the read until
    the split."""

    def __init__(self, rows, scratch, number):
        self.path = os.path.join(scratch, f"chunk-{number}.npy")
        _write_atomic(self.path, lambda f: np.save(f, rows))

    def load(self):
        return np.load(self.path)


def _stash(rows, scratch, number):
    return _Stash(rows, scratch, number)


def _split(rows, offset, grid, with_z=False, scratch=None):
    """The chunk's rows (or their _Stash) by tile: global indices, x, y and
    (with_z) z, 0 where the rows have none; in files of the folder scratch
    where given (_Split), or as a list of each tile's (gidx, xy, z)."""
    if isinstance(rows, _Stash):
        rows = rows.load()
    tile = grid.tile_of(rows[:, 0], rows[:, 1])
    order = _tiles.counting_order(tile, grid.count)
    bounds = np.searchsorted(tile[order], np.arange(grid.count + 1))
    gidx = offset + order.astype(np.int64)
    xy = np.ascontiguousarray(rows[order, :2])
    z = None
    if with_z:
        z = rows[order, 2].copy() if rows.shape[1] == 3 else np.zeros(len(rows))
    if scratch is not None:
        return _Split(scratch, offset, bounds, gidx, xy, z)
    return [(gidx[bounds[t]:bounds[t + 1]], xy[bounds[t]:bounds[t + 1]],
             None if z is None else z[bounds[t]:bounds[t + 1]]) for t in range(grid.count)]


def _write_atomic(path, write):
    """write(file) into path, whole or not at all: a task made again after
    its worker was lost (or only thought lost) may write the same file
    while others read it."""
    part = f"{path}.{uuid.uuid4().hex[:10]}.tmp"
    with open(part, "wb") as f:
        write(f)
    os.replace(part, path)


class _Split:
    """A chunk's rows by tile in three files (gidx, xy, z) of the scratch
    folder, read a tile's run at a time."""

    def __init__(self, scratch, offset, bounds, gidx, xy, z):
        self.bounds, self.paths = bounds, {}
        for name, array in (("gidx", gidx), ("xy", xy), ("z", z)):
            if array is not None:
                self.paths[name] = os.path.join(scratch, f"split-{offset}-{name}.npy")
                _write_atomic(self.paths[name], lambda f: np.save(f, array))

    def piece(self, tile):
        a, b = self.bounds[tile], self.bounds[tile + 1]
        run = {name: np.array(np.load(path, mmap_mode="r")[a:b]) for name, path in self.paths.items()}
        return run["gidx"], run["xy"], run.get("z")


class _Stored:
    """A partition's points in a file of the scratch folder, read by each
    task that needs them: a worker then holds the points of the tiles it is
    working on, not those of its share of the cloud."""

    def __init__(self, path, points):
        self.path = path
        _write_atomic(path, points.save)

    def load(self):
        return _tiles.Bucketed.load(self.path)


def _points(partition):
    """A partition's _tiles.Bucketed, read from its file where stored."""
    points = partition[0]
    return points.load() if isinstance(points, _Stored) else points


def _partition(scratch, tile, *pieces):
    """One tile's own points, duplicates dropped (the least index kept),
    stored in the folder scratch where given. pieces: the tile's (gidx, xy,
    z) of each chunk, or the chunks' _Split, read here: a worker fetches
    ahead what its waiting tasks read, so the files are read no sooner."""
    pieces = [p.piece(tile) if isinstance(p, _Split) else p for p in pieces]
    gidx = np.concatenate([p[0] for p in pieces]) if pieces else np.zeros(0, np.int64)
    xy = np.concatenate([p[1] for p in pieces]).reshape(-1, 2) if pieces else np.zeros((0, 2))
    z = np.concatenate([p[2] for p in pieces]) if pieces and pieces[0][2] is not None else None
    drop = _repeated(gidx, xy)
    points = _tiles.Bucketed(gidx[~drop], xy[~drop], None if z is None else z[~drop])
    if scratch is not None:
        points = _Stored(os.path.join(scratch, f"partition-{tile}.npz"), points)
    return points, np.sort(gidx[drop])


def _drop_repeats(gidx, xy):
    """The points without repeats (of equal points the least global index
    stays), and the global indices dropped, sorted."""
    drop = _repeated(gidx, xy)
    return gidx[~drop], xy[~drop], np.sort(gidx[drop])


def _repeated(gidx, xy):
    """Which points repeat one of lower global index."""
    return _varnel.repeated_points(gidx, xy)


def _partition_stats(partition):
    points, excluded = _points(partition), partition[1]
    xy = points.xy
    box = None
    if len(xy):
        box = (float(xy[:, 0].min()), float(xy[:, 0].max()), float(xy[:, 1].min()), float(xy[:, 1].max()))
    corners = _tiles.convex_hull(xy)
    return {"count": len(xy), "box": box, "excluded": excluded,
            "hull_gidx": points.gidx[corners], "hull_xy": xy[corners]}


def _select(partition, rect):
    points = _points(partition)
    if len(points.xy) == 0:
        return points.gidx, points.xy
    inside = _tiles.in_rect(points.xy[:, 0], points.xy[:, 1], rect)
    return points.gidx[inside], points.xy[inside]


def _select_band(partition, segments, width, held):
    points = _points(partition)
    if len(points.xy) == 0:
        return points.gidx, points.xy
    # Only points in the box of every segment's band can be near one.
    ends = np.asarray(segments, dtype=float).reshape(-1, 4)
    if len(ends) == 0:
        return points.gidx[:0], points.xy[:0]
    band = _tiles.expand((ends[:, [0, 2]].min(), ends[:, [0, 2]].max(),
                          ends[:, [1, 3]].min(), ends[:, [1, 3]].max()), width)
    idx = np.flatnonzero(_tiles.in_rect(points.xy[:, 0], points.xy[:, 1], band))
    x, y = points.xy[idx, 0], points.xy[idx, 1]
    idx = idx[_tiles.near_segments(x, y, segments, width) & ~_tiles.in_rect(x, y, held)]
    return points.gidx[idx], points.xy[idx]


def _tile_job(tile, grid, partition, held, polygons, hull, extra_gidx, extra_xy, threads, die_once, dtype,
              folder, fmt, *selected):
    own = _points(partition)
    # The tile's own points and the others' (each point in one partition
    # only) in the partitions' bucket order: the triangulation and the
    # passes over its triangles then read points that lie near one another
    # near one another in memory too (some twice as fast as in global
    # order). The extras go last, without those already held.
    gidx = np.concatenate([own.gidx] + [s[0] for s in selected])
    xy = np.concatenate([own.xy] + [s[1] for s in selected])
    extra_gidx, first = np.unique(extra_gidx, return_index=True)
    extra_xy = extra_xy.reshape(-1, 2)[first]
    if len(extra_gidx) and len(gidx):
        at = np.minimum(np.searchsorted(extra_gidx, gidx), len(extra_gidx) - 1)
        held_already = np.zeros(len(extra_gidx), dtype=bool)
        held_already[at[extra_gidx[at] == gidx]] = True
        extra_gidx, extra_xy = extra_gidx[~held_already], extra_xy[~held_already]
    gidx = np.concatenate([gidx, extra_gidx])
    xy = np.ascontiguousarray(np.concatenate([xy, extra_xy]))
    tri = np.zeros((0, 3), np.int64)
    if len(xy) >= 3:
        import varnel
        try:
            tri = varnel.triangulate(xy, threads=threads).triangles
        except ValueError:
            # All held points on one line: no triangle, the tile widens.
            if _tiles.orient_signs(xy, np.zeros(len(xy) - 2, np.int64), np.ones(len(xy) - 2, np.int64),
                                   np.arange(2, len(xy))).any():
                raise
    if die_once and _claim(die_once):
        os._exit(70)
    mesh = _tiles.TileMesh(grid, tile, gidx, xy, tri, held, polygons, hull)
    # Only what the search and the finish read leaves this task: the mesh
    # itself, some ten times the size, is gone before the next tile starts.
    which, corners, circles = mesh.open_circles()
    beyond = ~_tiles.in_rect(xy[:, 0], xy[:, 1], held) if len(xy) else np.zeros(0, bool)
    opened = {"which": which, "corners": corners, "circles": circles, "held": len(xy), "beyond": gidx[beyond]}
    outcome = _tiles.TileOutcome(mesh, dtype)
    ply = None
    if folder is not None and fmt == "npy":
        # On disk until the finish tells whether the tile is complete.
        triangles = outcome.triangles
        _write_atomic(_pending_path(folder, tile), lambda f: np.save(f, triangles))
        outcome.triangles = None
    elif folder is not None:
        ply = _ply_mesh(mesh, outcome.triangles)
        opened["owners"] = np.unique(ply[2]).tolist()
    return outcome, opened, ply


def _pending_path(folder, tile):
    return os.path.join(folder, f"tile-{tile}.npy.pending")


def _ply_mesh(mesh, kept):
    """The points the kept triangles use, in global order, their x, y, the
    tiles whose partitions hold their z (a point's own tile, by its x, y),
    and the triangles by the points' places there."""
    used = np.unique(kept.astype(np.int64))
    by_gidx = np.argsort(mesh.gidx)
    xy = mesh.xy[by_gidx[np.searchsorted(mesh.gidx, used, sorter=by_gidx)]]
    owners = mesh.grid.tile_of(xy[:, 0], xy[:, 1])
    return used, xy, owners, np.searchsorted(used, kept).astype(np.int32)


def _claim(marker):
    try:
        os.close(os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        return True
    except FileExistsError:
        return False


def _search(partition, corners, circles, held, exclude):
    return _points(partition).points_in_circles(corners, circles, held, exclude, FOUND_PER_CIRCLE)


def _finish(job, confirmed, dtype, folder, tile, fmt, owner_tiles, *heights):
    """Takes the searches' answer: whether the tile is complete, and if so
    its triangles, written to folder where given (as PLY with the heights
    of its points that the tiles owner_tiles hold)."""
    outcome, _, ply = job
    if len(confirmed):
        outcome.final = outcome.final.copy()
        outcome.confirm(confirmed)
    complete = outcome.complete
    info = {"complete": complete}
    result = {"info": info, "kept": np.zeros((0, 3), dtype)}
    if folder is not None and fmt == "npy":
        pending, path = _pending_path(folder, tile), os.path.join(folder, f"tile-{tile}.npy")
        if not complete:
            if os.path.exists(pending):
                os.remove(pending)
        elif os.path.exists(pending):
            os.replace(pending, path)
        elif not os.path.exists(path):
            raise RuntimeError(f"{pending}: missing")
        if complete:
            info.update(kept=outcome.count, file=path)
    elif complete and folder is not None:
        path = _write_ply(os.path.join(folder, f"tile-{tile}.ply"), ply, owner_tiles, *heights)
        info.update(kept=outcome.count, file=path, vertices=len(ply[0]))
    elif complete:
        info["kept"] = outcome.count
        result["kept"] = outcome.triangles
    return result


def _used_in(job, tile):
    """The global indices of the points of the tile job's PLY mesh whose
    own tile is tile."""
    used, _, owners, _ = job[2]
    return used[owners == tile]


def _z_of(partition, gidx):
    return _points(partition).z_of(gidx)


def _write_ply(path, mesh, owner_tiles, *heights):
    """The tile's binary PLY file: its points (x, y, z; z 0 without
    heights) in global order and its triangles by their place there; the
    points' global indices beside it in a NumPy file."""
    used, xy, owners, faces = mesh
    z = np.zeros(len(used))
    for tile, part in zip(owner_tiles, heights):
        z[owners == tile] = part
    with open(path, "wb") as f:
        f.write(_varnel.ply_bytes(np.column_stack([xy, z]), faces))
    np.save(_vertices_path(path), used)
    return path


def _vertices_path(ply_path):
    return ply_path[:-len(".ply")] + "-vertices.npy"


def _read_ply(path):
    """The (n, 3) points and (m, 3) faces of a binary PLY file of the form
    _varnel.ply_bytes writes."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.find(b"end_header\n")
    if not data.startswith(b"ply\n") or end < 0:
        raise ValueError(f"{path}: not a PLY file")
    counts = {}
    for line in data[:end].decode("ascii", "replace").splitlines():
        words = line.split()
        if len(words) == 3 and words[0] == "element":
            counts[words[1]] = int(words[2])
    body = end + len(b"end_header\n")
    vertices, faces = counts.get("vertex", 0), counts.get("face", 0)
    face = np.dtype([("n", "u1"), ("v", "<i4", (3,))])
    if len(data) != body + 24 * vertices + face.itemsize * faces:
        raise ValueError(f"{path}: {len(data) - body} bytes after the header, not {vertices} points and {faces} triangles")
    points = np.frombuffer(data, "<f8", 3 * vertices, body).reshape(-1, 3)
    rows = np.frombuffer(data, face, faces, body + 24 * vertices)
    if np.any(rows["n"] != 3) or np.any(rows["v"] < 0) or np.any(rows["v"] >= vertices):
        raise ValueError(f"{path}: a face is not a triangle of its points")
    return points, rows["v"]


def read_tiles(folder):
    """The triangles (global point indices, (m, 3)) of a folder that
    triangulate(out=folder) wrote, in either format."""
    with open(os.path.join(folder, "index.json")) as f:
        index = json.load(f)
    dtype = np.dtype(index["dtype"])
    parts = []
    for entry in index["files"]:
        path = os.path.join(folder, entry["file"])
        if index.get("format", "npy") == "ply":
            _, faces = _read_ply(path)
            parts.append(np.load(os.path.join(folder, entry["vertices"]))[faces].astype(dtype))
        else:
            parts.append(np.load(path))
    return np.concatenate(parts).reshape(-1, 3) if parts else np.zeros((0, 3), dtype)


# ------------------------------------------------------------ client side

class _Batch:
    """Tasks handed to the scheduler in one graph (one call, where a
    submit a task costs milliseconds on the client). A task's arguments may
    be futures of earlier batches or keys of this one."""

    def __init__(self, client, name):
        self.client, self.prefix, self.tasks = client, f"varnel-{name}-{uuid.uuid4().hex[:10]}", {}

    def add(self, function, *args):
        name = (args[1] if function is _named else function).__name__.strip("_")
        key = f"{self.prefix}-{name}-{len(self.tasks)}"
        self.tasks[key] = (function,) + args
        return key

    def submit(self, keep):
        """Futures of the keys to keep; the other tasks' results are let go
        as soon as the tasks that read them are done."""
        keep = list(keep)
        if not keep:
            return {}
        with warnings.catch_warnings():
            # Chunks of a NumPy array travel inside their tasks on purpose:
            # scattered data could not be made again after a worker is lost.
            warnings.filterwarnings("ignore", message="Large object of size")
            futures = self.client.get(self.tasks, keep, sync=False)
        return dict(zip(keep, futures))

    def submit_in_waves(self, groups, wave):
        """Futures of the keys of the groups (lists of keys), `wave` groups
        handed to the scheduler at a time, each wave once the one before is
        done: at most that many groups' data is on the workers at once."""
        from distributed import wait
        done = {}
        for start in range(0, len(groups), wave):
            keep = [k for group in groups[start:start + wave] for k in group]
            needed, todo = {}, list(keep)
            while todo:
                key = todo.pop()
                if key not in needed:
                    needed[key] = self.tasks[key]
                    todo += [a for a in needed[key][1:] if isinstance(a, str) and a in self.tasks]
            futures = _Batch(self.client, "")
            futures.tasks = needed
            wave_done = futures.submit(keep)
            wait(list(wave_done.values()))
            done.update(wave_done)
        return done


def _gather(client, futures, names):
    """The futures' results; a failed one raises naming its tile or chunk."""
    from distributed import wait
    wait(futures)
    for future, name in zip(futures, names):
        if future.status == "error":
            error = future.exception()
            message = str(error)
            raise RuntimeError(message if message.startswith("tile ") else f"{name}: {message}") from error
        if future.status == "cancelled":
            raise RuntimeError(f"{name}: cancelled (lost with its worker past the retries)")
    return client.gather(futures)


def _is_files(points):
    if isinstance(points, (str, os.PathLike)):
        return True
    return isinstance(points, (list, tuple)) and len(points) > 0 and all(
        isinstance(p, (str, os.PathLike)) for p in points)


def _chunks(client, batch, points, workers, scratch):
    """Tasks (keys of batch, or futures) making (k, 2 or 3) float64 chunks
    on the workers, or the chunks' _Stash in the folder scratch, and their
    names for messages."""
    if _is_files(points):
        paths = [points] if isinstance(points, (str, os.PathLike)) else list(points)
        return [batch.add(_read_file, os.fspath(p)) for p in paths], [f"file {os.fspath(p)}" for p in paths]
    try:
        import dask.array as da
        is_dask = isinstance(points, da.Array)
    except ImportError:
        is_dask = False
    if is_dask:
        if points.ndim != 2:
            raise ValueError(f"points: expected an (n, 2) or (n, 3) array, got {points.ndim} dimensions")
        arr = points.astype(np.float64).rechunk({1: -1})
        futures = client.compute(list(arr.to_delayed().ravel()))
        return futures, [f"chunk {k}" for k in range(len(futures))]
    arr = np.asarray(points, dtype=np.float64)
    if arr.ndim != 2 or arr.shape[1] not in (2, 3):
        raise ValueError(f"points: expected an (n, 2) or (n, 3) array, got shape {arr.shape}")
    rows = max(1, min(-(-len(arr) // (4 * max(1, workers))), CHUNK_ROWS))
    if scratch is not None:
        # Written where the workers read them: neither the scheduler's graph
        # nor a worker holds the cloud.
        chunks = [_Stash(_chunk(arr[k:k + rows]), scratch, k) for k in range(0, len(arr), rows)]
    else:
        # Each chunk travels inside its task, so that a lost worker's share can be made again.
        chunks = [batch.add(_chunk, arr[k:k + rows]) for k in range(0, len(arr), rows)]
    return chunks, [f"chunk {k}" for k in range(len(chunks))]


def _meets(a, b):
    return a[0] <= b[1] and b[0] <= a[1] and a[2] <= b[3] and b[2] <= a[3]


def triangulate(points, client=None, tiles=None, halo=None, *, workers=None, out=None, format="npy",
                scratch=None, threads=1, max_rounds=64, _die_once=None):
    """The Delaunay triangulation of a point cloud, made in tiles on Dask.

    points: an (n, 2) or (n, 3) array (NumPy or any array-like, or a Dask
        array), or a path or list of paths of LAS files or text files of
        `x y [z]` lines, each read on a worker. The global index of a point
        runs over the files in the order given. z is carried, not read.
    client: a distributed.Client; None starts a LocalCluster of `workers`
        processes (default: one a core) for this call and closes it after.
    tiles: None (sized from the point count and the workers), about how
        many tiles (an int), or (cols, rows).
    halo: the halo's width in mean point spacings of each tile (default 4).
    out: a folder; each tile's triangles are written there, with
        index.json naming the files, and nothing is gathered.
    format: of the files in out: "npy", tile-N.npy holding the tile's
        triangles as global indices; or "ply", tile-N.ply a binary PLY mesh
        of the points the tile's triangles use (x, y, z; z 0 for points
        without) in the order of their global indices, which
        tile-N-vertices.npy holds. read_tiles(out) gives the triangles back.
    scratch: a folder this process and every worker can read and write
        (a NumPy cloud is written there from here), where the points
        wait between the tasks that read them (a subfolder, removed after),
        so that a worker's memory is bounded by the tiles it works on, not
        its share of the cloud. Default: out where given; else a temporary
        folder where triangulate() runs its own cluster; else none (the
        points stay in the workers' memory).
    threads: threads of each tile's triangulation (1: one a worker thread).
    max_rounds: seam rounds past which a tile that still cannot show it is
        complete raises RuntimeError (it never is taken as done).

    A tile that fails raises RuntimeError naming the tile; a worker lost
    mid-run has its tasks made again by Dask.
    """
    halo = DEFAULT_HALO if halo is None else float(halo)
    if format not in ("npy", "ply"):
        raise ValueError(f'format: expected "npy" or "ply", got {format!r}')
    if not halo > 0:
        raise ValueError(f"halo: expected a positive width, got {halo}")
    own_cluster = None
    if client is None:
        from distributed import Client, LocalCluster
        own_cluster = LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                                   processes=True, dashboard_address=None)
        client = Client(own_cluster)
    if scratch is None:
        scratch = out
    temporary = None
    if scratch is None and own_cluster is not None:
        import tempfile
        scratch = temporary = tempfile.mkdtemp(prefix="varnel-")
    try:
        return _run(client, points, tiles, halo, workers, out, format, scratch, threads, max_rounds,
                    _die_once, own_cluster is not None)
    finally:
        if temporary is not None:
            shutil.rmtree(temporary, ignore_errors=True)
        if own_cluster is not None:
            client.close()
            own_cluster.close()


def _run(client, points, tiles, halo, workers, out, fmt, scratch, threads, max_rounds, die_once, gather_all):
    if workers is None:
        workers = max(1, len(client.scheduler_info().get("workers", {})))
    if out is not None:
        os.makedirs(out, exist_ok=True)
    args = (client, points, tiles, halo, workers, out, fmt, threads, max_rounds, die_once, gather_all)
    if scratch is None:
        return _run_tiles(*args, None)
    scratch = os.path.join(scratch, f".varnel-scratch-{uuid.uuid4().hex[:10]}")
    os.makedirs(scratch)
    try:
        return _run_tiles(*args, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _run_tiles(client, points, tiles, halo, workers, out, fmt, threads, max_rounds, die_once, gather_all,
               scratch):
    batch = _Batch(client, "read")
    chunks, chunk_names = _chunks(client, batch, points, workers, scratch)
    stat_keys = [batch.add(_chunk_stats, c) for c in chunks]
    if scratch is not None and all(c in batch.tasks for c in chunks):
        # Into the scratch folder a few chunks a worker at a time.
        chunks = [batch.add(_stash, c, scratch, k) for k, c in enumerate(chunks)]
        done = batch.submit_in_waves([[c, k] for c, k in zip(chunks, stat_keys)], 2 * workers)
    else:
        done = batch.submit([c for c in chunks if c in batch.tasks] + stat_keys)
    chunks = [done.get(c, c) for c in chunks]
    stats = _gather(client, [done[k] for k in stat_keys], chunk_names)
    offsets, count, box = [], 0, None
    for name, s in zip(chunk_names, stats):
        if len(s["shape"]) != 2 or s["shape"][1] not in (2, 3):
            raise ValueError(f"{name}: expected (n, 2) or (n, 3) points, got shape {s['shape']}")
        if s["bad"] is not None:
            raise ValueError(f"points: point {count + s['bad']} is not finite")
        offsets.append(count)
        count += s["rows"]
        if s["box"] is not None:
            b = s["box"]
            box = b if box is None else (min(box[0], b[0]), max(box[1], b[1]), min(box[2], b[2]), max(box[3], b[3]))
    dtype = np.int32 if count <= np.iinfo(np.int32).max else np.int64
    if count == 0:
        return _empty(count, (0, 0), dtype, out, fmt, gather_all)
    grid = _tiles.choose_grid(box, count, workers, tiles)

    batch = _Batch(client, "tiles")
    # Heights travel with the points only where a PLY file is to hold them.
    with_z = out is not None and fmt == "ply" and any(s["shape"][1] == 3 for s in stats)
    splits = [batch.add(_split, c, o, grid, with_z, scratch) for c, o in zip(chunks, offsets)]
    partition_keys = [batch.add(_partition, scratch, t, *(splits if scratch is not None else
                                                             [batch.add(operator.getitem, s, t) for s in splits]))
                      for t in range(grid.count)]
    stat_keys = [batch.add(_partition_stats, p) for p in partition_keys]
    done = batch.submit(partition_keys + stat_keys)
    # The chunks and their splits go as soon as the partitions are made.
    del chunks
    partitions = [done[k] for k in partition_keys]
    info = _gather(client, [done[k] for k in stat_keys], [f"tile {t}" for t in range(grid.count)])
    del done
    excluded = np.sort(np.concatenate([i["excluded"] for i in info])).astype(np.int64)
    boxes = {t: i["box"] for t, i in enumerate(info) if i["box"] is not None}
    hull_gidx = np.concatenate([i["hull_gidx"] for i in info])
    hull_xy = np.concatenate([i["hull_xy"] for i in info]).reshape(-1, 2)
    corners = _tiles.convex_hull(hull_xy)
    hull_gidx, hull = hull_gidx[corners], hull_xy[corners]
    if len(hull) < 3:
        # All points on one line: no triangle anywhere.
        return _empty(count, (grid.cols, grid.rows), dtype, out, fmt, gather_all, excluded)

    spacing = math.sqrt(max((box[1] - box[0]) * (box[3] - box[2]), 0.0) / count) or \
        max(box[1] - box[0], box[3] - box[2]) / count
    width, extras, kept, files = {}, {}, {}, {}
    for t in range(grid.count):
        x0, x1, y0, y1 = grid.cell(t)
        area = (x1 - x0) * (y1 - y0)
        own = info[t]["count"]
        width[t] = halo * (math.sqrt(area / own) if own and area > 0 else spacing)
        extras[t] = (np.zeros(0, np.int64), np.zeros((0, 2)))
    held_per_round, searched, rounds = [], 0, 0
    active = list(range(grid.count))
    while active:
        if rounds > max_rounds:
            raise RuntimeError(f"tile {active[0]}: not complete after {max_rounds} seam rounds")
        batch, jobs, helds, opened_keys = _Batch(client, f"round{rounds}"), {}, {}, []
        for t in active:
            held = _tiles.expand(grid.cell(t), width[t])
            helds[t] = held
            others = [boxes[j] for j in boxes if j != t]
            polygons = _tiles.unheld_polygons(held, others, hull)
            near = _tiles.hull_corners_near(hull, held)
            eg = np.concatenate([extras[t][0], hull_gidx[near]])
            exy = np.concatenate([extras[t][1], hull[near]])
            selected = [batch.add(_select, partitions[j], held)
                        for j in boxes if j != t and _meets(boxes[j], held)]
            # The points along the cloud's hull sides that cross the held
            # rectangle: the long triangles on a hull side reach that far.
            sides = _tiles.hull_sides_near(hull, held)
            if len(sides):
                band = _tiles.expand((sides[:, [0, 2]].min(), sides[:, [0, 2]].max(),
                                      sides[:, [1, 3]].min(), sides[:, [1, 3]].max()), width[t])
                selected += [batch.add(_select_band, partitions[j], sides, width[t], held)
                             for j in boxes if j != t and _meets(boxes[j], band)]
            jobs[t] = batch.add(_named, t, _tile_job, t, grid, partitions[t], held, polygons, hull, eg, exy,
                                threads, die_once, dtype, out, fmt, *selected)
            opened_keys.append(batch.add(operator.getitem, jobs[t], 1))
        done = batch.submit(list(jobs.values()) + opened_keys)
        jobs = {t: done[k] for t, k in jobs.items()}
        opened = _gather(client, [done[k] for k in opened_keys], [f"tile {t}" for t in active])
        del done
        held_per_round.append(int(sum(o["held"] for o in opened)))

        batch, where = _Batch(client, f"search{rounds}"), []
        for t, o in zip(active, opened):
            if len(o["which"]) == 0:
                continue
            c = o["circles"]
            reach = (c[:, 0] - c[:, 2], c[:, 0] + c[:, 2], c[:, 1] - c[:, 2], c[:, 1] + c[:, 2])
            for j, b in boxes.items():
                if j == t:
                    continue
                hit = np.flatnonzero((reach[0] <= b[1]) & (reach[1] >= b[0]) & (reach[2] <= b[3]) & (reach[3] >= b[2]))
                if len(hit):
                    where.append((t, hit, batch.add(_search, partitions[j], o["corners"][hit], c[hit],
                                                    helds[t], o["beyond"])))
            searched += len(o["which"])
        done = batch.submit([k for _, _, k in where])
        found = _gather(client, [done[k] for _, _, k in where], [f"tile {t}" for t, _, _ in where])
        del done
        hits = {t: [] for t in active}
        for (t, hit, _), (ft, fg, fxy) in zip(where, found):
            if len(ft):
                hits[t].append((hit[ft], fg, fxy))

        batch, finishes, info_keys = _Batch(client, f"finish{rounds}"), {}, []
        for t, o in zip(active, opened):
            circles = np.concatenate([h[0] for h in hits[t]]) if hits[t] else np.zeros(0, np.int64)
            confirmed = np.setdiff1d(np.arange(len(o["which"])), circles)
            # z of a PLY tile's points from the partitions that hold them.
            owners = o.get("owners", []) if with_z else []
            heights = [batch.add(_z_of, partitions[j], batch.add(_used_in, jobs[t], j)) for j in owners]
            finishes[t] = batch.add(_named, t, _finish, jobs[t], o["which"][confirmed], dtype, out, t, fmt,
                                    owners, *heights)
            info_keys.append(batch.add(operator.getitem, finishes[t], "info"))
        kept_keys = {t: batch.add(operator.getitem, finishes[t], "kept") for t in active}
        done = batch.submit(info_keys + list(kept_keys.values()))
        results = _gather(client, [done[k] for k in info_keys], [f"tile {t}" for t in active])
        still = []
        for t, r in zip(active, results):
            if r["complete"]:
                kept[t] = (done[kept_keys[t]], r["kept"])
                if "file" in r:
                    files[t] = r
                continue
            still.append(t)
            if hits[t]:
                g = np.concatenate([extras[t][0]] + [h[1] for h in hits[t]])
                xy = np.concatenate([extras[t][1]] + [h[2] for h in hits[t]])
                g, first = np.unique(g, return_index=True)
                extras[t] = (g, xy[first])
            else:
                width[t] *= 2
        del jobs, done
        active = still
        rounds += 1

    stats = {"held_per_round": held_per_round, "circles_searched": searched,
             "halo_share": held_per_round[0] / count - 1.0,
             "seam_share": sum(held_per_round[1:]) / count}
    shape = (grid.cols, grid.rows)
    if out is not None:
        entries = [{"tile": t, "file": os.path.basename(files[t]["file"]), "triangles": files[t]["kept"]}
                   for t in sorted(files)]
        if fmt == "ply":
            for e in entries:
                e.update(vertices=os.path.basename(_vertices_path(files[e["tile"]]["file"])),
                         vertex_count=files[e["tile"]]["vertices"])
        names = [os.path.join(out, e["file"]) for e in entries]
        index = {"points": count, "tiles": shape, "dtype": np.dtype(dtype).name, "format": fmt,
                 "files": entries, "excluded": int(len(excluded)), "seam_rounds": rounds - 1}
        with open(os.path.join(out, "index.json"), "w") as f:
            json.dump(index, f, indent=1)
        return DistributedTriangulation(None, excluded, count, shape, rounds - 1,
                                        {"tiles": names, "index": os.path.join(out, "index.json")}, stats)
    order = sorted(kept)
    if gather_all:
        parts = client.gather([kept[t][0] for t in order])
        triangles = np.concatenate(parts).reshape(-1, 3) if parts else np.zeros((0, 3), dtype)
    else:
        import dask
        import dask.array as da
        pieces = [da.from_delayed(dask.delayed(kept[t][0]), shape=(kept[t][1], 3), dtype=dtype) for t in order]
        triangles = da.concatenate(pieces) if pieces else da.zeros((0, 3), dtype=dtype)
    return DistributedTriangulation(triangles, excluded, count, shape, rounds - 1, None, stats)


def _empty(count, tiles, dtype, out, fmt, gather_all, excluded=None):
    excluded = np.zeros(0, np.int64) if excluded is None else excluded
    stats = {"held_per_round": [], "circles_searched": 0, "halo_share": 0.0, "seam_share": 0.0}
    if out is not None:
        index = os.path.join(out, "index.json")
        with open(index, "w") as f:
            json.dump({"points": count, "tiles": tiles, "dtype": np.dtype(dtype).name, "format": fmt, "files": [],
                       "excluded": int(len(excluded)), "seam_rounds": 0}, f, indent=1)
        return DistributedTriangulation(None, excluded, count, tiles, 0, {"tiles": [], "index": index}, stats)
    triangles = np.zeros((0, 3), dtype)
    if not gather_all:
        import dask.array as da
        triangles = da.zeros((0, 3), dtype=dtype)
    return DistributedTriangulation(triangles, excluded, count, tiles, 0, None, stats)
