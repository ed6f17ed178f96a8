#!/usr/bin/env bash
# The viewer closed while a page of a slow loopback site is still loading, so that the page ends
# loading while the viewer closes: every run must end with exit status 0, the presence marker
# removed and the placement saved.
# Usage: close_while_loading.sh SORVHELP_EXE SITE_ROOT_EN, with WINEPREFIX and DISPLAY set as for
# window_smoke.sh; SITE_ROOT_EN is the English site root the viewer was built with, on loopback.
set -euo pipefail
viewer=$1
site_root=$2
port=${site_root##*:}
[[ "$site_root" == http://127.0.0.1:* && "$port" =~ ^[0-9]+$ ]] ||
    { echo "SKIP: the site root $site_root is not on loopback"; exit 0; }
source "$(dirname "$0")/wine_session.sh"
site_pid=""
viewer_pid=""

cleanup() {
    [ -z "$viewer_pid" ] || kill "$viewer_pid" 2>/dev/null || true
    [ -z "$site_pid" ] || kill "$site_pid" 2>/dev/null || true
    end_wine_session
}
trap cleanup EXIT

# The site's port is fixed in the build, so runs on this machine take turns for it.
exec 4>/tmp/sorvhelp-windows-site.lock
flock -w 240 4 || fail "the site's port stayed in use"
mkdir -p "$work/data" "$work/program"
# The page takes 3.6 s to arrive, so a close 2 to 3.3 s after the show lands while it loads and
# lets it end during the close.
python3 "$(dirname "$0")/slow_site.py" "$port" 3.6 "$work/ready" >"$work/requests" 2>&3 &
site_pid=$!
wait_for 10 test -e "$work/ready" || fail "the slow site did not start"
# No manual is installed, so the home page comes from the site.
set_folders "$work/program" "$work/data"

runs=0
crashed=0
for delay in 2 2.5 3 3.3 2 2.5 3 3.3; do
    runs=$((runs + 1))
    rm -f "$work/data/"*
    requests=$(wc -l <"$work/requests")
    wine "$viewer" >&3 2>&3 &
    viewer_pid=$!
    wait_for 60 test -e "$work/data/HelpRunning.dat" || fail "run $runs: no presence marker"
    send "1 2 -1 0 0"
    wait_for 10 test ! -e "$work/data/CmdHelp.dat" || fail "run $runs: the show was not taken"
    wait_for 10 eval '[ "$(wc -l <"$work/requests")" -gt "$requests" ]' ||
        fail "run $runs: the site got no request"
    sleep "$delay"
    send "2"
    wait_for 30 eval '! kill -0 "$viewer_pid" 2>/dev/null' || fail "run $runs: the viewer did not close"
    status=0
    wait "$viewer_pid" || status=$?
    viewer_pid=""
    echo "run $runs: closed $delay s after the show, exit status $status"
    # A crash after the window went still removes the marker and saves the placement.
    [ "$status" -eq 0 ] || { crashed=$((crashed + 1)); continue; }
    [ ! -e "$work/data/HelpRunning.dat" ] || fail "run $runs: the presence marker is left behind"
    [ -s "$work/data/HelpPrefs.dat" ] || fail "run $runs: no placement saved"
done
[ "$crashed" -eq 0 ] || fail "$crashed of $runs runs did not end with exit status 0"
echo "close while loading: $runs of $runs runs ended with exit status 0"
