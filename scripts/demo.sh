#!/usr/bin/env bash
# Sets up and starts the viewer on the sample manual, as a host program would: a demo program
# folder holding the manual, a demo data folder, and a demo settings file pointing at both (the
# user's own settings are never touched). Shows page 15 in the language of the user's locale.
# Without a display it runs headless, saves a screenshot and stops everything it started; it
# fails when the view does not show the page. DEMO_PAGE chooses another page than 15.
# It prints a line as each long step starts; the steps' logs stay in the build folder's "logs".
# Headless, whatever it starts keeps its caches in the demo folder, not in HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/steps.sh

build=${BUILD_DIR:-$root/build}
page=${DEMO_PAGE:-15}
export STEPS_LOGS=$build/logs

step "Installing what is missing (scripts/install-deps.sh)" demo-install scripts/install-deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
    step "Configuring $build (cmake)" demo-configure \
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVHELP_BUILD_TESTS=OFF
fi
step "Building the viewer and sorvhelpctl" demo-build \
    cmake --build "$build" -j"${SORVHELP_JOBS:-$(nproc)}" --target sorvhelp sorvhelpctl
note "$(compiled "$STEP_LOG") ($STEP_SECONDS s)"

demo=$build/demo
rm -rf "$demo/program" "$demo/data" "$demo/config" "$demo/cache" "$demo/share" "$demo/runtime"
mkdir -p "$demo/program" "$demo/data" "$demo/config"
cp -r manual/DataFR manual/DataEN "$demo/program/"
export XDG_CONFIG_HOME=$demo/config
"$build/sorvhelpctl" setup --program-dir "$demo/program" --data-dir "$demo/data"

locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
case "$locale" in fr*) lang=fr ;; *) lang=en ;; esac

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -f "$demo/display"
}
trap cleanup EXIT

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=1
    echo "== Starting a virtual display and the viewer on page $page"
    # The window manager's and the toolkit's caches and runtime files (openbox's log and session,
    # dconf's) in the demo folder.
    mkdir -p "$demo/cache" "$demo/share" "$demo/runtime"
    chmod 700 "$demo/runtime"
    export XDG_CACHE_HOME=$demo/cache XDG_DATA_HOME=$demo/share XDG_RUNTIME_DIR=$demo/runtime
    : >"$demo/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$demo/display" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do [ -s "$demo/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -n 1 "$demo/display")
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        pids+=($!)
        sleep 1
    fi
fi

if [ $headless -eq 1 ]; then
    port=$((40000 + RANDOM % 20000))
    # The command waits in the data folder for the viewer started next, which takes it at start.
    "$build/sorvhelpctl" show --page "$page" --lang "$lang" --no-wait
    # No accessibility bus and no session bus: none is autolaunched to outlive the demo.
    NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS="unix:path=$demo/no-bus" \
        WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$port "$build/sorvhelp" &
    pids=("$!" "${pids[@]}")
    # Wait until the view reports the page as its loaded document: its title starts with its
    # number.
    shown=0
    for _ in $(seq 1 100); do
        if curl -s "http://127.0.0.1:$port/" | grep -q "targetname\">$page "; then
            shown=1
            break
        fi
        sleep 0.1
    done
    sleep 1
    import -window root "$demo/screenshot.png"
    "$build/sorvhelpctl" close --timeout 10
    wait "${pids[0]}" 2>/dev/null || true
    if [ $shown -eq 0 ]; then
        echo "The viewer did not show page $page; the screen: $demo/screenshot.png" >&2
        exit 1
    fi
    echo "Screenshot of the viewer showing page $page: $demo/screenshot.png"
else
    echo "== Starting the viewer on page $page"
    "$build/sorvhelpctl" show --page "$page" --lang "$lang" --start --timeout 20
    trap - EXIT
    echo "The viewer runs; close its window to end it. Send more pages with:"
    echo "  XDG_CONFIG_HOME=$XDG_CONFIG_HOME $build/sorvhelpctl show --page 4 --lang $lang"
fi
