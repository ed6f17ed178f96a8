#!/usr/bin/env bash
# Installs what is missing, builds with the web site's roots on loopback, and runs every test.
# Fails too when a process the tests started is still running after them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVHELP_SITE_ROOT_FR=http://127.0.0.1:47831 \
    -DSORVHELP_SITE_ROOT_EN=http://127.0.0.1:47832 \
    -DSORVHELP_SECURE_SITE_ROOT=https://127.0.0.1:47833
cmake --build build-tests -j"$(nproc)"

# The sample manual passes the writers' check with no error and no warning.
sample_check=$(build-tests/sorvhelpctl check manual) || true
if [[ "$sample_check" != "checked "*" pages: no error, no warning" ]]; then
    echo "The sample manual does not pass sorvhelpctl check:" >&2
    echo "$sample_check" >&2
    exit 1
fi

# Every process the tests start inherits this mark; this script and its helpers do not carry it.
mark="SORVHELP_TEST_RUN=$$-$RANDOM"
declare -A before=()
for entry in /proc/[0-9]*; do before[${entry#/proc/}]=1; done
marked_since_start() {
    for entry in /proc/[0-9]*; do
        [ -n "${before[${entry#/proc/}]:-}" ] && continue
        # A process that has ended (a zombie too) shows an empty environment.
        grep -qzxF "$mark" "$entry/environ" 2>/dev/null && echo "${entry#/proc/}"
    done
    true
}

status=0
env "$mark" ctest --test-dir build-tests --output-on-failure --timeout 600 -j2 || status=$?

# Processes killed at the very end may take a moment to go.
for _ in $(seq 1 50); do
    leftovers=$(marked_since_start)
    [ -z "$leftovers" ] && break
    sleep 0.1
done
if [ -n "$leftovers" ]; then
    echo "Processes the tests started are still running:" >&2
    ps -o pid,ppid,etime,args -p "$(echo $leftovers | tr ' ' ,)" >&2 || true
    status=1
fi

# The core under the sanitizers once, and each fuzz target for a bounded time.
scripts/fuzz.sh || status=$?
exit $status
