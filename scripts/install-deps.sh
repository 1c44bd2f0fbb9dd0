#!/usr/bin/env bash
# Installs what building, running and testing Varnel needs on Debian 12.
# Usage: scripts/install-deps.sh [run|test|all]
#   run  - compiler, CMake, Qt 6 Widgets and CLI11 (enough to build and start)
#   test - the above plus GoogleTest, Google Benchmark, clang's fuzzer runtime
#   all  - the above plus CGAL for the benchmark peer and the Xvfb tools
set -euo pipefail

mode=${1:-all}

base=(g++ make cmake pkg-config qt6-base-dev libcli11-dev fonts-dejavu-core)
test=(libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev clang libclang-rt-14-dev
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest python3-scipy
  python3-dask python3-distributed)
extra=(libcgal-dev libmpfr-dev xvfb xauth xdotool imagemagick x11-utils)

case "$mode" in
  run) want=("${base[@]}") ;;
  test) want=("${base[@]}" "${test[@]}") ;;
  all) want=("${base[@]}" "${test[@]}" "${extra[@]}") ;;
  *) echo "usage: $0 [run|test|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
