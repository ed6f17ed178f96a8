#!/usr/bin/env bash
# Installs what is missing, builds with the web site's roots on loopback, and runs every test:
# the suite (ctest) under a fresh HOME, then scripts/fuzz.sh. Prints a line as each step starts
# and a summary as it ends, and the log of a step that fails; every log stays in build-tests/logs.
# Fails too when a process the tests started is still running after them, or when they wrote in
# HOME. The last line is the verdict, "N passed, M failed", of every test and check run.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

build=build-tests
export STEPS_LOGS=$build/logs
jobs=${SORVHELP_JOBS:-$(nproc)}
passed=0
failed=0
verdict() { echo "$passed passed, $failed failed"; }
# A step that cannot go on ends the run with its verdict.
give_up() {
    failed=$((failed + 1))
    verdict
    exit 1
}

step "Installing what is missing (scripts/install-deps.sh)" install scripts/install-deps.sh ||
    give_up
note "$(grep -q . "$STEP_LOG" && echo "installed, see $STEP_LOG" || echo "all installed") ($STEP_SECONDS s)"

site_options=(
    -DSORVHELP_SITE_ROOT_FR=http://127.0.0.1:47831
    -DSORVHELP_SITE_ROOT_EN=http://127.0.0.1:47832
    -DSORVHELP_SECURE_SITE_ROOT=https://127.0.0.1:47833
)
# A build folder configured with these roots is left to CMake, which configures again by itself
# when a CMake file changed.
configured=1
for option in "${site_options[@]}"; do
    name=${option#-D} name=${name%%=*}
    grep -qxF "$name:STRING=${option#*=}" "$build/CMakeCache.txt" 2>/dev/null || configured=0
done
if [ $configured -eq 1 ]; then
    echo "== Configuring $build: configured already, skipped"
else
    step "Configuring $build (cmake)" configure \
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${site_options[@]}" || give_up
    note "configured ($STEP_SECONDS s)"
fi
step "Building $build ($jobs jobs)" build cmake --build "$build" -j"$jobs" || give_up
note "$(compiled "$STEP_LOG") ($STEP_SECONDS s)"

# The sample manual passes the writers' check with no error and no warning.
echo "== Checking the sample manual (sorvhelpctl check manual)"
sample_check=$("$build/sorvhelpctl" check manual 2>&1) || true
if [[ "$sample_check" == "checked "*" pages: no error, no warning" ]]; then
    note "$sample_check"
    passed=$((passed + 1))
else
    note "FAILED: the sample manual does not pass sorvhelpctl check:"
    echo "$sample_check"
    failed=$((failed + 1))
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

# The tests run with a HOME of their own, and without the user's XDG folders, which would point
# into the real one: whatever they write there is found below.
home=$PWD/$build/home
rm -rf "$home"
mkdir -p "$home"
ctest_status=0
STEP_SHOW=ctest_failures step "Running the suite (ctest, 2 at a time)" ctest \
    env -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
    "$mark" ctest --test-dir "$build" --output-on-failure --timeout 600 -j2 || ctest_status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$STEP_LOG" || true)
total=$(sed -nE 's/.* out of ([0-9]+)$/\1/p' <<<"$summary")
ctest_failed=$(sed -nE 's/.* ([0-9]+) tests? failed.*/\1/p' <<<"$summary")
if [ -n "$total" ] && [ -n "$ctest_failed" ]; then
    passed=$((passed + total - ctest_failed))
    failed=$((failed + ctest_failed))
    note "$((total - ctest_failed)) of $total passed ($STEP_SECONDS s); each test's output:" \
        "$build/Testing/Temporary/LastTest.log"
    [ "$ctest_status" -eq 0 ] || [ "$ctest_failed" -gt 0 ] || failed=$((failed + 1))
else
    note "FAILED: ctest gave no results"
    failed=$((failed + 1))
fi

echo "== Looking for processes the tests left running"
# Processes killed at the very end may take a moment to go.
for _ in $(seq 1 50); do
    leftovers=$(marked_since_start)
    [ -z "$leftovers" ] && break
    sleep 0.1
done
if [ -n "$leftovers" ]; then
    note "FAILED: processes the tests started are still running:"
    ps -o pid,ppid,etime,args -p "$(echo $leftovers | tr ' ' ,)" || true
    failed=$((failed + 1))
else
    note "none"
    passed=$((passed + 1))
fi

echo "== Looking for files the tests wrote in HOME ($home)"
written=$(cd "$home" && find . -mindepth 1 | sed 's|^\./||' | sort)
if [ -n "$written" ]; then
    note "FAILED: the tests wrote in HOME:"
    echo "$written"
    failed=$((failed + 1))
else
    note "none"
    passed=$((passed + 1))
fi

# The core under the sanitizers once, and each fuzz target for a bounded time; its last line is
# its own verdict.
scripts/fuzz.sh | tee "$STEPS_LOGS/fuzz.log" | sed -u '$d'
fuzz_status=${PIPESTATUS[0]}
fuzz_verdict=$(tail -n 1 "$STEPS_LOGS/fuzz.log")
if [[ "$fuzz_verdict" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
    [ "$fuzz_status" -eq 0 ] || [ "${BASH_REMATCH[2]}" -gt 0 ] || failed=$((failed + 1))
else
    echo "$fuzz_verdict"
    failed=$((failed + 1))
fi

verdict
[ "$failed" -eq 0 ]
