# The start every Wine test script shares, sourced after its arguments are read: a DISPLAY on
# which Wine's desktop process runs (scripts/windows-check.sh starts both) is required, $work is a
# fresh folder removed at exit with the viewer's registry key $key, and Wine's output goes to
# $work/wine.log on descriptor 3. A script that has more to stop at exit sets its own trap and
# calls end_wine_session from it, which also ends the prefix's viewers still running and puts
# back a dpi set with set_dpi.
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY" >&2; exit 1; }
# A command that ends the script under set -e says so, in functions too, so that no script fails
# with no reason given.
set -o errtrace
trap 'ended=$?; echo "FAIL: ${0##*/} line $LINENO: $BASH_COMMAND exited $ended" >&2' ERR
work=$(mktemp -d)
key='HKCU\Software\MORVELA\Sorvanta 3.4'

desktop_key='HKCU\Control Panel\Desktop'
saved_dpi=unset

# The viewers of this prefix: Wine shows a program's Windows path as the first word of its command
# line (a script given the viewer's path as an argument is not one). No pipe into grep -q: under
# pipefail the writer's SIGPIPE would fail a match.
viewers() {
    local pid program
    for pid in $(pgrep -f 'sorvhelp\.exe' || true); do
        IFS= read -r -d '' program <"/proc/$pid/cmdline" 2>/dev/null || continue
        [[ "${program,,}" == *sorvhelp.exe ]] || continue
        grep -qzxF "WINEPREFIX=${WINEPREFIX:-}" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
    return 0
}

end_wine_session() {
    local pid
    for pid in $(viewers); do kill "$pid" 2>/dev/null || true; done
    wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
    if [ "$saved_dpi" != unset ]; then
        if [ -n "$saved_dpi" ]; then
            wine reg add "$desktop_key" /v LogPixels /t REG_DWORD /d "$((16#$saved_dpi))" /f \
                </dev/null >/dev/null 2>&1 || true
        else
            wine reg delete "$desktop_key" /v LogPixels /f </dev/null >/dev/null 2>&1 || true
        fi
    fi
    rm -rf "$work"
}
trap end_wine_session EXIT

# Wine's output goes to a file: a service that Wine starts on demand would otherwise hold the
# test's pipes open after the test ends.
exec </dev/null 3>>"$work/wine.log"

fail() {
    echo "FAIL: $*" >&2
    cat "$work/wine.log" >&2 2>/dev/null || true
    echo "named windows:" >&2
    xwininfo -root -tree 2>&1 | grep '"' >&2 || true
    exit 1
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Whether a top-level window has the caption $1; grep reads to the end, so xwininfo gets no SIGPIPE.
window_named() {
    xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" >/dev/null
}

# Sets the dots per inch of the programs Wine starts from now on (its LogPixels value); the
# session's end puts the value back as it was.
set_dpi() {
    if [ "$saved_dpi" = unset ]; then
        saved_dpi=$({ wine reg query "$desktop_key" /v LogPixels 2>&3 || true; } | tr -d '\r' |
            sed -nE 's/^ *LogPixels +REG_DWORD +0x([0-9a-f]+)$/\1/p')
    fi
    wine reg add "$desktop_key" /v LogPixels /t REG_DWORD /d "$1" /f >&3 2>&3
}

# Puts the folders $1 (program) and $2 (data), given as Linux paths, in the viewer's key.
set_folders() {
    wine reg add "$key" /v ProgramDir /t REG_SZ /d "$(winepath -w "$1" 2>&3)" /f >&3 2>&3
    wine reg add "$key" /v DataDir /t REG_SZ /d "$(winepath -w "$2" 2>&3)" /f >&3 2>&3
}

# Hands the viewer reading the data folder $work/data the command line $1, whole at once.
send() {
    echo "$1" >"$work/data/cmd.tmp"
    mv "$work/data/cmd.tmp" "$work/data/CmdHelp.dat"
}
