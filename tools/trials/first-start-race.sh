#!/bin/sh
# Starts N headless velmora runs at once on an empty data folder, TRIALS times, and
# counts the trials in which any of them moved the preference store aside (a ".broken-"
# copy appears), printed a line about the store, or left a store that is not sound or
# lacks the volumes every run writes (checked with the sqlite3 shell when there is one).
#   tools/trials/prefs-race.sh [VELMORA] [N] [TRIALS]
set -u
velmora=${1:-build/release/app/velmora}
n=${2:-2}
trials=${3:-100}
root=$(mktemp -d)
bad=0
warned=0
unsound=0
t=0
while [ "$t" -lt "$trials" ]; do
    t=$((t + 1))
    dir="$root/$t"
    mkdir -p "$dir/logs"
    i=0
    while [ "$i" -lt "$n" ]; do
        i=$((i + 1))
        "$velmora" --headless --frames 30 --data-dir "$dir/data" >"$dir/logs/$i.out" 2>&1 &
    done
    wait
    if ls "$dir/data" 2>/dev/null | grep -q broken; then bad=$((bad + 1)); fi
    if grep -qi "preference store" "$dir/logs/"*.out; then warned=$((warned + 1)); fi
    if command -v sqlite3 >/dev/null; then
        check=$(sqlite3 "$dir/data/prefs.sqlite" "PRAGMA quick_check; SELECT count(*) FROM prefs WHERE key LIKE '%Volume'" 2>&1 | tr '\n' ' ')
        [ "$check" = "ok 3 " ] || unsound=$((unsound + 1))
    fi
done
echo "$n processes, $trials trials: store moved aside in $bad, a store line in $warned, an unsound store in $unsound"
rm -rf "$root"
