#!/bin/sh
# Seeds and runs the fuzz targets built by `cmake --preset fuzz && cmake --build --preset fuzz`.
#   fuzz/run.sh [TARGET...] [-- LIBFUZZER OPTIONS]
# TARGET is midi, song, records, bank, tune, wire, replay or audio (default: all, one after another). Each
# target's corpus lives in build/fuzz/corpus/TARGET: it starts from the target's own
# seeds and the shipped assets of its kind, and keeps what libFuzzer adds, so a second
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
[ -n "$targets" ] || targets="midi song records bank tune wire replay audio"
[ $# -gt 0 ] || set -- -max_total_time=60

seed() {  # seed TARGET: copies the shipped inputs of its kind into its corpus
    corpus="$build/corpus/$1"
    mkdir -p "$corpus"
    case $1 in
        midi) set -- fuzz/midi/corpus/* assets/midi/*.mid ;;
        song) set -- assets/songs/*.song ;;
        records) set -- fuzz/records/corpus/* ;;
        bank) set -- assets/audio/*.bank assets/audio/*/*.bank ;;
        tune) set -- assets/songs/src/*.tune ;;
        wire) set -- fuzz/wire/corpus/* ;;
        replay) set -- fuzz/replay/corpus/* ;;
        audio) set -- fuzz/audio/corpus/* ;;
        *) echo "fuzz/run.sh: unknown target '$1' (midi, song, records, bank, tune, wire, replay, audio)" >&2; exit 2 ;;
    esac
    for f in "$@"; do [ -f "$f" ] && cp "$f" "$corpus/seed-$(basename "$f")"; done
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
