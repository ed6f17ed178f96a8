#!/usr/bin/env bash
# Builds the core and the host library with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs their unit tests once that way, then runs each fuzz target for
# a bounded time (SORVHELP_FUZZ_SECONDS, default 30) on its corpus. A test program or a target
# that passed and is unchanged since (the same binary, seeds, sample manual and time) is not run
# again; SORVHELP_FUZZ_AGAIN=1 runs everything. Prints a line as each step starts, the log of a
# step that fails (the logs stay in build-fuzz/logs), and ends with "N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh

build=build-fuzz
export STEPS_LOGS=$build/logs
seconds="${SORVHELP_FUZZ_SECONDS:-30}"
jobs="${SORVHELP_JOBS:-$(nproc)}"
targets=(number_reader_fuzz command_fuzz placement_fuzz settings_fuzz address_fuzz search_fuzz)
# The unit test programs, by their place in the build folder.
test_programs=(tests/unit_tests tests/search_tests tests/manual_check_tests
    tests/host/host_channel_tests tests/host/sorvhelpctl_tests tests/host/host_c_api_tests)
passed=0
failed=0
verdict() { echo "$passed passed, $failed failed"; }

if [ -f "$build/CMakeCache.txt" ]; then
    echo "== Configuring $build: configured already, skipped"
elif step "Configuring $build (cmake, clang with the sanitizers)" fuzz-configure \
    env CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVHELP_BUILD_FUZZERS=ON; then
    note "configured ($STEP_SECONDS s)"
else
    failed=$((failed + 1))
    verdict
    exit 1
fi
if step "Building $build ($jobs jobs)" fuzz-build cmake --build "$build" -j"$jobs" --target \
    "${test_programs[@]##*/}" fake_viewer sorvhelpctl "${targets[@]}"; then
    note "$(compiled "$STEP_LOG") ($STEP_SECONDS s)"
else
    failed=$((failed + 1))
    verdict
    exit 1
fi

# What a run's outcome depends on besides the binary; a run that passed leaves its stamp.
inputs=$(find manual fuzz/seeds -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum)
stamps=$build/stamps
mkdir -p "$stamps"
stamp_of() { printf '%s\n' "$(sha256sum <"$1")" "$inputs" "$seconds"; }
unchanged() { # NAME BINARY
    [ "${SORVHELP_FUZZ_AGAIN:-0}" != 1 ] && [ -f "$stamps/$1" ] &&
        [ "$(cat "$stamps/$1")" = "$(stamp_of "$2")" ]
}
# The fuzz targets' scratch folders go here, and must be gone once they end.
export TMPDIR=$PWD/$build/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
skipped=0
ran=0
echo "== Unit tests under the sanitizers (${#test_programs[@]} programs)"
for path in "${test_programs[@]}"; do
    program=${path##*/}
    binary=$build/$path
    if [ ! -x "$binary" ]; then
        note "FAILED: no $binary"
        failed=$((failed + 1))
        continue
    fi
    if unchanged "$program" "$binary"; then
        skipped=$((skipped + 1))
        continue
    fi
    log=$STEPS_LOGS/$program.log
    status=0
    "$binary" --gtest_brief=1 >"$log" 2>&1 || status=$?
    count=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\.$/\1/p' "$log")
    count_failed=$(sed -nE 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:$/\1/p' "$log")
    passed=$((passed + ${count:-0}))
    ran=$((ran + ${count:-0} + ${count_failed:-0}))
    if [ "$status" -eq 0 ] && [ -n "$count" ]; then
        stamp_of "$binary" >"$stamps/$program"
    else
        note "FAILED: $program, exit status $status; its log, $log:"
        cat "$log"
        note "(end of $log)"
        failed=$((failed + ${count_failed:-1}))
    fi
done
note "$ran tests run; $skipped of ${#test_programs[@]} programs unchanged since they passed, not run again"

for target in "${targets[@]}"; do
    binary=$build/fuzz/$target
    if unchanged "$target" "$binary"; then
        echo "== Fuzzing $target: unchanged since it passed, skipped"
        continue
    fi
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    # An input that fails is kept in the build folder, not the working folder.
    mkdir -p "$build/artifacts"
    if step "Fuzzing $target for $seconds s" "$target" "$binary" -max_total_time="$seconds" \
        -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/artifacts/$target-" "$corpus" "fuzz/seeds/$target"; then
        runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)$/\1/p' "$STEP_LOG")
        peak=$(sed -nE 's/^stat::peak_rss_mb: *([0-9]+)$/\1/p' "$STEP_LOG")
        note "${runs:-?} runs, peak ${peak:-?} MB, no fault"
        passed=$((passed + 1))
        stamp_of "$binary" >"$stamps/$target"
    else
        failed=$((failed + 1))
    fi
done

echo "== Looking for what the fuzz targets left in their temporary folder"
left=$(cd "$TMPDIR" && find . -mindepth 1 -maxdepth 1 | sed 's|^\./||')
if [ -n "$left" ]; then
    note "FAILED: left in $TMPDIR:" $left
    failed=$((failed + 1))
else
    note "nothing"
    passed=$((passed + 1))
fi

verdict
[ "$failed" -eq 0 ]
