#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh             Release build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=(-DCMAKE_BUILD_TYPE=Release -DVARNEL_SANITIZE=OFF)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_SANITIZE=ON)
fi

bash scripts/install-deps.sh test
jobs=$(nproc)
cmake -S . -B "$build" "${flags[@]}" -DVARNEL_BUILD_TESTS=ON -DVARNEL_BUILD_APP=ON -DVARNEL_BUILD_PYTHON=ON \
  -DVARNEL_WERROR=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
