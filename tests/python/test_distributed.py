"""varnel.distributed on a LocalCluster of two worker processes, against
the one-machine run and SciPy's Delaunay triangulation."""

import json
import os
import struct

import numpy as np
import pytest
from scipy.spatial import Delaunay

distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")

import varnel
import varnel.distributed


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def triangle_set(triangles):
    return {tuple(sorted(t)) for t in np.asarray(triangles).tolist()}


def sorted_rows(triangles):
    """Each triangle's indices sorted, then the rows sorted: equal arrays
    for equal triangle sets."""
    rows = np.sort(np.asarray(triangles, dtype=np.int64).reshape(-1, 3), axis=1)
    return rows[np.lexsort((rows[:, 2], rows[:, 1], rows[:, 0]))]


def differences(got, expected):
    got, expected = triangle_set(got), triangle_set(expected)
    return f"{len(expected - got)} missing, {len(got - expected)} extra"


def check_mesh(points, triangles, scipy_too=True):
    """Each triangle once, counter-clockwise, every point used, and the
    triangle set of the one-machine run (and of SciPy's)."""
    triangles = np.asarray(triangles)
    got = sorted_rows(triangles)
    assert not np.any(np.all(got[1:] == got[:-1], axis=1)), "a triangle is there twice"
    assert np.array_equal(np.unique(triangles), np.arange(len(points))), "not every point used"
    a, b, c = (points[triangles[:, k], :2] for k in range(3))
    area = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
    assert np.all(area > 0)
    whole = varnel.triangulate(points).triangles
    assert np.array_equal(got, sorted_rows(whole)), differences(triangles, whole)
    if scipy_too:
        simplices = Delaunay(points[:, :2]).simplices
        assert np.array_equal(got, sorted_rows(simplices)), differences(triangles, simplices)


def clustered(rng, n):
    centres = rng.random((12, 2)) * 100
    spread = rng.random(12) * 3 + 0.2
    which = rng.integers(0, 12, n - n // 10)
    blobs = centres[which] + rng.normal(size=(len(which), 2)) * spread[which, None]
    return np.concatenate([blobs, rng.random((n // 10, 2)) * 100])


def test_uniform_and_clustered_clouds_equal_the_one_machine_run(client):
    rng = np.random.default_rng(21)
    uniform = rng.random((200_000, 2)) * [300.0, 200.0]
    result = varnel.distributed.triangulate(uniform, client=client, tiles=(4, 4))
    assert result.triangles.dtype == np.int32 and result.tiles == (4, 4)
    check_mesh(uniform, result.compute())

    cloud = clustered(rng, 60_000)
    check_mesh(cloud, varnel.distributed.triangulate(cloud, client=client, tiles=(5, 3)).compute())


@pytest.mark.parametrize("in_files", [False, True])
def test_density_change_of_1000x_and_an_empty_tile(client, tmp_path, in_files):
    rng = np.random.default_rng(22)
    dense = rng.random((40_000, 2)) * [1.0, 2.0]
    sparse = rng.random((40, 2)) * [1.0, 2.0] + [2.0, 0.0]    # a thousand times thinner
    # Nothing in the tile between them (x from 1 to 2 of a 3 x 1 grid over 0 .. 3).
    cloud = np.concatenate([dense, sparse, [[0.0, 0.0], [3.0, 2.0]]])
    # in_files: the points wait in a scratch folder between the tasks, the
    # empty tile and the seam rounds' searches included.
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    result = varnel.distributed.triangulate(cloud, client=client, tiles=(3, 2),
                                            scratch=str(scratch) if in_files else None)
    check_mesh(cloud, result.compute())
    assert result.rounds >= 1  # the sparse side's circles reach across the empty tile
    assert list(scratch.iterdir()) == []


def test_co_circular_grid_does_not_depend_on_the_tiling(client):
    rng = np.random.default_rng(23)
    gx, gy = np.meshgrid(np.arange(90.0), np.arange(70.0))
    grid = np.column_stack([gx.ravel(), gy.ravel()])[rng.permutation(90 * 70)]
    one = varnel.distributed.triangulate(grid, client=client, tiles=(1, 1)).compute()
    many = varnel.distributed.triangulate(grid, client=client, tiles=(4, 3)).compute()
    assert np.array_equal(sorted_rows(one), sorted_rows(many)), differences(many, one)
    assert len(one) == 2 * 89 * 69


@pytest.mark.parametrize("written", [False, True])
def test_worker_killed_mid_run_still_gives_the_whole_mesh(tmp_path, written):
    # A cluster of its own: whether the nanny's restarted worker rejoins is
    # Dask's business (it can lose a race with the dead worker's name), and
    # the tests after this one must not depend on it. Written to a folder,
    # the points wait in files there, which the lost tasks write again.
    rng = np.random.default_rng(24)
    cloud = rng.random((40_000, 2))
    marker = tmp_path / "killed"
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with distributed.Client(cluster) as own:
        result = varnel.distributed.triangulate(cloud, client=own, tiles=(3, 3), _die_once=str(marker),
                                                out=str(tmp_path / "mesh") if written else None)
        assert marker.exists(), "no worker was killed"
        check_mesh(cloud, result.compute(), scipy_too=False)
    cluster.close()


def test_files_read_on_workers_and_triangles_written_per_tile(client, tmp_path):
    rng = np.random.default_rng(25)
    first = np.column_stack([rng.random((9000, 2)) * 50, rng.random(9000)])
    second = np.column_stack([rng.random((7000, 2)) * 50 + [25, 0], rng.random(7000)])
    paths = [tmp_path / "a.txt", tmp_path / "b.txt"]
    for path, cloud in zip(paths, (first, second)):
        np.savetxt(path, cloud, header="x y z")
    both = np.concatenate([first, second])
    # The files' points wait in a scratch folder, read a few files a worker at a time.
    from_files = varnel.distributed.triangulate(paths, client=client, tiles=(3, 2), scratch=str(tmp_path))
    check_mesh(both, from_files.compute(), scipy_too=False)

    folder = tmp_path / "mesh"
    # A thin halo: tiles are written in later seam rounds too.
    written = varnel.distributed.triangulate(both, client=client, tiles=(3, 2), halo=1.0, out=str(folder))
    assert written.triangles is None and written.rounds > 0
    index = json.loads((folder / "index.json").read_text())
    assert index["points"] == len(both)
    assert sorted(os.listdir(folder)) == sorted(["index.json"] + [f["file"] for f in index["files"]])
    assert sum(f["triangles"] for f in index["files"]) == len(written.compute())
    assert triangle_set(written.compute()) == triangle_set(from_files.compute())


@pytest.mark.parametrize("columns", [3, 2])
def test_tiles_written_as_ply_meshes_stitch_back(client, tmp_path, columns):
    rng = np.random.default_rng(28)
    cloud = np.column_stack([rng.random((20_000, 2)) * [60.0, 40.0], rng.random(20_000) * 5])[:, :columns]
    folder = tmp_path / "ply"
    # A thin halo: tiles are finished in later seam rounds too.
    written = varnel.distributed.triangulate(cloud, client=client, tiles=(3, 2), halo=1.0, out=str(folder),
                                             format="ply")
    index = json.loads((folder / "index.json").read_text())
    assert index["format"] == "ply" and len(index["files"]) == 6 and written.rounds > 0
    xyz = np.column_stack([cloud[:, :2], cloud[:, 2] if columns == 3 else np.zeros(len(cloud))])
    for entry in index["files"]:
        # Each file: the points its triangles use, with their heights, in
        # the order of the global indices beside it; faces counter-clockwise.
        points, faces = varnel.distributed._read_ply(str(folder / entry["file"]))
        gidx = np.load(folder / entry["vertices"])
        assert np.all(np.diff(gidx) > 0) and len(gidx) == entry["vertex_count"]
        assert np.array_equal(points, xyz[gidx])
        assert np.array_equal(np.unique(faces), np.arange(len(gidx)))
        a, b, c = (points[faces[:, k], :2] for k in range(3))
        assert np.all((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0]) > 0)
    stitched = varnel.distributed.read_tiles(str(folder))
    assert np.array_equal(stitched, written.compute())
    check_mesh(cloud, stitched, scipy_too=False)


def test_a_broken_ply_tile_or_format_is_named(client, tmp_path):
    cloud = np.random.default_rng(29).random((5000, 2))
    folder = tmp_path / "ply"
    varnel.distributed.triangulate(cloud, client=client, tiles=(2, 1), out=str(folder), format="ply")
    path = folder / "tile-1.ply"
    path.write_bytes(path.read_bytes()[:-5])
    with pytest.raises(ValueError, match="tile-1.ply: .* bytes after the header"):
        varnel.distributed.read_tiles(str(folder))
    with pytest.raises(ValueError, match='format: expected "npy" or "ply"'):
        varnel.distributed.triangulate(cloud, client=client, out=str(folder), format="obj")


def las_file(path, xyz, scale=0.001, offset=(600000.0, 5200000.0, 100.0)):
    """An uncompressed LAS 1.2 file of point format 0 holding xyz (rounded
    to the scale)."""
    ints = np.round((np.asarray(xyz) - offset) / scale).astype(np.int32)
    real = ints * scale + offset
    header = struct.pack(
        "<4sHH16sBB32s32sHHHIIBHI5I3d3d6d", b"LASF", 0, 0, bytes(16), 1, 2, b"test", b"test", 1, 2026,
        227, 227, 0, 0, 20, len(ints), len(ints), 0, 0, 0, 0, scale, scale, scale, *offset,
        real[:, 0].max(), real[:, 0].min(), real[:, 1].max(), real[:, 1].min(), real[:, 2].max(), real[:, 2].min())
    records = np.zeros(len(ints), dtype=[("xyz", "<i4", 3), ("rest", "V8")])
    records["xyz"] = ints
    path.write_bytes(header + records.tobytes())


@pytest.mark.skipif(not hasattr(varnel, "read_las"), reason="this build of varnel reads no LAS files")
def test_two_las_files_read_on_workers_give_the_mesh_of_their_points(client, tmp_path):
    rng = np.random.default_rng(27)
    paths = [tmp_path / "west.las", tmp_path / "east.las"]
    las_file(paths[0], np.column_stack([rng.random((8000, 2)) * 400 + [600000, 5200000], rng.random(8000) * 30 + 100]))
    las_file(paths[1], np.column_stack([rng.random((6000, 2)) * 400 + [600300, 5200000], rng.random(6000) * 30 + 100]))
    both = np.concatenate([varnel.read_las(p) for p in paths])
    result = varnel.distributed.triangulate(paths, client=client, tiles=(3, 3))
    check_mesh(both, result.compute(), scipy_too=False)


def test_dask_array_duplicates_and_bad_input(client):
    rng = np.random.default_rng(26)
    cloud = rng.random((20_000, 2))
    cloud[7] = cloud[3]          # a repeat: the lower index stays
    cloud[19_000] = cloud[12]
    result = varnel.distributed.triangulate(da.from_array(cloud, chunks=(3000, 2)), client=client, tiles=4)
    assert result.excluded.tolist() == [7, 19_000]
    triangles = result.compute()
    used = np.delete(np.arange(len(cloud)), [7, 19_000])
    assert np.array_equal(np.unique(triangles), used)
    kept = np.delete(cloud, [7, 19_000], axis=0)
    renumber = np.cumsum(np.isin(np.arange(len(cloud)), used)) - 1
    assert triangle_set(renumber[triangles]) == triangle_set(varnel.triangulate(kept).triangles)

    line = np.column_stack([np.arange(100.0), 2 * np.arange(100.0)])
    assert len(varnel.distributed.triangulate(line, client=client).compute()) == 0
    bad = cloud.copy()
    bad[1234, 1] = np.nan
    with pytest.raises(ValueError, match="point 1234 is not finite"):
        varnel.distributed.triangulate(bad, client=client)
    with pytest.raises(ValueError, match="shape"):
        varnel.distributed.triangulate(np.zeros((10, 4)), client=client)
    with pytest.raises(RuntimeError, match="missing.txt"):
        varnel.distributed.triangulate([os.path.join(os.sep, "nonexistent", "missing.txt")], client=client)


def test_without_a_client_on_a_cluster_of_its_own(tmp_path, monkeypatch):
    # The cluster it starts has the points wait in a temporary folder,
    # removed after.
    import tempfile
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    cloud = np.random.default_rng(27).random((30_000, 2))
    result = varnel.distributed.triangulate(cloud, workers=2, tiles=(2, 2))
    assert isinstance(result.triangles, np.ndarray)
    check_mesh(cloud, result.triangles, scipy_too=False)
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith("varnel-")] == []
