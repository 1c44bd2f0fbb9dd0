"""Times varnel.distributed.triangulate on LocalClusters of 1, 2, 4 and 8
worker processes against the one-machine varnel.triangulate, and estimates
a larger run from the measured per-tile figures.

    PYTHONPATH=build/python /usr/bin/python3 bench/distributed/run.py --points 10000000

Per worker count: wall time of the call (the cluster already up; the
triangles stay on the workers), peak memory of each worker process, the
halo share (points triangulated in the first round beyond the cloud's own,
over the cloud) and the seam share (points triangulated in seam rounds over
the cloud), the seam rounds, and the speed-up against the first worker
count and against the one-machine run; then each run's compute seconds of
all its tasks (their sum over the wall time and workers tells overhead
apart from a machine shared with other work). At sizes one process cannot
hold, --no-one-machine skips the one-machine run:

    PYTHONPATH=build/python /usr/bin/python3 bench/distributed/run.py --points 50000000 \
        --workers 4,8 --no-one-machine

--scratch DIR has the points wait in files there between the tasks (a
worker then holds the points of the tiles it works on, not its share of
the cloud); --out DIR writes each run's triangles per tile into DIR (then
nothing stays in the workers' memory either; the files are removed after).
"""

import argparse
import collections
import json
import math
import inspect
import os
import shutil
import subprocess
import sys
import time

import numpy as np


def peak_rss_mb():
    """The high-water mark of this process's own memory, in MB. Not
    ru_maxrss alone: that survives fork and exec, so a worker process would
    report at least what its parent (the client, holding the cloud) held
    when it started it."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    import resource
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def one_machine(count, seed):
    """The one-machine run in a process of its own: its time and peak memory."""
    code = (
        inspect.getsource(peak_rss_mb) +
        "import sys, time, numpy as np, varnel\n"
        f"p = np.random.default_rng({seed}).random(({count}, 2))\n"
        "t = time.perf_counter(); m = varnel.triangulate(p); t = time.perf_counter() - t\n"
        "print(t, len(m.triangles), peak_rss_mb())\n")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout
    seconds, triangles, peak = out.split()
    return float(seconds), int(triangles), float(peak)


def tile_seconds(stream):
    """Compute seconds of each kind of task in a task stream."""
    seconds = collections.Counter()
    for task in stream:
        key = task["key"] if isinstance(task["key"], str) else str(task["key"])
        kind = key.split("-")[-2] if key.startswith("varnel-") else "other"
        for part in task["startstops"]:
            if part["action"] == "compute":
                seconds[kind] += part["stop"] - part["start"]
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--points", type=int, default=10 ** 7)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--tiles", type=int, default=None, help="about how many tiles (default: sized by the run)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--machines", type=int, default=100, help="machines of the estimate")
    parser.add_argument("--target", type=float, default=1e10, help="points of the estimate")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--memory-limit", default="0",
                        help="a worker process past this (e.g. 2GB) is ended, the run fails: a guard for a "
                             "machine shared with other work, not a spill threshold (default: none)")
    parser.add_argument("--scratch", help="a folder for the points between the tasks (default: none)")
    parser.add_argument("--out", help="write the triangles per tile into this folder, removed after each run")
    parser.add_argument("--no-one-machine", action="store_true",
                        help="skip the one-machine run (it needs some 300 bytes a point in one process)")
    args = parser.parse_args()

    import dask
    from distributed import Client, LocalCluster, get_task_stream
    # No spilling or pausing, which would time the disk: a limit only ends
    # the worker that passes it.
    dask.config.set({"distributed.worker.memory.target": False, "distributed.worker.memory.spill": False,
                     "distributed.worker.memory.pause": False, "distributed.worker.memory.terminate": 0.95})
    import varnel.distributed

    points = np.random.default_rng(args.seed).random((args.points, 2))
    print(f"points {args.points}, cores {os.cpu_count()}, load {os.getloadavg()[0]:.1f}")
    if args.no_one_machine:
        base_seconds, base_triangles, base_peak = math.nan, None, math.nan
        print("one machine: not run")
    else:
        base_seconds, base_triangles, base_peak = one_machine(args.points, args.seed)
        print(f"one machine: {base_seconds:.2f} s, {base_triangles} triangles, peak {base_peak:.0f} MB")
    print("workers  tiles  wall_s  peak_worker_MB  halo_share  seam_share  rounds  speedup_vs_first  vs_one_machine")
    rows = []
    for workers in [int(w) for w in args.workers.split(",")]:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, memory_limit=args.memory_limit)
        with Client(cluster) as client:
            with get_task_stream(client) as stream:
                start = time.perf_counter()
                out = None if args.out is None else os.path.join(args.out, f"run-{workers}")
                result = varnel.distributed.triangulate(points, client=client, tiles=args.tiles, out=out,
                                                        scratch=args.scratch)
                wall = time.perf_counter() - start
            if out is None:
                triangles = int(result.triangles.shape[0])
            else:
                with open(result.files["index"]) as f:
                    triangles = sum(entry["triangles"] for entry in json.load(f)["files"])
                shutil.rmtree(out)
            peaks = client.run(peak_rss_mb)
            kinds = tile_seconds(stream.data)
            stats = dict(result.stats, tiles=result.tiles, rounds=result.rounds)
            del result
        cluster.close()
        if base_triangles is None:
            base_triangles = triangles  # every further worker count must give as many
        if triangles != base_triangles:
            raise SystemExit(f"{workers} workers: {triangles} triangles, the first run {base_triangles}")
        row = {"workers": workers, "tiles": None, "wall": wall, "peak_worker_mb": max(peaks.values()),
               "peaks_mb": sorted(peaks.values()),
               "compute_seconds": dict(kinds)}
        rows.append(row)
        row.update(tiles=stats["tiles"], halo_share=stats["halo_share"], seam_share=stats["seam_share"],
                   rounds=stats["rounds"], held_per_round=stats["held_per_round"])
        print(f"{workers:7d}  {row['tiles'][0]}x{row['tiles'][1]:<3d} {wall:7.2f}  {row['peak_worker_mb']:14.0f}"
              f"  {row['halo_share']:10.3f}  {row['seam_share']:10.3f}  {row['rounds']:6d}"
              f"  {rows[0]['wall'] / wall:16.2f}  {base_seconds / wall:14.2f}")

    # The estimate: the compute seconds of every task per point of the cloud
    # in the first run (one worker: the per-tile figures without other
    # workers beside it), spread over the machines' cores, one worker
    # process a core; the network (reading and the halo's transfers) is not
    # in it.
    first = rows[0]
    cpu = sum(first["compute_seconds"].values())
    tiles = first["tiles"][0] * first["tiles"][1]
    per_point = cpu / args.points
    cores = os.cpu_count()
    estimate = per_point * args.target / (args.machines * cores)
    points_per_worker = args.target / (args.machines * cores)
    kinds = sorted(first["compute_seconds"].items(), key=lambda kv: -kv[1])[:6]
    print(f"{first['workers']} workers: {cpu / tiles:.2f} s of compute a tile of {args.points / tiles:.3g} points, "
          f"{per_point * 1e6:.2f} us a point ({', '.join(f'{k} {v:.1f} s' for k, v in kinds)})")
    for row in rows:
        total = sum(row["compute_seconds"].values())
        print(f"{row['workers']} workers: {total:.1f} s of compute in all, "
              f"{total / (row['wall'] * row['workers']):.2f} of the workers' wall time")
    print(f"estimate: {args.target:.0e} points on {args.machines} machines of {cores} cores: "
          f"{estimate:.0f} s of compute ({points_per_worker:.2e} points a worker process), "
          f"peak a worker about {rows[-1]['peak_worker_mb']:.0f} MB at {rows[-1]['workers']} workers here")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"points": args.points, "one_machine": [base_seconds, base_peak], "rows": rows,
                       "estimate_seconds": estimate}, f, indent=1)


if __name__ == "__main__":
    main()
