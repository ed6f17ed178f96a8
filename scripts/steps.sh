# Sourced by the scripts that build and test: a line as each long step starts, the step's output
# kept whole in a log file of its own, and that log printed whole when the step fails.
# STEPS_LOGS names the logs' folder.

# step TITLE LOG COMMAND...: prints TITLE, runs COMMAND with its output in $STEPS_LOGS/LOG.log
# and returns its exit status, printing the log when that is not 0 (through the command named by
# STEP_SHOW when set, for a log whose failures are to be shown without the rest). STEP_SECONDS is
# the time it took, STEP_LOG the log's path.
step() {
    local title=$1
    STEP_LOG=$STEPS_LOGS/$2.log
    shift 2
    echo "== $title"
    mkdir -p "$STEPS_LOGS"
    local started=$SECONDS status=0
    "$@" >"$STEP_LOG" 2>&1 || status=$?
    STEP_SECONDS=$((SECONDS - started))
    if [ "$status" -ne 0 ]; then
        echo "   FAILED with exit status $status after $STEP_SECONDS s; its log, $STEP_LOG:"
        ${STEP_SHOW:-cat} "$STEP_LOG"
        echo "   (end of $STEP_LOG)"
    fi
    return "$status"
}

# note TEXT...: a step's summary line.
note() { echo "   $*"; }

# compiled LOG: how many files a build compiled and linked, from CMake's Makefile output.
compiled() {
    local built linked
    built=$(grep -cE '^\[ *[0-9]+%\] Building ' "$1" || true)
    linked=$(grep -cE '^\[ *[0-9]+%\] Linking ' "$1" || true)
    if [ "$built" -eq 0 ] && [ "$linked" -eq 0 ]; then
        echo "nothing to rebuild"
    else
        echo "$built file$([ "$built" -eq 1 ] || echo s) compiled, $linked linked"
    fi
}

# ctest_failures LOG: a ctest log without the lines of the tests that passed, so that each failed
# test's line and whole output remain, with the summary.
ctest_failures() {
    grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' "$1" || true
}
