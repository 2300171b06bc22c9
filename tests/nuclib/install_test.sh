#!/bin/sh
# Installs the KstNUC component into a temporary prefix and builds and runs an outside C
# program against it with the flags of the installed pkg-config file.
set -eu
build=$1
cc=$2
source=$3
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

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror "$source" $(pkg-config --cflags --libs KstNUC) -Wl,-rpath,"$libdir" \
  -o "$prefix/outside"
TMPDIR="$prefix" "$prefix/outside"
