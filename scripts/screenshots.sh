#!/usr/bin/env bash
# Starts the real window on a virtual X display, presses the three buttons
# and saves a screenshot after each step into OUTDIR:
#   1-start.png  2-generate.png  3-triangulate.png  4-outline.png
#   5-generate-keeps-outline.png  6-file-menu.png
# then opens two constraint fixtures through File > Open (typing the path
# into the dialog) and triangulates each:
#   7-open-dialog.png  8-open-contours.png  9-contours-triangulated.png
#   10-boundary-triangulated.png
# Usage: scripts/screenshots.sh OUTDIR
# VARNEL_BUILD_DIR picks the build folder (default: build).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
mkdir -p "$1"
outdir=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh all
build=${VARNEL_BUILD_DIR:-build}
if [ ! -x "$build/bin/varnel" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_APP=ON -DVARNEL_BUILD_TESTS=OFF
  cmake --build "$build" -j "$(nproc)" --target varnel
fi
program=$(cd "$build/bin" && pwd)/varnel

# Runs inside xvfb-run: DISPLAY is the virtual screen.
session() {
  local program=$1 outdir=$2 fixtures=$3
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime "$program" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT
  local wid
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnel$' | head -n 1)
  sleep 1
  shot() { import -window root "$outdir/$1.png"; }
  # Button centres in window coordinates: the panel starts under the menu
  # bar, so y = 38 lies inside the buttons for any menu bar of 9..30 pixels.
  click() {
    xdotool mousemove --window "$wid" "$1" 38 click 1
    sleep "$2"
    # Away from the buttons so no hover frame shows.
    xdotool mousemove --window "$wid" 600 300
    sleep 0.3
  }
  shot 1-start
  click 52 0.7
  shot 2-generate
  click 152 2
  shot 3-triangulate
  click 268 1
  shot 4-outline
  click 52 0.7
  shot 5-generate-keeps-outline
  xdotool mousemove --window "$wid" 20 10 click 1
  sleep 0.5
  shot 6-file-menu
  xdotool key Escape
  sleep 0.3
  # Ctrl+O opens the dialog with the file name field focused.
  open_file() {
    xdotool key --window "$wid" ctrl+o
    sleep 1
    [ -z "${2:-}" ] || shot "$2"
    xdotool type --delay 5 "$1"
    xdotool key Return
    sleep 1
    xdotool mousemove --window "$wid" 600 300
    sleep 0.3
  }
  open_file "$fixtures/contour_valley.txt" 7-open-dialog
  shot 8-open-contours
  click 152 2
  shot 9-contours-triangulated
  open_file "$fixtures/boundary_square_hole.txt"
  click 152 2
  shot 10-boundary-triangulated
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
# xvfb-run is a POSIX sh script, which drops exported functions: hand the
# function over as text.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f session); session \"\$0\" \"\$1\" \"\$2\"" \
  "$program" "$outdir" "$PWD/tests/fixtures/constraints"
echo "Screenshots in $outdir"
