#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each one for SECONDS
# seconds on a scratch copy of its seed corpus. Fails on the first finding.
#   scripts/fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh test

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNEL_BUILD_FUZZ=ON -DVARNEL_BUILD_APP=OFF -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF

targets=()
for source in fuzz/*_fuzz.cpp; do
  [ -e "$source" ] || continue
  targets+=("$(basename "$source" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets found." >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Outside the repository; kept when a target finds something.
scratch=$(mktemp -d)

status=0
for target in "${targets[@]}"; do
  corpus="$scratch/$target/corpus"
  artifacts="$scratch/$target/artifacts"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "fuzz/corpus/$target" ]; then
    cp -R "fuzz/corpus/$target/." "$corpus/"
  fi
  echo "== $target: ${seconds}s"
  # A fixed seed makes a run repeatable: a finding reproduces with the same
  # command on the same machine. Under the sanitizers one input can take
  # minutes (a grid of very many tiny cells: 271 points squashed into a box
  # 2^-40 high, one point a cell, took 195 s), hence the long timeout; a
  # hang still ends the run.
  if ! "$build/bin/$target" "$corpus" -seed=1 -max_total_time="$seconds" -timeout=900 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts/"; then
    echo "== $target: FINDING" >&2
    for f in "$artifacts"/*; do
      [ -e "$f" ] || continue
      echo "-- $f (base64):" >&2
      base64 "$f" >&2
    done
    echo "Reproduce: $build/bin/$target <file>; inputs kept in $scratch" >&2
    status=1
    break
  fi
done
[ $status -eq 0 ] && rm -rf "$scratch"
exit $status
