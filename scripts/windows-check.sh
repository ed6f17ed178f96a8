#!/usr/bin/env bash
# Cross-builds the core, its unit tests and sorvhelp.exe for 64-bit Windows with MinGW-w64 and runs
# the tests under Wine. wxWidgets for MinGW is built once from Debian's source package into
# ${XDG_CACHE_HOME:-$HOME/.cache}/sorvhelp, one folder per version and configuration.
# Prints a line as each step starts; the steps' logs stay in the build folder's "logs".
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
source scripts/steps.sh
build=${SORVHELP_WINDOWS_BUILD:-$source_dir/build-windows}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/sorvhelp
jobs=${JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
started=$SECONDS
export STEPS_LOGS=$build/logs

# nsis builds the installer; the Debian packages of the libraries linked in give their notices.
step "Installing what is missing (scripts/install-deps.sh)" install \
    scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 python3 patch tcl autoconf \
    automake libtool nsis libwxbase3.2-1 libxml2 libsqlite3-0 libcli11-dev \
    libstemmer0d
mkdir -p "$build" "$cache"

# Only the parts the viewer uses: frame, buttons, timer, message box, SVG images and the web view
# on the system's browser control. Debian's source leaves out the bundled image and XML libraries.
wx_options=(
    --with-msw --disable-shared --disable-all-features --disable-debug_flag
    --with-nanosvg --without-libpng --without-libjpeg --without-libtiff --without-expat
    --without-zlib --without-regex --without-liblzma --without-opengl
    --enable-webview --enable-webviewie --disable-webviewedge
    --enable-exceptions --enable-image --enable-button --enable-stattext --enable-timer
    --enable-fontenum --enable-msgdlg --enable-menus --enable-menubar --enable-dynlib --enable-ole
    --enable-dataobj --enable-variant --enable-streams --enable-file --enable-ffile
    --enable-filesystem --enable-regkey --enable-intl --enable-wxdib --enable-longlong
    --enable-datetime --enable-textctrl --enable-log
)

# Debian's source package comes through a source list of this build's own, for the same archive
# the machine installs from; the machine's apt setup stays as it is.
apt_dir=$build/apt
mkdir -p "$apt_dir"/lists/partial "$apt_dir"/cache/archives/partial "$apt_dir"/parts
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(LABEL) $(CREATED_BY)' |
    awk '$4 == "Debian" && $5 == "Packages" { print "deb-src", $1, $2, $3 }' |
    sort -u >"$apt_dir/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o APT::Sandbox::User=root
)
step "Reading Debian's source lists" apt-update apt-get "${apt_options[@]}" -qq update
wx_version=$(apt-cache "${apt_options[@]}" showsrc wxwidgets3.2 |
    awk '/^Version:/ { print $2 }' | sort -V | tail -n 1)
[ -n "$wx_version" ] || { echo "no source package wxwidgets3.2 in $apt_dir/sources.list" >&2; exit 1; }
# Mends applied to Debian's source, in name order; they are part of the cache key.
wx_patches=("$source_dir"/scripts/wxwidgets-patches/*.patch)
wx_key=$(printf '%s\n' "${wx_options[@]}" "$("$triplet-g++-posix" -dumpfullversion)" \
    "$(cat "${wx_patches[@]}")" | sha256sum | cut -c1-12)
wx=$cache/wxwidgets-${wx_version//[^A-Za-z0-9.+-]/_}-$wx_key

if [ -f "$wx/.complete" ]; then
    echo "wxWidgets $wx_version for MinGW: $wx"
else
    echo "Building wxWidgets $wx_version for MinGW into $wx"
    wx_started=$SECONDS
    rm -rf "$wx" "$build/wxwidgets"
    mkdir -p "$build/wxwidgets/build"
    (cd "$build/wxwidgets" && apt-get "${apt_options[@]}" -qq source "wxwidgets3.2=$wx_version")
    wx_source=$(find "$build/wxwidgets" -mindepth 1 -maxdepth 1 -type d -name 'wxwidgets*')
    # The reduced configuration leaves out a header that this file otherwise gets by chance.
    sed -i 's|^#include "wx/dynlib.h"|&\n#include "wx/wxcrt.h"|' "$wx_source/src/msw/uilocale.cpp"
    for wx_patch in "${wx_patches[@]}"; do
        patch -d "$wx_source" -p1 --quiet --forward <"$wx_patch"
    done
    (
        cd "$build/wxwidgets/build"
        log=$PWD/build.log
        "$wx_source/configure" --host=$triplet --build="$(gcc -dumpmachine)" \
            CC=$triplet-gcc-posix CXX=$triplet-g++-posix --prefix="$wx" "${wx_options[@]}" \
            >"$log" 2>&1 &&
            make -j"${WX_JOBS:-$jobs}" >>"$log" 2>&1 && make install >>"$log" 2>&1 ||
            { tail -n 40 "$log" >&2; echo "wxWidgets build failed, see $log" >&2; exit 1; }
    )
    touch "$wx/.complete"
    echo "wxWidgets built in $((SECONDS - wx_started)) s"
fi

# The search's libraries, SQLite (its amalgamation, with FTS5), libxml2 (its HTML parser and
# little else) and Snowball's libstemmer, built once as static libraries from Debian's source
# packages through the same source list, each into its own folder of the cache.
build_from_source() { # package, cache folder, build commands run in the unpacked source
    local package=$1 prefix=$2 commands=$3
    if [ -f "$prefix/.complete" ]; then
        echo "$package for MinGW: $prefix"
        return
    fi
    echo "Building $package for MinGW into $prefix"
    local dep_started=$SECONDS work=$build/$package
    rm -rf "$prefix" "$work"
    mkdir -p "$work" "$prefix/include" "$prefix/lib"
    (cd "$work" && apt-get "${apt_options[@]}" -qq source "$package")
    local source
    source=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    (cd "$source" && PREFIX=$prefix bash -ec "$commands") >"$work/build.log" 2>&1 ||
        { tail -n 40 "$work/build.log" >&2; echo "$package build failed, see $work/build.log" >&2; exit 1; }
    touch "$prefix/.complete"
    echo "$package built in $((SECONDS - dep_started)) s"
}
compiler_version=$("$triplet-gcc-posix" -dumpfullversion)
sqlite_version=$(apt-cache "${apt_options[@]}" showsrc sqlite3 |
    awk '/^Version:/ { print $2 }' | sort -V | tail -n 1)
sqlite_flags="-O2 -DSQLITE_ENABLE_FTS5 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION"
sqlite_key=$(printf '%s\n' "$sqlite_flags" "$compiler_version" | sha256sum | cut -c1-12)
sqlite=$cache/sqlite3-${sqlite_version//[^A-Za-z0-9.+-]/_}-$sqlite_key
build_from_source sqlite3 "$sqlite" "
    mkdir native && cd native && ../configure --disable-tcl >/dev/null && make sqlite3.c
    $triplet-gcc-posix $sqlite_flags -c sqlite3.c -o sqlite3.o
    $triplet-ar rcs \$PREFIX/lib/libsqlite3.a sqlite3.o
    cp sqlite3.h \$PREFIX/include/"
libxml2_version=$(apt-cache "${apt_options[@]}" showsrc libxml2 |
    awk '/^Version:/ { print $2 }' | sort -V | tail -n 1)
libxml2_options=(
    --host=$triplet --disable-shared --enable-static --without-python --without-iconv
    --without-icu --without-zlib --without-lzma --without-http --without-ftp --without-debug
    --without-modules --without-catalog --without-xinclude --without-xptr --without-schematron
    --without-schemas --without-c14n --without-legacy --without-valid --without-pattern
    --without-reader --without-writer --without-sax1 --without-push
)
libxml2_key=$(printf '%s\n' "${libxml2_options[@]}" "$compiler_version" | sha256sum | cut -c1-12)
libxml2=$cache/libxml2-${libxml2_version//[^A-Za-z0-9.+-]/_}-$libxml2_key
build_from_source libxml2 "$libxml2" "
    autoreconf -fi
    ./configure CC=$triplet-gcc-posix --prefix=\$PREFIX ${libxml2_options[*]}
    make -j$jobs libxml2.la
    make install-libLTLIBRARIES && make -C include install
    rm -f \$PREFIX/lib/*.la"
# Snowball's own compiler makes the stemmers' C sources on the build machine; they are then
# compiled for MinGW.
snowball_version=$(apt-cache "${apt_options[@]}" showsrc snowball |
    awk '/^Version:/ { print $2 }' | sort -V | tail -n 1)
snowball_key=$(printf '%s\n' "$compiler_version" | sha256sum | cut -c1-12)
snowball=$cache/snowball-${snowball_version//[^A-Za-z0-9.+-]/_}-$snowball_key
build_from_source snowball "$snowball" "
    make -j$jobs libstemmer.a
    mkdir mingw
    for source in libstemmer/libstemmer.c runtime/*.c src_c/*.c; do
        $triplet-gcc-posix -O2 -Iinclude -c \$source -o mingw/\$(echo \$source | tr / _).o
    done
    $triplet-ar rcs \$PREFIX/lib/libstemmer.a mingw/*.o
    cp include/libstemmer.h \$PREFIX/include/"

# GoogleTest from Debian's source, built for MinGW.
build_googletest() {
    cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$build/googletest-prefix" &&
        cmake --build "$build/googletest" -j"$jobs" && cmake --install "$build/googletest"
}
step "Building GoogleTest for MinGW" googletest build_googletest

# The Windows files' fourth version number: CI's own when it gives one, else the count of commits
# (a later commit, a higher number), within the 16 bits a version resource holds.
build_number=${SORVHELP_BUILD_NUMBER:-$(($(git -C "$source_dir" rev-list --count HEAD 2>/dev/null ||
    echo 0) % 65536))}
echo "Build number $build_number"

# The web site on loopback ports of the Windows tests' own, which the tests serve themselves.
step "Configuring $build/sorvhelp (cmake, MinGW)" configure \
    cmake -S . -B "$build/sorvhelp" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_PREFIX_PATH=$build/googletest-prefix;$wx" \
    -DwxWidgets_CONFIG_EXECUTABLE="$wx/bin/wx-config" -DSORVHELP_BUILD_HOST=ON \
    -DSQLite3_INCLUDE_DIR="$sqlite/include" -DSQLite3_LIBRARY="$sqlite/lib/libsqlite3.a" \
    -DLIBXML2_INCLUDE_DIR="$libxml2/include/libxml2" -DLIBXML2_LIBRARY="$libxml2/lib/libxml2.a" \
    -DSORVHELP_STEMMER_INCLUDE_DIR="$snowball/include" \
    -DSORVHELP_STEMMER_LIBRARY="$snowball/lib/libstemmer.a" \
    -DSORVHELP_SITE_ROOT_FR=http://127.0.0.1:47835 -DSORVHELP_SITE_ROOT_EN=http://127.0.0.1:47834 \
    -DSORVHELP_SECURE_SITE_ROOT=https://127.0.0.1:47836 \
    -DSORVHELP_BUILD_NUMBER="$build_number"
step "Building $build/sorvhelp ($jobs jobs)" build cmake --build "$build/sorvhelp" -j"$jobs"
note "$(compiled "$STEP_LOG") ($STEP_SECONDS s)"

# A Wine prefix of this build's own, without Mono or the HTML engine, whose services are started
# before the tests so that none of them inherits a test's pipes. Wine's desktop process binds to
# the display it starts on, so the virtual display comes first.
export WINEPREFIX=$build/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
rm -f "$build/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$build/display" 2>/dev/null &
xvfb_pid=$!
trap 'wineserver -k || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -s "$build/display" ] && break
    sleep 0.2
done
[ -s "$build/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$build/display")
echo "== Making a Wine prefix of its own in $WINEPREFIX"
wineserver -p
# A prefix made with --init runs two services.exe and no RpcSs, and COM then stalls the viewer's
# thread after each page; -u makes it as a first start does.
wineboot -u >"$build/wineboot.log" 2>&1
# A program that crashes ends at once with its backtrace, instead of waiting in a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null

status=0
STEP_SHOW=ctest_failures step "Running the tests under Wine (ctest, $jobs at a time)" ctest \
    ctest --test-dir "$build/sorvhelp" --output-on-failure --timeout 300 -j"$jobs" || status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$STEP_LOG" || true)
total=$(sed -nE 's/.* out of ([0-9]+)$/\1/p' <<<"$summary")
failed=$(sed -nE 's/.* ([0-9]+) tests? failed.*/\1/p' <<<"$summary")
if [ -n "$total" ]; then
    echo "Windows check under Wine: $((total - failed)) passed, $failed failed" \
        "($((SECONDS - started)) s); the archives and the installer: $build/sorvhelp/package"
    # A failure that ctest did not count (a test it could not start) still fails the check.
    [ "$failed" -gt 0 ] || [ "$status" -eq 0 ] || echo "ctest ended with status $status" >&2
else
    echo "Windows check under Wine: no test results" >&2
    status=1
fi
exit "$status"
