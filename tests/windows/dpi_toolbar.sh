#!/usr/bin/env bash
# The window at 96, 120 and 144 dpi under Wine (its LogPixels value), with no placement saved: a
# screenshot with the French captions and one with the English ones, each read against where the
# buttons lie (window_controls.exe): every button inside the window, no caption cut. The
# screenshots are kept in OUTPUT_DIR.
# Usage: dpi_toolbar.sh SORVHELP_EXE WINDOW_CONTROLS_EXE MANUAL_DIR OUTPUT_DIR, with WINEPREFIX and
# DISPLAY set as for window_smoke.sh.
set -euo pipefail
viewer=$1
controls=$2
manual=$3
output=$4
here=$(dirname "$0")
source "$here/wine_session.sh"
viewer_pid=""

cleanup() {
    [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
    end_wine_session
}
trap cleanup EXIT

mkdir -p "$output"
cp -r "$manual" "$work/program"

# Reads the window titled $1 on the screen into $output/$2.png and checks it.
check_screen() {
    local title=$1 name=$2
    wait_for 10 window_named "$title" || fail "$name: no window titled $title"
    # The captions are drawn once the title has changed.
    sleep 1
    wine "$controls" "$title" 2>&3 | tr -d '\r' >"$output/$name.txt" ||
        fail "$name: window_controls found no window titled $title"
    import -window root "$output/$name.png"
    python3 "$here/toolbar_screenshot_check.py" "$output/$name.png" "$output/$name.txt" ||
        fail "$name: see $output/$name.png"
}

for dpi in 96 120 144; do
    set_dpi "$dpi"
    rm -rf "$work/data"
    mkdir -p "$work/data"
    set_folders "$work/program" "$work/data"
    wine "$viewer" >&3 2>&3 &
    viewer_pid=$!
    wait_for 60 test -e "$work/data/HelpRunning.dat" || fail "$dpi dpi: no presence marker"
    send "1 1 15 0 0"
    check_screen "Aide Sorvanta" "toolbar-$dpi-dpi-fr"
    send "1 2 15 0 0"
    check_screen "Sorvanta Help" "toolbar-$dpi-dpi-en"
    send "2"
    wait_for 30 eval '! kill -0 "$viewer_pid" 2>/dev/null' || fail "$dpi dpi: the viewer did not close"
    wait "$viewer_pid" || fail "$dpi dpi: the viewer ended with status $?"
    viewer_pid=""
done
echo "toolbar whole at 96, 120 and 144 dpi; screenshots in $output"
