#!/usr/bin/env bash
# The C example host under Wine, through sorvhelp_host.dll: the documented codes for a command a
# (stand-in) viewer takes, a number out of range, a missing folder, a folder the viewer's 8-bit
# calls cannot name, and no viewer; and a start by the DLL from an install folder outside the code
# page, of the (stand-in) viewer beside it, and of a SORVHELP_VIEWER that does not exist.
# Usage: host_example_wine.sh EXAMPLE_EXE FAKE_VIEWER_EXE, with WINEPREFIX set
# (scripts/windows-check.sh); the example's folder holds sorvhelp_host.dll.
set -euo pipefail
example=$1 fake_viewer=$2
work=$(mktemp -d)
cleanup() {
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
exec </dev/null 3>>"$work/wine.log"

# expect EXIT_STATUS EXPECTED_OUTPUT ARGUMENTS...
expect() {
    local status=$1 wanted=$2
    shift 2
    local got code=0
    got=$(wine "$example" "$@" 2>&3 | tr -d '\r') || code=$?
    [ "$code" = "$status" ] && [ "$got" = "$wanted" ] ||
        fail "$* gave '$got' with status $code, not '$wanted' with status $status"
}

mkdir "$work/data" "$work/日本"
data=$(winepath -w "$work/data" 2>&3)
expect 1 "SORVHELP_OUT_OF_RANGE: page 40000 is outside -32768..32767" show "$data" 2 40000 0 0 0
expect 1 "SORVHELP_DATA_FOLDER_MISSING: the data folder $data\\missing does not exist" \
    close "$data\\missing" 100
expect 1 "SORVHELP_NO_VIEWER: no viewer runs (no HelpRunning.dat), so nothing was sent; start_viewer starts one" \
    show "$data" 2 1 0 0 5000
[ -z "$(ls -A "$work/data")" ] || fail "a show with no viewer left a file"
unnameable=$(winepath -w "$work/日本" 2>&3)
code=0
got=$(wine "$example" close "$unnameable" 100 2>&3 | tr -d '\r') || code=$?
[ "$code" = 1 ] && [[ "$got" == SORVHELP_UNNAMEABLE_FOLDER:* ]] ||
    fail "a folder outside the code page gave '$got' with status $code"

# The library starts a stand-in viewer, which holds the folder as the viewer does, takes the first
# command and ends.
(
    SORVHELP_VIEWER=$(winepath -w "$fake_viewer" 2>&3)
    FAKE_VIEWER_TAKEN=$(winepath -w "$work/taken" 2>&3)
    export SORVHELP_VIEWER FAKE_VIEWER_TAKEN FAKE_VIEWER_DATA=$data
    expect 0 "SORVHELP_OK" show "$data" 1 15 3 65535 10000 start
)
for _ in $(seq 1 100); do [ -e "$work/taken" ] && break; sleep 0.1; done
[ "$(cat "$work/taken")" = "1 1 15 3 65535" ] || fail "the viewer got '$(cat "$work/taken")'"

# Installed under a folder outside the code page, the DLL finds and starts the viewer beside it.
installed="$work/Sorvanta Łódź"
mkdir "$installed"
cp "$example" "$(dirname "$example")/sorvhelp_host.dll" "$installed/"
cp "$fake_viewer" "$installed/sorvhelp.exe"
example="$installed/$(basename "$example")"
export FAKE_VIEWER_DATA=$data FAKE_VIEWER_TAKEN=$(winepath -w "$work/taken-by-viewer" 2>&3)
expect 0 "SORVHELP_OK" show "$data" 2 7 0 0 20000 start
for _ in $(seq 100); do
    [ -s "$work/taken-by-viewer" ] && break
    sleep 0.1
done
[ "$(cat "$work/taken-by-viewer" 2>/dev/null)" = "1 2 7 0 0" ] ||
    fail "the viewer beside the DLL got '$(cat "$work/taken-by-viewer" 2>/dev/null)'"
missing='C:\nowhere\sorvhelp.exe'
SORVHELP_VIEWER=$missing expect 1 \
    "SORVHELP_VIEWER_NOT_FOUND: cannot start the viewer: SORVHELP_VIEWER names $missing, which does not exist" \
    show "$data" 2 1 0 0 5000 start
echo "C example under Wine: documented codes for each call, a start from $installed"
