#!/usr/bin/env bash
# Installs the build tree BUILD into a fresh prefix under WORK, then builds
# the consumer project against that prefix alone, once through
# find_package(Varnel) and once through pkg-config, and runs both. Also
# compiles every installed header against the prefix, and checks that the
# README's example is this project's main.cpp.
#   build_and_run.sh CMAKE BUILD WORK CXX [EXTRA_FLAGS]
set -euo pipefail
cmake=$1 build=$2 work=$3 cxx=$4 flags=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../../README.md"

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log"

# The README shows main.cpp as its example, word for word.
awk '/<!-- example: tests\/consumer\/main.cpp -->/ {found = 1; next}
     found && /^```cpp/ {inside = 1; next}
     inside && /^```/ {exit}
     inside {print}' "$readme" > "$work/readme_example.cpp"
if ! diff -u "$here/main.cpp" "$work/readme_example.cpp"; then
  echo "README's example differs from tests/consumer/main.cpp" >&2
  exit 1
fi

# Every installed header compiles with the prefix's include path alone.
headers=$(cd "$prefix/include/varnel" && find . -name '*.hpp' | sed 's|^\./||' | sort)
[ -n "$headers" ] || { echo "no headers under $prefix/include/varnel" >&2; exit 1; }
for h in $headers; do echo "#include \"$h\""; done > "$work/all_headers.cpp"
"$cxx" -std=c++20 -fsyntax-only -I"$prefix/include/varnel" "$work/all_headers.cpp"

"$cmake" -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_BUILD_TYPE=Release > "$work/configure.log"
"$cmake" --build "$work/cmake" > "$work/build.log"
"$work/cmake/consumer" | tee "$work/cmake.out"

pcdir=$(dirname "$(find "$prefix" -name varnel.pc)")
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
"$cxx" -std=c++20 $flags "$here/main.cpp" -o "$work/consumer-pc" \
  $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs varnel)
"$work/consumer-pc" > "$work/pc.out"

expected="1962 triangles, 2957 edges"
for out in "$work/cmake.out" "$work/pc.out"; do
  grep -qx "$expected" "$out" || { echo "$out: expected \"$expected\"" >&2; exit 1; }
done
cmp "$work/cmake.out" "$work/pc.out"
