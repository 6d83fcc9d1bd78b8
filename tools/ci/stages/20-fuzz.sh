#!/usr/bin/env bash
# The fuzz targets: builds every one (the fuzz preset, clang with libFuzzer and the
# address and undefined-behaviour sanitizers, in build/fuzz) and runs each for
# FUZZ_SECONDS (20 by default) from its seeds, so that no target can stop building or
# crash on what it was last fuzzed with without the suite saying so. The targets are
# the ones fuzz/CMakeLists.txt defines (the build lists them), so a new one joins here
# without an edit. A crash fails the stage, naming the target and the input it kept.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
jobs=${JOBS:-2}
seconds=${FUZZ_SECONDS:-20}
echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
list=build/fuzz/fuzz/fuzz-targets.txt
[[ -s $list ]] || { echo "20-fuzz: the build lists no fuzz target ($list)" >&2; exit 1; }
targets=$(cat "$list")
echo "== fuzz run: $(echo $targets | wc -w) targets, ${seconds} s each: $(echo $targets)"
failed=""
for t in $targets; do
    # Each target alone: a crash is kept in build/fuzz/crashes/<target>/ for its replay.
    if ! fuzz/run.sh "$t" -- -max_total_time="$seconds" -print_final_stats=1 >"build/fuzz/$t.log" 2>&1; then
        failed="$failed $t"
        tail -n 40 "build/fuzz/$t.log"
    fi
    echo "fuzz_$t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/$t.log" | grep -o '[0-9]*$' ||
        echo '?') inputs in ${seconds} s, corpus $(ls build/fuzz/corpus/$t | wc -l)"
done
if [[ -n $failed ]]; then
    echo "20-fuzz: these targets crashed or did not run:$failed (inputs in build/fuzz/crashes/)" >&2
    exit 1
fi
echo "20-fuzz: every fuzz target built and ran ${seconds} s without a crash"
