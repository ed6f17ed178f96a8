#!/usr/bin/env bash
# Viewers started by sorvhelp_host.dll under Wine, shown pages and closed at once, round after
# round (SORVHELP_VIEWER_ROUNDS, default 5, each ordering of viewer_rounds.cpp once): each must
# end by itself with status 0 after the close, without a fault. Under Wine pages never finish
# loading, so every close comes while a load is still starting. At 144 dpi the window takes long
# enough to close there that a load's time limit passes after its view is gone, which at 96 dpi
# it seldom does.
# Usage: viewer_rounds.sh VIEWER_ROUNDS_EXE MANUAL_DIR, with WINEPREFIX and DISPLAY set as for
# window_smoke.sh; the program lies beside sorvhelp_host.dll and sorvhelp.exe.
set -euo pipefail
rounds_exe=$1
manual=$2
source "$(dirname "$0")/wine_session.sh"

mkdir -p "$work/data"
cp -r "$manual" "$work/program"
set_dpi 144
status=0
wine "$rounds_exe" "$(winepath -w "$work/program" 2>&3)" "$(winepath -w "$work/data" 2>&3)" \
    "${SORVHELP_VIEWER_ROUNDS:-5}" 2>&3 | tr -d '\r' || status=$?
[ "$status" -eq 0 ] || fail "a viewer did not end with status 0 (see above)"
