#!/usr/bin/env bash
# Runs the search's tests under strace and fails when anything opened a file for writing or
# renamed one outside the tests' own temporary folder, where the fixture copies the manual.
set -euo pipefail
strace=$1
tests=$2
export TMPDIR=$(mktemp -d)
log=$TMPDIR.trace
trap 'rm -rf "$TMPDIR" "$log"' EXIT
"$strace" -f -qq -e trace=open,openat,openat2,creat,rename,renameat,renameat2,truncate \
    -o "$log" "$tests" --gtest_filter='SampleManual.*:Sample/*' >/dev/null
writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|creat\(|rename|truncate' "$log" |
    grep -v "\"$TMPDIR/" || true)
if [ -n "$writes" ]; then
    echo "files written outside the fixture's folder:"
    echo "$writes" | head -20
    exit 1
fi
# The trace did see the pages read.
grep -q 'EN015.htm", O_RDONLY' "$log" || { echo "no page read in the trace"; exit 1; }
echo "no file written"
