#!/usr/bin/env bash
# Builds the viewer and the benchmark, starts a virtual screen with a window manager of its own,
# and prints one table comparing the viewer with the floor program. Not a test: the figures
# depend on the machine and its load. Options go to the driver (--runs N, --commands N,
# --viewer-env NAME=VALUE); JOBS sets the build's parallelism; CPUS (a taskset list, "8-11") pins
# the driver and the programs it runs to those cores. --search runs the search's own figures
# instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# --search [PAGES]: the search's figures instead: the index, ranking and results pages without a
# display (bench/search_bench.cpp), then Enter to the results page drawn in the viewer
# (bench/search_view_bench.cpp).
# --check [PAGES]: the manual check's figures alone (bench/check_bench.cpp), without a display.
# --rank: how well the search ranks, on the test manual that bench/make_test_manual.py writes,
# for the queries of bench/test_manual_queries.tsv (bench/search_rank_bench.cpp).
if [ "${1:-}" = "--rank" ]; then
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVHELP_BUILD_TESTS=OFF \
        -DSORVHELP_BUILD_BENCH=ON >/dev/null
    cmake --build build-bench -j"${JOBS:-$(nproc)}" --target bench_search_rank >/dev/null
    test_manual=$(mktemp -d)
    trap 'rm -rf "$test_manual"' EXIT
    python3 bench/make_test_manual.py "$test_manual"
    build-bench/bench/bench_search_rank "$test_manual" bench/test_manual_queries.tsv
    exit
fi
if [ "${1:-}" = "--check" ]; then
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVHELP_BUILD_TESTS=OFF \
        -DSORVHELP_BUILD_BENCH=ON >/dev/null
    cmake --build build-bench -j"${JOBS:-$(nproc)}" --target bench_check >/dev/null
    exec build-bench/bench/bench_check manual "${@:2}"
fi
search=""
if [ "${1:-}" = "--search" ]; then
    search=1
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVHELP_BUILD_TESTS=OFF \
        -DSORVHELP_BUILD_BENCH=ON >/dev/null
    cmake --build build-bench -j"${JOBS:-$(nproc)}" --target sorvhelp bench_search \
        bench_search_view >/dev/null
    build-bench/bench/bench_search manual "${@:2}"
fi

if [ -z "$search" ]; then
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVHELP_BUILD_TESTS=OFF \
        -DSORVHELP_BUILD_BENCH=ON >/dev/null
    cmake --build build-bench -j"${JOBS:-$(nproc)}" --target sorvhelp bench_floor bench_driver \
        >/dev/null
fi

scratch=$(mktemp -d)
xvfb_pid=""
openbox_pid=""
cleanup() {
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"

# Its log and session file in the scratch folder, not in HOME.
XDG_CACHE_HOME=$scratch/cache openbox >"$scratch/openbox.log" 2>&1 &
openbox_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

if [ -n "$search" ]; then
    WEBKIT_DISABLE_DMABUF_RENDERER=1 build-bench/bench/bench_search_view build-bench/sorvhelp \
        manual 2> >(grep -v -e "Web extension" -e "^$" >&2)
    # Again on the test manual, a few hundred pages a language.
    python3 bench/make_test_manual.py "$scratch/test-manual"
    WEBKIT_DISABLE_DMABUF_RENDERER=1 build-bench/bench/bench_search_view build-bench/sorvhelp \
        "$scratch/test-manual" 2> >(grep -v -e "Web extension" -e "^$" >&2)
    exit
fi

pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
"${pin[@]}" build-bench/bench/bench_driver --viewer build-bench/sorvhelp --floor build-bench/bench/bench_floor \
    --page manual/DataEN/Help/EN015.htm "$@"
