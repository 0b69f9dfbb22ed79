#!/bin/sh
# Runs every fuzz target of a fuzz build for a while, a few at a time.
#   fuzz/run.sh <build folder> <seconds per target> <targets at once>
# Each target starts from its seed corpus (fuzz/corpus/<name>) and a working
# corpus of its own in the build folder; crashes land in
# <build>/fuzz-crashes/<name>/ and the log of each run in <build>/fuzz-logs/.
# Prints executions and findings per target; fails when any target crashed.
set -u
build=$1
seconds=${2:-60}
parallel=${3:-3}
src=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$src/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$src/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
mkdir -p "$build/fuzz-logs"

run_one() {
    name=$1
    mkdir -p "$build/fuzz-corpus/$name" "$build/fuzz-crashes/$name"
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$name/" \
        "$build/fuzz-corpus/$name" "$src/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1
    echo $? >"$build/fuzz-logs/$name.rc"
}

running=0
for target in "$build"/fuzz/fuzz_*; do
    name=$(basename "$target" | sed 's/^fuzz_//')
    run_one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait
        running=0
    fi
done
wait

status=0
printf '%-16s %12s %8s %s\n' target executions seconds findings
for target in "$build"/fuzz/fuzz_*; do
    name=$(basename "$target" | sed 's/^fuzz_//')
    log="$build/fuzz-logs/$name.log"
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    time=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    found=$(ls "$build/fuzz-crashes/$name" 2>/dev/null | wc -l)
    rc=$(cat "$build/fuzz-logs/$name.rc" 2>/dev/null || echo 1)
    printf '%-16s %12s %8s %s\n' "$name" "${execs:-?}" "$seconds" "$found (exit $rc)"
    [ "$rc" = 0 ] || status=1
done
exit $status
