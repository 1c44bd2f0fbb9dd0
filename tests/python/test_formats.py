"""LAS files written here, byte by byte, read through the module."""

import struct

import numpy as np
import pytest

import varnel


def las_bytes(points, minor=2, point_format=0, scale=2.0 ** -10, offset=(500000.0, 4e6, 0.0)):
    """A LAS 1.minor file of the points: header, no variable-length records,
    one record of the format's shortest length a point."""
    header_size = {2: 227, 3: 235, 4: 375}[minor]
    record_length = [20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67][point_format]
    header = bytearray(header_size)
    header[0:4] = b"LASF"
    header[24:26] = bytes([1, minor])
    struct.pack_into("<HIxxxxBH", header, 94, header_size, header_size, point_format,
                     record_length)
    if minor < 4 or point_format <= 5:
        struct.pack_into("<I", header, 107, len(points))
    struct.pack_into("<6d", header, 131, scale, scale, scale, *offset)
    if minor == 4:
        struct.pack_into("<Q", header, 247, len(points))
    records = bytearray()
    for x, y, z in points:
        ints = [round((v - o) / scale) for v, o in zip((x, y, z), offset)]
        records += struct.pack("<3i", *ints) + bytes(record_length - 12)
    return bytes(header) + bytes(records)


def known_points(n=2000):
    # Multiples of 2^-10: exact in LAS with that scale and in binary.
    rng = np.random.default_rng(30)
    steps = rng.integers(0, 2 ** 20, size=(n, 3))
    return np.array([500000.0, 4e6, 0.0]) + steps * 2.0 ** -10


@pytest.mark.parametrize("minor, point_format", [(2, 0), (3, 3), (4, 6), (4, 10)])
def test_las_points_and_mesh_equal_the_known_points(tmp_path, minor, point_format):
    points = known_points()
    path = tmp_path / "cloud.las"
    path.write_bytes(las_bytes(points, minor, point_format))
    read = varnel.read_las(path)
    assert read.dtype == np.float64 and read.shape == points.shape
    np.testing.assert_array_equal(read, points)
    np.testing.assert_array_equal(varnel.triangulate(read).triangles,
                                  varnel.triangulate(points).triangles)


def test_broken_and_compressed_las_raise(tmp_path):
    good = las_bytes(known_points(10))
    cases = {
        "cut.las": (good[:-3], "truncated or inconsistent"),
        "short.las": (good[:100], "truncated LAS header"),
        "laz.las": (good[:104] + bytes([0x83]) + good[105:], "LAZ"),
    }
    for name, (data, words) in cases.items():
        (tmp_path / name).write_bytes(data)
        with pytest.raises(ValueError, match=words):
            varnel.read_las(tmp_path / name)
    with pytest.raises(ValueError, match="cannot read"):
        varnel.read_las(tmp_path / "missing.las")
