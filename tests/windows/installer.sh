#!/usr/bin/env bash
# The NSIS installer under Wine, for the current user (its default folder) and for all users (in a
# folder outside the code page): it installs the redistributable's files and an uninstall entry,
# and its uninstaller, run as a host's uninstaller runs it, leaves the prefix's files and registry
# as they were, the value the viewer adds to FEATURE_BROWSER_EMULATION removed and other
# programs' values kept. Two installs in two folders keep an uninstall entry each. A target where
# nothing can be written fails with exit status 2 and no entry; a viewer that runs makes the
# installer and the uninstaller fail with 32, changing nothing.
# Usage: installer.sh SETUP_EXE, with WINEPREFIX set (scripts/windows-check.sh).
set -euo pipefail
setup=$1
work=$(mktemp -d)
key='HKCU\Software\MORVELA\Sorvanta 3.4'
trap 'wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
exec </dev/null 3>>"$work/wine.log"

uninstall_root='Software\Microsoft\Windows\CurrentVersion\Uninstall'
emulation='HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION'
drive=$WINEPREFIX/drive_c

# The prefix's files (Wine's own folder and the temporary folders aside) and every line of the
# user's registry that names the viewer; the machine's uninstall entry is looked up by itself.
snapshot() {
    (cd "$drive" && find . -path ./windows -prune -o -path './users/*/Temp' -prune -o -print |
        sort)
    rm -f "$work/export.reg"
    wine reg export 'HKCU\Software' "$work/export.reg" /y >&3 2>&3 || fail "reg export"
    iconv -f UTF-16LE -t UTF-8 "$work/export.reg" | tr -d '\r' | grep -i sorvhelp || true
    locations HKLM | sed 's/^/HKLM entry: /'
    true
}

# The viewer lists itself by its file name at each start, so a viewer run before may have left
# its value; another program's value stays.
wine reg delete "$emulation" /v sorvhelp.exe /f >&3 2>&3 || true
wine reg add "$emulation" /v other.exe /t REG_DWORD /d 11001 /f >&3 2>&3

# The install folders of the viewer's uninstall entries under a root (HKCU, HKLM), one a line.
locations() {
    rm -f "$work/uninstall.reg"
    wine reg export "$1\\$uninstall_root" "$work/uninstall.reg" /y >&3 2>&3 || return 0
    iconv -f UTF-16LE -t UTF-8 "$work/uninstall.reg" | tr -d '\r' |
        awk '/^\[/ { ours = ($0 ~ /\\SorvHelp /) } ours' |
        sed -nE 's/^"InstallLocation"="(.*)"$/\1/p' | sed 's/\\\\/\\/g'
}

# Runs a command line as given, as a host's installer does: /D= and _?= are read unquoted.
run() {
    wine cmd /c "$1" 2>&3
}

check_round() { # mode, the setup's options
    local mode=$1 options=$2 root folder windows_folder
    snapshot >"$work/before"
    run "$(winepath -w "$setup" 2>&3) /S $options" || fail "$mode: the installer failed with status $?"
    if [ "$mode" = "all users" ]; then root=HKLM; else root=HKCU; fi
    windows_folder=$(locations "$root")
    [ -n "$windows_folder" ] && [ "$(wc -l <<<"$windows_folder")" = 1 ] ||
        fail "$mode: uninstall entries under $root: '$windows_folder'"
    folder=$(winepath -u "$windows_folder" 2>&3)
    for file in sorvhelp.exe sorvhelp_host.dll sorvhelpctl.exe THIRD-PARTY-NOTICES.txt \
        uninstall.exe; do
        [ -f "$folder/$file" ] || fail "$mode: no $file in $folder"
    done
    wine reg add "$emulation" /v sorvhelp.exe /t REG_DWORD /d 11001 /f >&3 2>&3

    # A copy of the uninstaller runs to its end, and removes the installed one too.
    cp "$folder/uninstall.exe" "$work/uninstall.exe"
    run "$(winepath -w "$work/uninstall.exe" 2>&3) /S _?=$windows_folder" ||
        fail "$mode: the uninstaller failed with status $?"
    rm -f "$work/uninstall.exe"
    wine reg query "$emulation" /v sorvhelp.exe >&3 2>&3 &&
        fail "$mode: the viewer's FEATURE_BROWSER_EMULATION value stayed"
    wine reg query "$emulation" /v other.exe >&3 2>&3 ||
        fail "$mode: another program's FEATURE_BROWSER_EMULATION value went"
    snapshot >"$work/after"
    diff "$work/before" "$work/after" >&2 || fail "$mode: the uninstall left the above behind"
    echo "$mode: installed in $windows_folder and removed"
}

check_round "the current user" ""
check_round "all users" '/AllUsers /D=C:\Program Files\Sorvanta Łódź\SorvHelp'

# status COMMAND_LINE: the exit status of the command line.
status() {
    local code=0
    run "$1" || code=$?
    echo "$code"
}
setup_line="$(winepath -w "$setup" 2>&3) /S"

# Two hosts that each install the viewer in their folder: an entry each, and the first uninstall
# leaves the second's entry and files.
snapshot >"$work/before"
for host in A B; do
    [ "$(status "$setup_line /D=C:\Host $host\SorvHelp")" = 0 ] || fail "the install for host $host"
done
[ "$(locations HKCU | sort)" = "$(printf 'C:\\Host A\\SorvHelp\nC:\\Host B\\SorvHelp')" ] ||
    fail "two installs give the entries: $(locations HKCU)"
cp "$drive/Host A/SorvHelp/uninstall.exe" "$work/uninstall.exe"
[ "$(status "$(winepath -w "$work/uninstall.exe" 2>&3) /S _?=C:\Host A\SorvHelp")" = 0 ] ||
    fail "uninstalling host A's"
[ "$(locations HKCU)" = 'C:\Host B\SorvHelp' ] || fail "after host A's uninstall: $(locations HKCU)"
[ -f "$drive/Host B/SorvHelp/sorvhelp.exe" ] || fail "host A's uninstall removed host B's files"
cp "$drive/Host B/SorvHelp/uninstall.exe" "$work/uninstall.exe"
[ "$(status "$(winepath -w "$work/uninstall.exe" 2>&3) /S _?=C:\Host B\SorvHelp")" = 0 ] ||
    fail "uninstalling host B's"
rm -f "$work/uninstall.exe"
snapshot >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "the two uninstalls left the above behind"
echo "two folders: an uninstall entry each, removed one at a time"

# A drive where nothing can be written, not even by root: a folder of /proc.
ln -sfn /proc/sys/fs "$WINEPREFIX/dosdevices/r:"
[ "$(status "$setup_line /D=R:\SorvHelp")" = 2 ] || fail "the install on a read-only drive"
[ -z "$(locations HKCU)" ] || fail "a failed install left the entry $(locations HKCU)"
rm -f "$WINEPREFIX/dosdevices/r:"
echo "read-only drive: exit status 2, no uninstall entry"

# A viewer that runs from the install folder: nothing is replaced or removed.
folder="$drive/Host R/SorvHelp"
[ "$(status "$setup_line /D=C:\Host R\SorvHelp")" = 0 ] || fail "the install for the running viewer"
# Folders of the test's own: without settings the viewer works in the root folder, which from a
# Linux folder is the machine's own root.
mkdir -p "$work/program" "$work/data"
wine reg add "$key" /v ProgramDir /t REG_SZ /d "$(winepath -w "$work/program" 2>&3)" /f >&3 2>&3
wine reg add "$key" /v DataDir /t REG_SZ /d "$(winepath -w "$work/data" 2>&3)" /f >&3 2>&3
wine "$folder/sorvhelp.exe" >&3 2>&3 &
viewer=$!
for _ in $(seq 100); do
    grep -q 'sorvhelp\.exe' "/proc/$viewer/maps" 2>/dev/null && break
    sleep 0.1
done
sleep 1
kill -0 "$viewer" 2>/dev/null || fail "the viewer did not stay running"
before=$(sha256sum "$folder"/*)
[ "$(status "$setup_line /D=C:\Host R\SorvHelp")" = 32 ] || fail "the install over a running viewer"
cp "$folder/uninstall.exe" "$work/uninstall.exe"
[ "$(status "$(winepath -w "$work/uninstall.exe" 2>&3) /S _?=C:\Host R\SorvHelp")" = 32 ] ||
    fail "the uninstall under a running viewer"
[ "$(sha256sum "$folder"/*)" = "$before" ] || fail "a refused run changed the files"
[ "$(locations HKCU)" = 'C:\Host R\SorvHelp' ] || fail "a refused run changed the entries"
kill "$viewer"
wait "$viewer" 2>/dev/null || true
for _ in $(seq 50); do
    [ "$(status "$(winepath -w "$work/uninstall.exe" 2>&3) /S _?=C:\Host R\SorvHelp")" = 0 ] && break
    sleep 0.2
done
[ -z "$(locations HKCU)" ] || fail "the uninstall once the viewer ended left $(locations HKCU)"
rm -f "$work/uninstall.exe"
echo "running viewer: install and uninstall refused with exit status 32, nothing changed"
wine reg delete "$emulation" /v other.exe /f >&3 2>&3
