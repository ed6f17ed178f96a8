#!/usr/bin/env bash
# The Windows redistributable: sorvhelp_host.dll exports the sorvhelp_* calls and nothing else and
# imports only the system's DLLs; the ZIP archive from CPack, kept in BUILD_DIR/package, holds
# "redist" (what a host ships: the viewer, the DLL, sorvhelpctl.exe, the third-party notices) and
# "sdk" (what it builds with), and a C host builds against the sdk alone; the debug archive holds
# each binary unstripped with its map, from which addr2line names the source line of an address;
# the NSIS installer is built from the redist folder.
# Usage: host_windows_package_test.sh BUILD_DIR OBJDUMP SOURCE_DIR VERSION
set -euo pipefail
build=$1 objdump=$2 source=$3 version=$4
triplet=x86_64-w64-mingw32
package=$build/package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$objdump" -p "$build/sorvhelp_host.dll" >"$work/dump"
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/dump" |
    sed -nE 's/^\s*\[ *[0-9]+\] (.+)$/\1/p' | sort)
echo "exports:" $exports
[ "$exports" = "$(printf '%s\n' sorvhelp_abi_version sorvhelp_close sorvhelp_is_running \
    sorvhelp_result_name sorvhelp_show_page sorvhelp_version sorvhelp_write_settings)" ] ||
    fail "the DLL exports: $exports"
imports=$(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' "$work/dump" | tr 'A-Z' 'a-z' | sort -u)
echo "imports:" $imports
for dll in $imports; do
    case $dll in
    kernel32.dll | advapi32.dll | user32.dll | shell32.dll | ole32.dll | msvcrt.dll | \
        api-ms-win-*.dll | ucrtbase.dll | ws2_32.dll) ;;
    *) fail "the DLL needs $dll, which is not the system's" ;;
    esac
done

rm -rf "$package"
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$package" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; fail "cpack"; }
rm -rf "$package/_CPack_Packages"
name=sorvhelp-$version-windows-x64
for archive in "$name.zip" "$name-debug.zip"; do
    [ -f "$package/$archive" ] || fail "no $archive in $package"
done
cmake -E tar tf "$package/$name.zip" | grep -v '/$' | sed "s|^$name/||" | sort >"$work/files"
sed -E 's|sdk/share/sorvhelp/manual/.*|sdk/share/sorvhelp/manual/...|' "$work/files" | uniq
wanted=(redist/sorvhelp.exe redist/sorvhelp_host.dll redist/sorvhelpctl.exe
    redist/THIRD-PARTY-NOTICES.txt sdk/include/sorvhelp_host.h sdk/include/sorvhelp_host.hpp
    sdk/lib/sorvhelp_host.lib sdk/lib/sorvhelp_host.def
    sdk/lib/cmake/SorvHelpHost/SorvHelpHostConfig.cmake
    sdk/lib/cmake/SorvHelpHost/SorvHelpHostConfigVersion.cmake
    sdk/lib/cmake/SorvHelpHost/SorvHelpHostTargets.cmake sdk/lib/pkgconfig/sorvhelp-host.pc
    sdk/examples/c/sorvhelp_example.c sdk/examples/c/CMakeLists.txt
    sdk/examples/cxx/sorvhelp_example.cpp sdk/examples/python/sorvhelp_example.py
    sdk/installer/sorvhelp.nsi sdk/share/doc/sorvhelp/README.md sdk/share/doc/sorvhelp/windows.md
    sdk/share/sorvhelp/manual/DataEN/Help/EN500.htm sdk/share/sorvhelp/manual/DataFR/Aide/FR500.htm)
for file in "${wanted[@]}"; do
    grep -qxF "$file" "$work/files" || fail "$file is not in $name.zip"
done
# What a host ships is the redist folder, whole: nothing of the SDK's in it.
redist=$(grep '^redist/' "$work/files" | sort | tr '\n' ' ')
[ "$redist" = "redist/THIRD-PARTY-NOTICES.txt redist/sorvhelp.exe redist/sorvhelp_host.dll redist/sorvhelpctl.exe " ] ||
    fail "redist holds $redist"
grep -v -E '^(redist|sdk)/' "$work/files" && fail "files outside redist and sdk"

cmake -E chdir "$work" cmake -E tar xf "$package/$name.zip"
cmake -E chdir "$work" cmake -E tar xf "$package/$name-debug.zip"
root=$work/$name
# Each linked library's notice, with its licence's own words.
notices=$root/redist/THIRD-PARTY-NOTICES.txt
for line in "wxWidgets" "wxWindows Library Licence" "libxml2" "SQLite" "public domain" "CLI11" \
    "MinGW-w64 runtime and winpthreads" "GCC runtime" "GCC RUNTIME LIBRARY EXCEPTION"; do
    grep -qiF "$line" "$notices" || fail "the notices lack '$line'"
done
# Each library names the files it is in: what sorvhelpctl.exe compiles in too.
for library in "libxml2|sorvhelp.exe, sorvhelpctl.exe" "CLI11|sorvhelpctl.exe" \
    "wxWidgets|sorvhelp.exe" "SQLite|sorvhelp.exe"; do
    grep -qzF "${library%%|*}
In: ${library#*|}
" "$notices" || fail "the notices do not put ${library%%|*} in ${library#*|}"
done

# The shipped binaries are stripped; the debug archive has each as linked, with its map.
for binary in sorvhelp.exe sorvhelp_host.dll sorvhelpctl.exe; do
    grep -q '\.debug_info' <<<"$("$objdump" -h "$root/redist/$binary")" &&
        fail "redist/$binary is not stripped"
    grep -q '\.debug_info' <<<"$("$objdump" -h "$root/debug/$binary")" ||
        fail "debug/$binary has no debugging information"
    [ -s "$root/debug/${binary%.*}.map" ] || fail "no map of $binary"
    # The shipped file and its debug copy carry the same CodeView record (the build id).
    shipped=$("$objdump" -p "$root/redist/$binary" | grep -oE 'format RSDS signature [0-9a-f]+' || true)
    linked=$("$objdump" -p "$root/debug/$binary" | grep -oE 'format RSDS signature [0-9a-f]+' || true)
    [ -n "$shipped" ] && [ "$shipped" = "$linked" ] ||
        fail "$binary's CodeView records: shipped '$shipped', debug copy '$linked'"
done
# sorvhelpctl.exe runs as its caller, by its manifest.
grep -qaF 'requestedExecutionLevel level="asInvoker"' "$root/redist/sorvhelpctl.exe" ||
    fail "sorvhelpctl.exe has no manifest"
# A crash address in the DLL, as the map gives it, is read back to its function and file.
address=$(awk '$2 == "sorvhelp_show_page" && $1 ~ /^0x/ { print $1; exit }' \
    "$root/debug/sorvhelp_host.map")
[ -n "$address" ] || fail "sorvhelp_show_page is not in the map"
where=$("$triplet-addr2line" -f -C -e "$root/debug/sorvhelp_host.dll" "$address")
echo "addr2line $address: $(tr '\n' ' ' <<<"$where")"
grep -q '^sorvhelp_show_page$' <<<"$where" && grep -q 'host/sorvhelp_host.cpp:[0-9]' <<<"$where" ||
    fail "addr2line read $address as $where"

# A C host builds against the sdk folder alone: the header and the import library.
"$triplet-gcc-posix" -std=c90 -pedantic-errors -I"$root/sdk/include" \
    "$root/sdk/examples/c/sorvhelp_example.c" "$root/sdk/lib/sorvhelp_host.lib" -lshell32 \
    -o "$work/example.exe" || fail "the C example does not build against the sdk"
grep -q 'DLL Name: sorvhelp_host.dll' <<<"$("$objdump" -p "$work/example.exe")" ||
    fail "the example does not import sorvhelp_host.dll"

# The installer, from the redist folder.
makensis -V2 "-DVERSION=$version.$(sed -nE 's/^#define SORVHELP_VERSION_BUILD ([0-9]+)/\1/p' \
    "$build/generated/sorvhelp_version.h")" "-DREDIST=$root/redist" \
    "-DOUTFILE=$package/$name-setup.exe" "$source/packaging/windows/sorvhelp.nsi" ||
    fail "makensis"
echo "Windows package in $package: $(cd "$package" && ls | tr '\n' ' ')"
