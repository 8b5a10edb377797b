#!/usr/bin/env bash
# Installs a build into a temporary prefix and builds and runs a small C
# host against it both ways: with pkg-config and with find_package.
#   run.sh BUILD_DIR CONSUMER_DIR
# CFLAGS are passed to both host builds (the sanitizer build needs its
# flags on the host too).
set -euo pipefail
build=$1 consumer=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

# What the prefix holds.
lib=$(dirname "$(find "$prefix" -name 'libtessra.so.*.*.*' | head -1)")
[ -f "$lib/libtessra.so.0.1.0" ] || fail "no libtessra.so.0.1.0 under the prefix"
[ "$(readlink "$lib/libtessra.so.0")" = libtessra.so.0.1.0 ] || fail "libtessra.so.0 is not a link to the library"
[ "$(readlink "$lib/libtessra.so")" = libtessra.so.0 ] || fail "libtessra.so is not a link to libtessra.so.0"
# grep reads all of objdump's output: with pipefail an early exit of grep -q
# would fail the pipeline by SIGPIPE.
objdump -p "$lib/libtessra.so.0.1.0" | grep 'SONAME *libtessra.so.0$' >/dev/null ||
  fail "the library's SONAME is not libtessra.so.0"
for file in include/tessra.h bin/tessra; do
  [ -f "$prefix/$file" ] || fail "no $file under the prefix"
done
[ -f "$lib/pkgconfig/tessra.pc" ] || fail "no tessra.pc"
[ -f "$lib/cmake/tessra/tessra-config.cmake" ] || fail "no CMake package"
"$prefix/bin/tessra" --help >"$work/help.txt" || fail "the installed command does not run"
grep -q '^  info ' "$work/help.txt" || fail "the installed command's help lists no info"
# A file for the hosts, made by the installed command through the installed library.
"$prefix/bin/tessra" make "$work/clip.wmv" --size 64x48 --seconds 1 >/dev/null ||
  fail "the installed command makes no file"

# expect_host HOST HOW: the host loads the installed library, reads the
# file and gives the library's message for a missing one.
expect_host() {
  local host=$1 how=$2
  "$host" "$work/clip.wmv" >"$work/$how.txt" || fail "the $how host failed"
  grep -q '^video 64x48 24 bits, 25 frames at 25 fps$' "$work/$how.txt" ||
    fail "the $how host reads another file: $(head -1 "$work/$how.txt")"
  grep -q '^close 1$' "$work/$how.txt" || fail "wm_close is not 1 in the $how host"
  "$host" "$work/missing.wmv" >"$work/$how-missing.txt" || fail "the $how host failed"
  grep -q '^open failed: Could not open file$' "$work/$how-missing.txt" ||
    fail "the $how host opened a missing file"
  grep -q '^close of no handle 1$' "$work/$how.txt" || fail "wm_close(NULL) is not 1 in the $how host"
  local loaded
  loaded=$(ldd "$host" | awk '$1 == "libtessra.so.0" { print $3 }')
  [ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$lib/libtessra.so.0")" ] ||
    fail "the $how host does not load the installed library (it loads '$loaded')"
  echo "ok $how: $(head -1 "$work/$how.txt")"
}

# pkg-config: the flags it gives, and the library's directory as run path.
export PKG_CONFIG_PATH=$lib/pkgconfig
[ "$(pkg-config --modversion tessra)" = 0.1.0 ] || fail "pkg-config gives another version"
# shellcheck disable=SC2046,SC2086
cc ${CFLAGS:-} -std=c99 -Wall -Wextra -Werror -o "$work/host-pkg-config" "$consumer/host.c" \
  $(pkg-config --cflags --libs tessra) -Wl,-rpath,"$(pkg-config --variable=libdir tessra)" ||
  fail "the host does not build with pkg-config"
expect_host "$work/host-pkg-config" pkg-config

# find_package(tessra) and tessra::tessra.
cmake -S "$consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${CFLAGS:-}" \
  >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "find_package(tessra)"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "the host does not build with find_package"; }
expect_host "$work/consumer/host" find_package
echo "install and link: ok"
