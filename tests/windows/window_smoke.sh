#!/usr/bin/env bash
# The Windows viewer under Wine on a virtual display, driven as a host drives it: the folders in
# the registry, a show command for a page of the installed manual that switches the captions to
# English, a close command that saves the placement. Pages do not render there: Wine's HTML engine
# is not installed.
# Usage: window_smoke.sh SORVHELP_EXE MANUAL_DIR, with WINEPREFIX and DISPLAY set: Wine's desktop
# process must have been started on that display (scripts/windows-check.sh does both).
set -euo pipefail
viewer=$1
manual=$2
source "$(dirname "$0")/wine_session.sh"
emulation='HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION'
viewer_pid=""

cleanup() {
    [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
    wine reg delete "$emulation" /v sorvhelp.exe /f </dev/null >/dev/null 2>&1 || true
    end_wine_session
}
trap cleanup EXIT

mkdir -p "$work/data"
cp -r "$manual" "$work/program"
set_folders "$work/program" "$work/data"

wine "$viewer" >&3 2>&3 &
viewer_pid=$!
wait_for 60 test -e "$work/data/HelpRunning.dat" || fail "no presence marker"
wait_for 30 window_named "Titre" || fail "no window with the design caption"

send "1 2 15 0 0"
wait_for 10 test ! -e "$work/data/CmdHelp.dat" || fail "the show command was not taken"
wait_for 10 window_named "Sorvanta Help" || fail "the caption did not switch to English"

send "2"
status=0
wait_for 30 eval '! kill -0 "$viewer_pid" 2>/dev/null' || fail "the viewer did not close"
wait "$viewer_pid" || status=$?
viewer_pid=""
[ "$status" -eq 0 ] || fail "exit code $status"
grep -qE '^-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+' "$work/data/HelpPrefs.dat" ||
    fail "HelpPrefs.dat holds no bounds: $(cat "$work/data/HelpPrefs.dat" 2>&1)"
[ ! -e "$work/data/HelpRunning.dat" ] || fail "the presence marker is left behind"
# The browser control is set to its newest document mode for this program, by its file name.
mode=$(wine reg query "$emulation" /v sorvhelp.exe 2>&3 | tr -d '\r')
grep -qE 'sorvhelp\.exe +REG_DWORD +0x2af9$' <<<"$mode" || fail "document mode: $mode"
echo "window smoke test passed: $(cat "$work/data/HelpPrefs.dat")"
