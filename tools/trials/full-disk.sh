#!/bin/sh
# A disk that is full when a run ends. For each FREE (kB), on a small file system of its
# own (a tmpfs, so it needs root): a first start makes the data folder's stores, a file
# then fills the disk to within FREE kB, and the first song is played from the menu
# (headless, autoplay) and left on its finish screen for a while. When the game says the
# disk is full, the filler is removed, as a player would make room. Afterwards it counts
# the records lost (the run's record missing from the store), the trials whose log
# blamed a lock or a transaction for the full disk, the trials that said "the disk is
# full: this record was not stored", and the stores moved aside. Then the same with the
# disk left full until the game quits: the record cannot be kept, and the quit's line
# must name it and the full disk.
#   tools/trials/full-disk.sh [VELMORA] [FREE...]    (default FREE: 36 50 75 100)
set -u
velmora=${1:-build/release/app/velmora}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 36 50 75 100
[ "$(id -u)" = 0 ] || { echo "full-disk.sh: needs root for a small tmpfs of its own" >&2; exit 2; }
root=$(mktemp -d /tmp/velmora-trial-XXXXXX)
mnt="$root/disk"
mkdir -p "$mnt"
# Enter, Enter plays the first song on easy; the last event keeps the game on the finish
# screen for some 400 000 frames (a few seconds headless) before it quits.
printf '5 key enter\n10 key enter\n400000 key left\n' >"$root/script"
trials=0 lost=0 blamed=0 said=0 aside=0 quitNamed=0
play() {  # play FREE FREE_THE_DISK: one trial; sets $out to its stderr
    umount "$mnt" 2>/dev/null
    mount -t tmpfs -o size=4m tmpfs "$mnt" || exit 2
    data="$mnt/data"
    "$velmora" --headless --frames 30 --data-dir "$data" >/dev/null 2>&1
    avail=$(df -k --output=avail "$mnt" | tail -n 1)
    [ "$avail" -gt "$1" ] && dd if=/dev/zero of="$mnt/filler" bs=1k count=$((avail - $1)) 2>/dev/null
    out="$root/err-$1-$2"
    : >"$out"
    "$velmora" --headless --scene MainMenu --autoplay --input "$root/script" --data-dir "$data" >"$root/run" 2>"$out" &
    game=$!
    while kill -0 "$game" 2>/dev/null; do
        if grep -q "this record was not stored" "$out"; then
            [ "$2" = free ] && rm -f "$mnt/filler"
            break
        fi
        sleep 0.05
    done
    wait "$game"
    grep -q "locked\|transaction" "$out" && blamed=$((blamed + 1))
    grep -q "the disk is full: this record was not stored" "$out" && said=$((said + 1))
    ls "$data" | grep -q broken && aside=$((aside + 1))
    rm -f "$mnt/filler"
}
kept() {  # kept: 0 when the first song's easy record is in the store
    "$velmora" records --data-dir "$mnt/data" 2>/dev/null | head -n 2 | tail -n 1 |
        grep -q '"easy": {"notes_total": [0-9]*, "notes_caught": [1-9]'
}
for free in "$@"; do
    trials=$((trials + 1))
    play "$free" free
    kept || lost=$((lost + 1))
    [ -n "${VERBOSE:-}" ] && { echo "== $free kB free:"; grep -v "plays silent" "$out"; }
done
echo "the disk freed while the finish screen shows, $trials trials: $lost records lost, the full disk said in $said," \
    "a lock or a transaction blamed in $blamed, a store moved aside in $aside"
blamed=0 said=0 aside=0
for free in "$@"; do
    play "$free" keep
    grep -q "the disk is full; these settings were not kept: .*songInfernal Galop" "$out" && quitNamed=$((quitNamed + 1))
done
echo "the disk full until the game quits, $trials trials: the quit named the unkept record and the full disk in" \
    "$quitNamed, the full disk said at the finish in $said, a lock or a transaction blamed in $blamed," \
    "a store moved aside in $aside"
umount "$mnt"
rm -rf "$root"
