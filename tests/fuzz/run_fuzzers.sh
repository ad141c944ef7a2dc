#!/bin/sh
# Runs every fuzz target of a fuzz build for a set time, starting from its
# seed corpus. A crash, a sanitizer report, a leak or an input that runs
# longer than 10 seconds fails the run; the input is kept in
# BUILD/fuzz-artifacts.
# Usage: run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
mkdir -p "$build/fuzz-artifacts"
for target in "$build"/tests/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work"
    echo "== $name: $seconds s"
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
        "$work" "$here/corpus/$name"; then
        echo "== $name: FAILED"
        status=1
    fi
done
exit $status
