#!/usr/bin/env bash
# The Windows host library as a redistributable: sorvhelp_host.dll exports the sorvhelp_* calls
# and nothing else and imports only the system's DLLs, and the ZIP archive from CPack holds the
# viewer, the DLL with its import library and .def, the header, the CMake package, the sample
# manual and the README.
# Usage: host_windows_package_test.sh BUILD_DIR OBJDUMP
set -euo pipefail
build=$1 objdump=$2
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

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; fail "cpack"; }
archive=$(find "$work/out" -maxdepth 1 -name '*.zip' | head -n 1)
[ -n "$archive" ] || fail "no ZIP archive"
cmake -E tar tf "$archive" | sed 's|^[^/]*/||' | sort >"$work/files"
cat "$work/files"
for file in bin/sorvhelp.exe bin/sorvhelp_host.dll lib/sorvhelp_host.lib lib/sorvhelp_host.def \
    include/sorvhelp_host.h include/sorvhelp_host.hpp lib/cmake/SorvHelpHost/SorvHelpHostConfig.cmake \
    lib/cmake/SorvHelpHost/SorvHelpHostConfigVersion.cmake \
    lib/cmake/SorvHelpHost/SorvHelpHostTargets.cmake share/sorvhelp/manual/DataEN/Help/EN500.htm \
    share/sorvhelp/manual/DataFR/Aide/FR500.htm share/doc/sorvhelp/README.md; do
    grep -qxF "$file" "$work/files" || fail "$file is not in $(basename "$archive")"
done
echo "Windows package: $(basename "$archive")"
