#!/bin/sh
# Installs the KstNUC component into a temporary prefix and builds and runs an outside C
# program against it with the flags of the installed pkg-config file.
set -eu
build=$1
cc=$2
source=$3
extra_flags=${4:-}  # the build's sanitizer flags, if any
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kstnuc-prefix.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" --component KstNUC >/dev/null
pc=$(find "$prefix" -name KstNUC.pc)
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir KstNUC)
test "$(pkg-config --modversion KstNUC)" = 1.0.1
test -f "$(pkg-config --variable=includedir KstNUC)/KstNUC.h"
test -f "$libdir/cmake/KstNUC/KstNUCConfig.cmake"
test -f "$libdir/cmake/KstNUC/KstNUCTargets.cmake"
readelf -d "$libdir/libKstNUC.so.1" | grep -q 'Library soname: \[libKstNUC.so.1\]'
test -f "$libdir/KstNUC.xml"

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror $extra_flags "$source" $(pkg-config --cflags --libs KstNUC) -Wl,-rpath,"$libdir" \
  -o "$prefix/outside"
TMPDIR="$prefix" "$prefix/outside" >"$prefix/stdout.txt" 2>"$prefix/stderr.txt"
# The installed configuration is read without complaint and logs as the fallback would: the
# coloured terminal at level Info.
if [ -s "$prefix/stderr.txt" ]; then
  cat "$prefix/stderr.txt" >&2
  exit 1
fi
grep -q 'Initializing KstNUC API' "$prefix/stdout.txt"
grep -q 'outside program OK' "$prefix/stdout.txt"

# The exported CMake package, as a CMake project finds and links it.
mkdir "$prefix/consumer"
cat > "$prefix/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(outside C)
find_package(KstNUC 1.0 REQUIRED)
add_executable(outside_cmake "$source")
target_link_libraries(outside_cmake PRIVATE KstNUC::KstNUC)
CMAKE
cmake -S "$prefix/consumer" -B "$prefix/consumer/build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra_flags" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$prefix/consumer/build" >/dev/null
TMPDIR="$prefix" "$prefix/consumer/build/outside_cmake"
