#!/usr/bin/env bash
# Installs the host component of a build into a fresh prefix, checks that it holds the host
# library's files and nothing of the viewer's, and builds the C example against it twice: with
# find_package(SorvHelpHost) and with pkg-config. Both builds must get the documented codes.
#   host_package_test.sh BUILD_DIR SOURCE_DIR LIBDIR
set -euo pipefail
build=$1 source=$2 libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --component host --prefix "$prefix" >"$work/install.log"
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files"
cat "$work/files"
for file in include/sorvhelp_host.h include/sorvhelp_host.hpp "$libdir/libsorvhelp-host.so" \
    "$libdir/libsorvhelp-host.so.1" "$libdir/pkgconfig/sorvhelp-host.pc" \
    "$libdir/cmake/SorvHelpHost/SorvHelpHostConfig.cmake" \
    "$libdir/cmake/SorvHelpHost/SorvHelpHostConfigVersion.cmake" \
    "$libdir/cmake/SorvHelpHost/SorvHelpHostTargets.cmake"; do
    grep -qxF "$file" "$work/files" || fail "$file is not installed"
done
others=$(grep -vE "^(include/sorvhelp_host\.h(pp)?|$libdir/(libsorvhelp-host\.so.*|pkgconfig/sorvhelp-host\.pc|cmake/SorvHelpHost/.*\.cmake)|share/doc/libsorvhelp-host-dev/(copyright|changelog\.gz))$" "$work/files" || true)
[ -z "$others" ] || fail "the host component installs more: $others"
[ "$(readelf -d "$prefix/$libdir/libsorvhelp-host.so.1" | sed -nE 's/.*SONAME.*\[(.*)\]/\1/p')" = libsorvhelp-host.so.1 ] ||
    fail "the library's SONAME is not libsorvhelp-host.so.1"
# The installed headers stand alone: no include of the project's own folders.
if grep -nE '#include "(settings|common|host|channel)/' "$prefix"/include/sorvhelp_host.h*; then
    fail "an installed header includes a source folder"
fi

mkdir "$work/data"
# expect EXIT_STATUS EXPECTED_OUTPUT PROGRAM ARGUMENTS...
expect() {
    local status=$1 wanted=$2
    shift 2
    local got code=0
    got=$("$@") || code=$?
    [ "$code" = "$status" ] && [ "$got" = "$wanted" ] ||
        fail "$* gave '$got' with status $code, not '$wanted' with status $status"
}
check_example() {
    local example=$1
    expect 1 "SORVHELP_OUT_OF_RANGE: anchor 32768 is outside -32768..32767" \
        "$example" show "$work/data" 2 1 32768 0 0
    expect 1 "SORVHELP_DATA_FOLDER_MISSING: the data folder $work/missing does not exist" \
        "$example" show "$work/missing" 2 1 0 0 0
    expect 1 "SORVHELP_NOT_TAKEN: the command was not taken within 0 s and was withdrawn; no viewer runs (no HelpRunning.dat)" \
        "$example" close "$work/data" 0
    expect 0 "running: no
SORVHELP_OK" "$example" running "$work/data"
    [ -z "$(ls -A "$work/data")" ] || fail "$example left files in the data folder"
}

cmake -S "$source/examples/c" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/configure.log" || { cat "$work/configure.log"; fail "configuring the example"; }
cmake --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log"; fail "building"; }
check_example "$work/cmake-build/sorvhelp_example"

# A version of another major number is refused.
mkdir "$work/too-new"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(p C)\nfind_package(SorvHelpHost 4 REQUIRED)\n' \
    >"$work/too-new/CMakeLists.txt"
if cmake -S "$work/too-new" -B "$work/too-new/build" -DCMAKE_PREFIX_PATH="$prefix" \
    >/dev/null 2>&1; then
    fail "find_package(SorvHelpHost 4) accepted version $(grep -o 'PACKAGE_VERSION "[^"]*"' \
        "$prefix/$libdir/cmake/SorvHelpHost/SorvHelpHostConfigVersion.cmake")"
fi

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046
"${CC:-cc}" -std=c89 -pedantic-errors -Wall -Wextra -Werror -o "$work/pc_example" \
    "$source/examples/c/sorvhelp_example.c" $(pkg-config --cflags --libs sorvhelp-host)
export LD_LIBRARY_PATH=$prefix/$libdir
check_example "$work/pc_example"
echo "host package: installed, found with find_package and pkg-config, examples ran"
