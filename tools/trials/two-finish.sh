#!/bin/sh
# Two games finishing the same song at once, one on easy and one on medium, on one data
# folder, TRIALS times: counts the trials in which a difficulty's record is missing from
# the store afterwards (as `velmora records` reads it).
#   tools/trials/two-finish.sh [VELMORA] [SONG] [TRIALS]
set -u
velmora=${1:-build/release/app/velmora}
song=${2:-greensleeves}
trials=${3:-20}
root=$(mktemp -d /tmp/velmora-trial-XXXXXX)
lost=0
records=0
t=0
while [ "$t" -lt "$trials" ]; do
    t=$((t + 1))
    data="$root/$t"
    for d in easy medium; do
        "$velmora" --headless --autoplay --song "$song" --difficulty "$d" --data-dir "$data" >/dev/null 2>&1 &
    done
    wait
    line=$("$velmora" records --data-dir "$data" 2>/dev/null | grep "\"id\": \"$song\"")
    for d in easy medium; do
        records=$((records + 1))
        # Every note of an autoplay run is caught: a kept record is above 0.
        echo "$line" | grep -q "\"$d\": {\"notes_total\": [0-9]*, \"notes_caught\": [1-9]" || lost=$((lost + 1))
    done
done
echo "two games finishing $song at once, $trials trials: $lost of $records records lost"
rm -rf "$root"
