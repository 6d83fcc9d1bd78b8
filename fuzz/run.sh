#!/bin/sh
# Seeds and runs the fuzz targets built by `cmake --preset fuzz && cmake --build --preset fuzz`.
#   fuzz/run.sh [TARGET...] [-- LIBFUZZER OPTIONS]
# TARGET is a folder of fuzz/ (midi, song, records, bank, tune, wire, replay, ...; default:
# every target the build lists, one after another). Each
# target's corpus lives in build/fuzz/corpus/TARGET: it starts from the target's own
# seeds (fuzz/TARGET/corpus/) and the shipped assets of its kind, and keeps what libFuzzer adds, so a second
# run goes on where the first stopped. Crashes (and the logs of -jobs) land in
# build/fuzz/crashes/TARGET.
# Without options each target runs for 60 seconds, for example:
#   fuzz/run.sh song -- -runs=10000000 -workers=2 -jobs=2
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/${VELMORA_FUZZ_BUILD:-build/fuzz}
targets=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets="$targets $1"; shift; done
[ $# -gt 0 ] && shift
list="$build/fuzz/fuzz-targets.txt"
[ -n "$targets" ] || { [ -s "$list" ] && targets=$(cat "$list"); }
[ -n "$targets" ] || { echo "fuzz/run.sh: no target built yet (cmake --preset fuzz && cmake --build --preset fuzz)" >&2; exit 2; }
[ $# -gt 0 ] || set -- -max_total_time=60

seed() {  # seed TARGET: copies its own seeds and the shipped inputs of its kind into its corpus
    target=$1
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    case $target in
        midi) set -- assets/midi/*.mid ;;
        song) set -- assets/songs/*.song ;;
        bank) set -- assets/audio/*.bank assets/audio/*/*.bank ;;
        tune) set -- assets/songs/src/*.tune ;;
        *) set -- ;;
    esac
    for f in fuzz/"$target"/corpus/* "$@"; do [ -f "$f" ] && cp "$f" "$corpus/seed-$(basename "$f")"; done
    return 0
}

for t in $targets; do
    seed "$t"
    exe="$build/fuzz/$t/fuzz_$t"
    [ -x "$exe" ] || { echo "fuzz/run.sh: $exe is not built (cmake --build --preset fuzz)" >&2; exit 2; }
    crashes="$build/crashes/$t"
    mkdir -p "$crashes"
    dict=$(ls "$root"/fuzz/"$t"/*.dict 2>/dev/null | head -n 1)
    echo "== fuzz_$t: corpus $build/corpus/$t, $(ls "$build/corpus/$t" | wc -l) inputs"
    # -jobs writes its logs (fuzz-N.log) into the working folder: keep them with the crashes.
    (cd "$crashes" && "$exe" ${dict:+-dict="$dict"} -artifact_prefix="$crashes/" "$@" "$build/corpus/$t")
done
