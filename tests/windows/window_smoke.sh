#!/usr/bin/env bash
# The Windows viewer under Wine on a virtual display, driven as a host drives it: the folders in
# the registry, a show command that switches the captions to English, a close command that saves
# the placement. Pages do not render there: Wine's HTML engine is not installed.
# Usage: window_smoke.sh SORVHELP_EXE (with WINEPREFIX set to a booted prefix)
set -euo pipefail
viewer=$1
work=$(mktemp -d)
key='HKCU\Software\MORVELA\Sorvanta 3.4'
xvfb_pid=""
viewer_pid=""

cleanup() {
    [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wine reg delete "$key" /f >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Whether a top-level window has the caption $1; grep reads to the end, so xwininfo gets no SIGPIPE.
window_named() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" >/dev/null
}

# A display of its own: Xvfb picks a free number and writes it to the pipe.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
display=:$(head -n 1 "$work/display")
export DISPLAY=$display

mkdir -p "$work/program" "$work/data"
wine reg add "$key" /v ProgramDir /t REG_SZ /d "$(winepath -w "$work/program")" /f >/dev/null
wine reg add "$key" /v DataDir /t REG_SZ /d "$(winepath -w "$work/data")" /f >/dev/null

wine "$viewer" &
viewer_pid=$!
wait_for 60 test -e "$work/data/HelpRunning.dat" || fail "no presence marker"
wait_for 30 window_named "Titre" || fail "no window with the design caption"

echo "1 2 15 0 0" >"$work/data/cmd.tmp"
mv "$work/data/cmd.tmp" "$work/data/CmdHelp.dat"
wait_for 10 test ! -e "$work/data/CmdHelp.dat" || fail "the show command was not taken"
wait_for 10 window_named "Sorvanta Help" || fail "the caption did not switch to English"

echo "2" >"$work/data/cmd.tmp"
mv "$work/data/cmd.tmp" "$work/data/CmdHelp.dat"
status=0
wait_for 30 eval '! kill -0 "$viewer_pid" 2>/dev/null' || fail "the viewer did not close"
wait "$viewer_pid" || status=$?
viewer_pid=""
[ "$status" -eq 0 ] || fail "exit code $status"
grep -qE '^-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+' "$work/data/HelpPrefs.dat" ||
    fail "HelpPrefs.dat holds no bounds: $(cat "$work/data/HelpPrefs.dat" 2>&1)"
[ ! -e "$work/data/HelpRunning.dat" ] || fail "the presence marker is left behind"
echo "window smoke test passed: $(cat "$work/data/HelpPrefs.dat")"
