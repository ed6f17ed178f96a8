#!/usr/bin/env bash
# Builds the core and the host library with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs their unit tests once that way, then runs each fuzz target for
# a bounded time (SORVHELP_FUZZ_SECONDS, default 30) on its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${SORVHELP_FUZZ_SECONDS:-30}"
jobs="${SORVHELP_JOBS:-$(nproc)}"
targets=(number_reader_fuzz command_fuzz placement_fuzz settings_fuzz address_fuzz search_fuzz)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVHELP_BUILD_FUZZERS=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target unit_tests search_tests manual_check_tests host_channel_tests \
    sorvhelpctl_tests host_c_api_tests fake_viewer sorvhelpctl "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
build-fuzz/tests/unit_tests --gtest_brief=1
build-fuzz/tests/search_tests --gtest_brief=1
build-fuzz/tests/manual_check_tests --gtest_brief=1
build-fuzz/tests/host/host_channel_tests --gtest_brief=1
build-fuzz/tests/host/sorvhelpctl_tests --gtest_brief=1
build-fuzz/tests/host/host_c_api_tests --gtest_brief=1

for target in "${targets[@]}"; do
    corpus="build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target: ${seconds} s"
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=2048 "$corpus" "fuzz/seeds/$target" 2>&1 |
        grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+\s+DONE)|ERROR|SUMMARY" ||
        true
    test "${PIPESTATUS[0]}" -eq 0
done
