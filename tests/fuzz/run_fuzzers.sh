#!/bin/sh
# Runs every fuzz target of a fuzz build for a set time, starting from its
# seed corpus, JOBS targets at a time. A crash, a sanitizer report, a leak or
# an input that runs longer than 10 seconds fails the run; the input is kept
# in BUILD/fuzz-artifacts and each target's output in BUILD/fuzz-logs.
# Usage: run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [JOBS]
build=$1
seconds=${2:-60}
jobs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs" "$build/fuzz-failed"
rm -f "$build"/fuzz-failed/*

run_one() {
    name=$(basename "$1")
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work"
    if ! "$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        "$work" "$here/corpus/$name" > "$build/fuzz-logs/$name.log" 2>&1; then
        : > "$build/fuzz-failed/$name"
    fi
}

running=0
for target in "$build"/tests/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    echo "== $(basename "$target"): $seconds s"
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

status=0
for failed in "$build"/fuzz-failed/*; do
    [ -e "$failed" ] || continue
    name=$(basename "$failed")
    echo "== $name: FAILED"
    tail -n 40 "$build/fuzz-logs/$name.log"
    status=1
done
exit $status
