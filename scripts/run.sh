#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the window. Without
# a display it runs the command-line tool on the demo cloud instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_APP=ON
cmake --build build -j "$(nproc)" --target varnel varnel-cli

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY unset): triangulating the demo cloud with varnel-cli instead."
  build/bin/varnel-cli triangulate --demo --svg varnel-demo.svg
  echo "Picture written to varnel-demo.svg"
  exit 0
fi
exec build/bin/varnel
