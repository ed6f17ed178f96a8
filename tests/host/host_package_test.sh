#!/usr/bin/env bash
# Makes the Debian packages of a build and checks them as Debian splits a library: the runtime
# package libsorvhelp-host1 with the shared library and its shlibs, the -dev package with what
# building a host needs, and the viewer's package (when the viewer is built), each with its own
# files, section and description, and lintian -I --pedantic without a tag. Then unpacks the
# runtime and -dev
# packages into a root of its own (the machine's installed packages are not touched), builds the
# C example against them twice, with find_package(SorvHelpHost) and with pkg-config, checks that
# dpkg-shlibdeps makes such a host depend on the runtime package, and runs the example with the
# runtime package's files alone.
#   host_package_test.sh BUILD_DIR SOURCE_DIR LIBDIR VIEWER_BUILT
set -euo pipefail
build=$1 source=$2 libdir=$3 viewer_built=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -nE 's/^set\(CPACK_PACKAGE_VERSION "([^"]*)"\)$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
runtime=$work/debs/libsorvhelp-host1_${version}_$arch.deb
dev=$work/debs/libsorvhelp-host-dev_${version}_$arch.deb
viewer=$work/debs/sorvhelp_${version}_$arch.deb
packages=("$runtime" "$dev")
[ "$viewer_built" = 1 ] && packages+=("$viewer")
for package in "${packages[@]}"; do
    [ -f "$package" ] || fail "$(basename "$package") was not made: $(ls "$work/debs")"
done

# files PACKAGE: the package's files and links, without folders.
# The archive goes to a file first: tar stops reading at its end marker, and dpkg-deb, still
# writing the padding, would fail on the closed pipe.
files() {
    dpkg-deb --fsys-tarfile "$1" >"$work/fsys.tar"
    tar -tf "$work/fsys.tar" | grep -v '/$' | sed 's|^\./||' | sort
}
# only PACKAGE PATTERN: every file of the package matches the extended pattern.
only() {
    local others
    others=$(files "$1" | grep -vE "^($2)$" || true)
    [ -z "$others" ] || fail "$(basename "$1") holds more: $others"
}
# holds PACKAGE FILE...: the package holds each file.
holds() {
    local package=$1
    shift
    files "$package" >"$work/files"
    for file in "$@"; do
        grep -qxF "$file" "$work/files" || fail "$(basename "$package") lacks $file"
    done
}
lib=usr/$libdir
holds "$runtime" "$lib/libsorvhelp-host.so.1" "$lib/libsorvhelp-host.so.1.0.0" \
    usr/share/doc/libsorvhelp-host1/copyright
only "$runtime" "$lib/libsorvhelp-host\.so\.1(\.0\.0)?|usr/share/doc/libsorvhelp-host1/(copyright|changelog\.gz)"
holds "$dev" usr/include/sorvhelp_host.h usr/include/sorvhelp_host.hpp "$lib/libsorvhelp-host.so" \
    "$lib/pkgconfig/sorvhelp-host.pc" "$lib/cmake/SorvHelpHost/SorvHelpHostConfig.cmake" \
    "$lib/cmake/SorvHelpHost/SorvHelpHostConfigVersion.cmake" \
    "$lib/cmake/SorvHelpHost/SorvHelpHostTargets.cmake" usr/share/man/man3/sorvhelp_host.3.gz \
    usr/share/doc/libsorvhelp-host-dev/host-library.md \
    usr/share/doc/libsorvhelp-host-dev/examples/c/sorvhelp_example.c \
    usr/share/doc/libsorvhelp-host-dev/examples/python/sorvhelp_example.py
only "$dev" "usr/include/sorvhelp_host\.h(pp)?|$lib/libsorvhelp-host\.so|$lib/pkgconfig/sorvhelp-host\.pc|$lib/cmake/SorvHelpHost/.*\.cmake|usr/share/man/man3/sorvhelp_host\.3\.gz|usr/share/doc/libsorvhelp-host-dev/.*"
if [ "$viewer_built" = 1 ]; then
    holds "$viewer" usr/bin/sorvhelp usr/bin/sorvhelpctl usr/share/man/man1/sorvhelpctl.1.gz \
        usr/share/doc/sorvhelp/README.md usr/share/doc/sorvhelp/writing-the-manual.md
    # The installed README speaks of the installed files, not of the source tree.
    dpkg-deb --fsys-tarfile "$viewer" >"$work/fsys.tar"
    readme=$(tar -xOf "$work/fsys.tar" ./usr/share/doc/sorvhelp/README.md)
    grep -qF /usr/share/sorvhelp/manual <<<"$readme" || fail "the installed README: $readme"
    if grep -nE 'scripts/|docs/|\]\(' <<<"$readme"; then
        fail "the installed README names files of the source tree"
    fi
    if files "$viewer" | grep -E 'libsorvhelp-host|sorvhelp_host|/pkgconfig/|/cmake/'; then
        fail "the viewer's package holds the host library's files"
    fi
fi

[ "$(dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./shlibs)" = \
    "libsorvhelp-host 1 libsorvhelp-host1 (>= $version)" ] || fail "the runtime package's shlibs"
[ "$(dpkg-deb --field "$dev" Depends)" = "libsorvhelp-host1 (= $version)" ] ||
    fail "the -dev package depends on: $(dpkg-deb --field "$dev" Depends)"
[ "$(dpkg-deb --field "$runtime" Multi-Arch)" = same ] || fail "the runtime package's Multi-Arch"
[ "$(dpkg-deb --field "$runtime" Section)" = libs ] || fail "the runtime package's section"
[ "$(dpkg-deb --field "$dev" Section)" = libdevel ] || fail "the -dev package's section"
if [ "$viewer_built" = 1 ]; then
    [ "$(dpkg-deb --field "$viewer" Section)" = x11 ] || fail "the viewer package's section"
    # The engine's sandbox runs these; no library the viewer links pulls them in.
    for needed in bubblewrap xdg-dbus-proxy; do
        grep -qE "(^|, )$needed(,|$)" <<<"$(dpkg-deb --field "$viewer" Depends)" ||
            fail "the viewer package does not depend on $needed"
    done
fi
summaries=$(for package in "${packages[@]}"; do dpkg-deb --field "$package" Description | sed -n 1p; done)
[ "$(sort -u <<<"$summaries" | wc -l)" = "${#packages[@]}" ] ||
    fail "the packages share a summary: $summaries"
for package in "${packages[@]}"; do
    tags=$(lintian -I --pedantic --tag-display-limit 0 "$package" 2>&1 |
        grep -v 'running with root privileges is not recommended' || true)
    echo "lintian -I --pedantic $(basename "$package"): ${tags:-no tag}"
    [ -z "$tags" ] || fail "lintian: $tags"
done

# The -dev package needs the runtime one, as dpkg would have it.
root=$work/root
dpkg -x "$runtime" "$root"
dpkg -x "$dev" "$root"
if grep -nE '#include "(settings|common|host|channel)/' "$root"/usr/include/sorvhelp_host.h*; then
    fail "an installed header includes a source folder"
fi
[ "$(readelf -d "$root/$lib/libsorvhelp-host.so.1" | sed -nE 's/.*SONAME.*\[(.*)\]/\1/p')" = \
    libsorvhelp-host.so.1 ] || fail "the library's SONAME is not libsorvhelp-host.so.1"
exports=$(readelf --dyn-syms -W "$root/$lib/libsorvhelp-host.so.1" |
    awk '$5 == "GLOBAL" && $7 != "UND" && $7 != "ABS" { print $8 }' | sort)
[ "$exports" = "$(printf '%s\n' sorvhelp_abi_version@@SORVHELP_HOST_1 \
    sorvhelp_close@@SORVHELP_HOST_1 sorvhelp_is_running@@SORVHELP_HOST_1 \
    sorvhelp_result_name@@SORVHELP_HOST_1 sorvhelp_show_page@@SORVHELP_HOST_1 \
    sorvhelp_version@@SORVHELP_HOST_1 sorvhelp_write_settings@@SORVHELP_HOST_1)" ] ||
    fail "the library exports: $exports"

cmake -S "$source/examples/c" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DCMAKE_SKIP_RPATH=ON >"$work/configure.log" || { cat "$work/configure.log"; fail "configuring"; }
cmake --build "$work/cmake-build" >"$work/build.log" || { cat "$work/build.log"; fail "building"; }

# A version of another major number is refused.
mkdir "$work/too-new"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(p C)\nfind_package(SorvHelpHost 4 REQUIRED)\n' \
    >"$work/too-new/CMakeLists.txt"
if cmake -S "$work/too-new" -B "$work/too-new/build" -DCMAKE_PREFIX_PATH="$root/usr" \
    >/dev/null 2>&1; then
    fail "find_package(SorvHelpHost 4) accepted version $(grep -o 'PACKAGE_VERSION "[^"]*"' \
        "$root/$lib/cmake/SorvHelpHost/SorvHelpHostConfigVersion.cmake")"
fi

# The pkg-config file names the prefix /usr, so its flags are the library alone, as Debian's own
# files give; from the unpacked root they take the root's folders.
pc() { PKG_CONFIG_PATH=$root/$lib/pkgconfig pkg-config "$@" sorvhelp-host; }
[ "$(pc --variable=prefix)" = /usr ] || fail "the .pc's prefix: $(pc --variable=prefix)"
flags=$(pc --cflags --libs | xargs)
[ "$flags" = -lsorvhelp-host ] || fail "the .pc's flags: $flags"
# shellcheck disable=SC2046
"${CC:-cc}" -std=c89 -pedantic-errors -Wall -Wextra -Werror -o "$work/pc_example" \
    "$source/examples/c/sorvhelp_example.c" $(PKG_CONFIG_SYSROOT_DIR=$root pc --cflags --libs)

# A host's package built with dpkg-shlibdeps depends on the runtime package.
mkdir -p "$work/shlibdeps/debian"
printf 'Source: host\n\nPackage: host\nArchitecture: any\n' >"$work/shlibdeps/debian/control"
dpkg-deb -R "$runtime" "$work/shlibdeps/debian/libsorvhelp-host1"
# The symbols file lists exactly what the library exports: dpkg-gensymbols fails on any change.
printf 'libsorvhelp-host1 (%s) unstable; urgency=medium\n\n  * Test.\n\n -- T <t@t.invalid>  Thu, 01 Jan 2026 00:00:00 +0000\n' \
    "$version" >"$work/shlibdeps/debian/changelog"
printf 'Source: host\n\nPackage: libsorvhelp-host1\nArchitecture: any\n' \
    >"$work/shlibdeps/debian/control"
(cd "$work/shlibdeps" && dpkg-gensymbols -c4 -plibsorvhelp-host1 -v"$version" \
    -Idebian/libsorvhelp-host1/DEBIAN/symbols -Pdebian/libsorvhelp-host1 \
    -O"$work/symbols.generated") >"$work/gensymbols.log" 2>&1 ||
    { cat "$work/gensymbols.log"; fail "the symbols file differs from the library's exports"; }
printf 'Source: host\n\nPackage: host\nArchitecture: any\n' >"$work/shlibdeps/debian/control"
depends=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O -e"$work/pc_example" \
    -l"$work/shlibdeps/debian/libsorvhelp-host1/$lib" 2>"$work/shlibdeps.log") ||
    { cat "$work/shlibdeps.log"; fail "dpkg-shlibdeps"; }
grep -qF "libsorvhelp-host1 (>= $version)" <<<"$depends" ||
    fail "a host's dependencies: $depends"

# Only the runtime package from here on.
rm -rf "$root"
runtime_root=$work/runtime
dpkg -x "$runtime" "$runtime_root"
export LD_LIBRARY_PATH=$runtime_root/$lib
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
for example in "$work/cmake-build/sorvhelp_example" "$work/pc_example"; do
    grep -qF "$runtime_root/$lib/libsorvhelp-host.so.1" <<<"$(ldd "$example")" ||
        fail "$example does not load the runtime package's library: $(ldd "$example")"
    expect 0 "$version" "$example" version
    expect 1 "SORVHELP_OUT_OF_RANGE: anchor 32768 is outside -32768..32767" \
        "$example" show "$work/data" 2 1 32768 0 0
    expect 1 "SORVHELP_DATA_FOLDER_MISSING: the data folder $work/missing does not exist" \
        "$example" show "$work/missing" 2 1 0 0 0
    expect 1 "SORVHELP_NO_VIEWER: no viewer runs (no HelpRunning.dat), so nothing was sent" \
        "$example" close "$work/data" 5000
    expect 0 "running: no
SORVHELP_OK" "$example" running "$work/data"
    [ -z "$(ls -A "$work/data")" ] || fail "$example left files in the data folder"
done
echo "host packages: three packages, lintian clean, a host built against -dev ran on the runtime"
