#!/bin/sh
# Starts N headless velmora runs at once on an empty data folder, TRIALS times, and
# counts, for each of the two stores every start opens (the preference store
# prefs.sqlite and the local games service's services.sqlite), the trials in which one
# of the runs moved it aside (a ".broken-" copy appears) or left it unsound (not a
# sound database, or without what every start writes: the volumes, the player's
# profile); and the trials in which a run printed a line about either store. Needs the
# sqlite3 shell for the soundness checks.
#   tools/trials/first-start-race.sh [VELMORA] [N] [TRIALS]
set -u
velmora=${1:-build/release/app/velmora}
n=${2:-2}
trials=${3:-100}
root=$(mktemp -d /tmp/velmora-trial-XXXXXX)
prefsAside=0
servicesAside=0
prefsUnsound=0
servicesUnsound=0
warned=0
t=0
check() {  # check FILE SQL EXPECTED: 0 when the store answers SQL with EXPECTED
    [ "$(sqlite3 "$1" "PRAGMA quick_check; $2" 2>&1 | tr '\n' ' ')" = "ok $3 " ]
}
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
    ls "$dir/data" 2>/dev/null | grep -q '^prefs\.sqlite\.broken-' && prefsAside=$((prefsAside + 1))
    ls "$dir/data" 2>/dev/null | grep -q '^services\.sqlite\.broken-' && servicesAside=$((servicesAside + 1))
    grep -qi "preference store\|games service: the local store\|services\.sqlite\|prefs\.sqlite" "$dir/logs/"*.out && warned=$((warned + 1))
    if command -v sqlite3 >/dev/null; then
        check "$dir/data/prefs.sqlite" "SELECT count(*) FROM prefs WHERE key LIKE '%Volume'" 3 ||
            prefsUnsound=$((prefsUnsound + 1))
        check "$dir/data/services.sqlite" "SELECT count(*) FROM accounts" 1 || servicesUnsound=$((servicesUnsound + 1))
    fi
done
echo "$n processes, $trials trials:"
echo "  the preference store (prefs.sqlite) moved aside in $prefsAside, unsound in $prefsUnsound"
echo "  the games service's store (services.sqlite) moved aside in $servicesAside, unsound in $servicesUnsound"
echo "  a line about either store in $warned"
rm -rf "$root"
