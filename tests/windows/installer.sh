#!/usr/bin/env bash
# The NSIS installer under Wine, for the current user (its default folder) and for all users (in a
# folder outside the code page): it installs the redistributable's files and an uninstall entry,
# and its uninstaller, run as a host's uninstaller runs it, leaves the prefix's files and registry
# as they were, the value the viewer adds to FEATURE_BROWSER_EMULATION removed and other
# programs' values kept.
# Usage: installer.sh SETUP_EXE, with WINEPREFIX set (scripts/windows-check.sh).
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
exec </dev/null 3>>"$work/wine.log"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\SorvHelp'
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
    wine reg query "HKLM\\$uninstall_key" >&3 2>&3 && echo "HKLM\\$uninstall_key"
    true
}

# The viewer lists itself by its file name at each start, so a viewer run before may have left
# its value; another program's value stays.
wine reg delete "$emulation" /v sorvhelp.exe /f >&3 2>&3 || true
wine reg add "$emulation" /v other.exe /t REG_DWORD /d 11001 /f >&3 2>&3

# A text value as UTF-8, read from an export: the console's own output is in its code page.
text_value() { # key, name
    rm -f "$work/value.reg"
    wine reg export "$1" "$work/value.reg" /y >&3 2>&3 || return 0
    iconv -f UTF-16LE -t UTF-8 "$work/value.reg" | tr -d '\r' |
        sed -nE "s/^\"$2\"=\"(.*)\"\$/\\1/p" | sed 's/\\\\/\\/g'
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
    windows_folder=$(text_value "$root\\$uninstall_key" InstallLocation)
    [ -n "$windows_folder" ] || fail "$mode: no uninstall entry under $root"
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
wine reg delete "$emulation" /v other.exe /f >&3 2>&3
