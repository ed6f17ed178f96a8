#!/usr/bin/env bash
# sorvhelpctl.exe drives sorvhelp.exe under Wine on a virtual display, as a host program does:
# setup writes the registry key, show --start starts the viewer found beside the tool, several
# shows are taken, close ends the viewer with its placement saved, a close with no viewer returns
# at once and writes nothing, four concurrent starts give one viewer, the orderings at the edges of
# a viewer's life answer as on Linux, a data folder too long for the viewer or one the viewer's
# code page cannot name is refused, and a preview leaves the key and the temporary folder as they
# were. Pages do not render there: Wine's HTML engine is not installed.
# Usage: host_e2e.sh SORVHELPCTL_EXE SORVHELP_EXE MANUAL_DIR, with WINEPREFIX and DISPLAY set as
# for window_smoke.sh; the tool must lie beside the viewer.
set -euo pipefail
tool=$1
viewer=$2
manual=$3
[ "$(dirname "$tool")" = "$(dirname "$viewer")" ] || { echo "FAIL: the tool is not beside the viewer" >&2; exit 1; }
source "$(dirname "$0")/wine_session.sh"

# Runs the tool: its output in $out, its errors in $err, its exit status in $status, and the
# time it took in $took (ms).
ctl() {
    local started
    started=$(date +%s%N)
    status=0
    wine "$tool" "$@" >"$work/out" 2>"$work/err" || status=$?
    took=$((($(date +%s%N) - started) / 1000000))
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

expect_ok() {
    ctl "$@"
    [ "$status" -eq 0 ] || fail "sorvhelpctl $*: exit $status: $err"
}

mkdir -p "$work/data"
cp -r "$manual" "$work/program"
program_dir=$(winepath -w "$work/program" 2>&3)
data_dir=$(winepath -w "$work/data" 2>&3)

expect_ok setup --program-dir "$program_dir" --data-dir "$data_dir"
query=$(wine reg query "$key" 2>&3 | tr -d '\r')
grep -qF "ProgramDir    REG_SZ    $program_dir" <<<"$query" || fail "ProgramDir not in the key: $query"
grep -qF "DataDir    REG_SZ    $data_dir" <<<"$query" || fail "DataDir not in the key: $query"
ctl status
[ "$status" -eq 3 ] || fail "status with no viewer: exit $status: $err"
grep -qxF 'Settings key: HKEY_CURRENT_USER\Software\MORVELA\Sorvanta 3.4' <<<"${out//$'\r'/}" ||
    fail "status: $out"

# A folder with a letter that Windows-1252 lacks is refused, and the key keeps its values.
ctl setup --program-dir "$program_dir" --data-dir 'C:\Łódź'
[ "$status" -eq 1 ] || fail "an unnameable folder: exit $status"
grep -qF "lacks, so the viewer could not name it" <<<"$err" || fail "an unnameable folder: $err"
grep -qF "$data_dir" <<<"$(wine reg query "$key" /v DataDir 2>&3 | tr -d '\r')" ||
    fail "the refused setup changed the key"

expect_ok show --start --page 15 --lang en --timeout 60
echo "show --start: ${took} ms"
wait_for 10 test -e "$work/data/HelpRunning.dat" || fail "no presence marker"
wait_for 30 window_named "Sorvanta Help" || fail "no window with the English caption"
[ "$(viewers | wc -l)" -eq 1 ] || fail "not one viewer: $(viewers)"

for step in "1 fr" "2 en" "3 fr" "4 en" "5 fr" "6 en"; do
    read -r page language <<<"$step"
    expect_ok show --page "$page" --lang "$language" --timeout 5
    echo "show --page $page --lang $language: ${took} ms"
done
wait_for 10 window_named "Sorvanta Help" || fail "the last show did not switch to English"
[ ! -e "$work/data/CmdHelp.dat" ] || fail "a command is left behind"

expect_ok close --timeout 10
wait_for 30 eval '[ -z "$(viewers)" ]' || fail "the viewer did not close"
grep -qE '^-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+' "$work/data/HelpPrefs.dat" ||
    fail "HelpPrefs.dat holds no bounds"
[ ! -e "$work/data/HelpRunning.dat" ] || fail "the presence marker is left behind"

ctl close --timeout 10
[ "$status" -eq 0 ] || fail "close with no viewer: exit $status"
grep -qF "no viewer runs (no HelpRunning.dat), so nothing was sent" <<<"$out" ||
    fail "close with no viewer: $out"
[ ! -e "$work/data/CmdHelp.dat" ] || fail "a close with no viewer left a command"
[ "$took" -lt 5000 ] || fail "close with no viewer waited ${took} ms"
echo "close with no viewer: answered after ${took} ms"

for host in 1 2 3 4; do
    (wine "$tool" show --start --page "$host" --timeout 60 >"$work/out-$host" 2>"$work/err-$host"
        echo $? >"$work/status-$host") &
done
wait
for host in 1 2 3 4; do
    [ "$(cat "$work/status-$host")" -eq 0 ] ||
        fail "concurrent start $host: exit $(cat "$work/status-$host"): $(cat "$work/err-$host")"
done
sleep 2
[ "$(viewers | wc -l)" -eq 1 ] || fail "four concurrent starts gave $(viewers | wc -l) viewers"
echo "four concurrent starts: one viewer"
expect_ok close --timeout 10
wait_for 30 eval '[ -z "$(viewers)" ]' || fail "the viewer did not close after the concurrent starts"

# The edges of a viewer's life, as a host meets them (status exits 0 with a viewer).
# Close, then show with start: the close answers once the viewer has let go of the folder, and
# the show starts a new viewer, which takes the page.
expect_ok show --start --page 1 --timeout 60
wait_for 30 eval '[ "$(viewers | wc -l)" -eq 1 ]' || fail "no viewer before close then show"
expect_ok close --timeout 10
[ -z "$out$err" ] || fail "close before show: $out$err"
expect_ok show --start --page 15 --timeout 60
[ -z "$out$err" ] || fail "show after close: $out$err"
wait_for 30 eval '[ "$(viewers | wc -l)" -eq 1 ]' || fail "close then show left $(viewers | wc -l) viewers"
expect_ok status
echo "close then show with start: a new viewer took the page"
# Two closes at once both answer OK, once no viewer runs.
started=$(date +%s%N)
for host in 1 2; do
    (wine "$tool" close --timeout 20 >"$work/out-$host" 2>"$work/err-$host"
        echo $? >"$work/status-$host") &
done
wait
took=$((($(date +%s%N) - started) / 1000000))
for host in 1 2; do
    [ "$(cat "$work/status-$host")" -eq 0 ] ||
        fail "close $host of two: exit $(cat "$work/status-$host"): $(cat "$work/err-$host")"
done
[ "$took" -lt 15000 ] || fail "two closes took ${took} ms"
wait_for 30 eval '[ -z "$(viewers)" ]' || fail "the viewer did not close after two closes"
echo "two closes at once: both OK after ${took} ms"
# A start given too short a timeout is not taken, but the close that follows reaches the viewer
# still starting: none runs 10 s later.
ctl show --start --page 1 --timeout 0.001
[ "$status" -eq 1 ] || fail "a start of 1 ms: exit $status"
grep -qE '^sorvhelpctl: the command was not taken within [0-9.]+ s and was withdrawn; a viewer is being started but does not hold the data folder yet' <<<"${err//$'\r'/}" ||
    fail "a start of 1 ms: $err"
expect_ok close --timeout 20
[ -z "$out$err" ] || fail "close after a start of 1 ms: $out$err"
sleep 10
[ -z "$(viewers)" ] || fail "a viewer no host knows of runs 10 s after the close"
echo "a start of 1 ms then close: no viewer left"
# A close left by a host that died waiting on it is not carried out by the next host's viewer.
printf 2 >"$work/data/CmdHelp.dat"
expect_ok show --start --page 15 --timeout 60
sleep 2
[ "$(viewers | wc -l)" -eq 1 ] || fail "a close left behind ended the next viewer"
expect_ok status
expect_ok close --timeout 10
wait_for 30 eval '[ -z "$(viewers)" ]' || fail "the viewer did not close after the left close"
echo "a close left behind: withdrawn, the next viewer took its page"
# A data folder longer than the viewer's file calls can name is named as such.
long="$work/$(printf 'd%.0s' {1..150})/$(printf 'e%.0s' {1..150})"
mkdir -p "$long"
# Wine's drive Z: is the root; winepath cuts what it gives at 260 characters.
long_dir="Z:${long//\//\\}"
wine reg add "$key" /v DataDir /t REG_SZ /d "$long_dir" /f >/dev/null 2>&3
ctl show --page 1 --timeout 5
[ "$status" -eq 1 ] || fail "a data folder of ${#long_dir} characters: exit $status"
grep -qF "has ${#long_dir} characters, more than the 259 the viewer's file calls can name" \
    <<<"$err" || fail "a data folder of ${#long_dir} characters: $err"
wine reg add "$key" /v DataDir /t REG_SZ /d "$data_dir" /f >/dev/null 2>&3
echo "a data folder of ${#long_dir} characters: named too long"

# The writer's preview: the viewer it starts takes its folders from its environment, so the
# registry key keeps its values, and the preview's temporary folder goes when the window closes.
key_before=$(wine reg query "$key" 2>&3 | tr -d '\r')
temp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>&3 | tr -d '\r')" 2>&3)
previews() { ls -d "$temp"/sorvhelp-preview-* 2>/dev/null || true; }
[ -z "$(previews)" ] || fail "a preview folder is there before the preview: $(previews)"
(wine "$tool" preview "$(winepath -w "$work/program/DataEN/Help" 2>&3)" --page 16 \
    >"$work/preview-out" 2>&1
    echo $? >"$work/preview-status") &
wait_for 30 window_named "Sorvanta Help" || fail "the preview shows no window: $(cat "$work/preview-out")"
[ "$(viewers | wc -l)" -eq 1 ] || fail "the preview started $(viewers | wc -l) viewers"
preview=$(previews)
[ -n "$preview" ] || fail "the preview has no folder of its own under $temp"
[ -e "$preview/data/HelpRunning.dat" ] || fail "the preview's viewer holds another data folder"
[ "$(wine reg query "$key" 2>&3 | tr -d '\r')" = "$key_before" ] || fail "the preview changed the key"
echo 2 >"$preview/data/cmd.tmp"
mv "$preview/data/cmd.tmp" "$preview/data/CmdHelp.dat"
wait_for 30 test -e "$work/preview-status" || fail "the preview did not end with its window"
[ "$(cat "$work/preview-status")" -eq 0 ] || fail "preview: exit $(cat "$work/preview-status")"
[ -z "$(previews)" ] || fail "the preview left $(previews)"
[ -z "$(viewers)" ] || fail "the preview left a viewer"
[ "$(wine reg query "$key" 2>&3 | tr -d '\r')" = "$key_before" ] || fail "the preview changed the key"
echo "preview: the key kept its values, nothing left behind"
echo "host end-to-end test passed"
