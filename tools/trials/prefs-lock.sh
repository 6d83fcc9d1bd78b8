#!/bin/sh
# Runs velmora headless for 120 frames while another program (the sqlite3 shell) holds
# the preference store's write lock for HOLD seconds, and shows how long the run's
# frames took, when the process ended, what it said about the store and what the store
# holds afterwards. Needs the sqlite3 shell.
#   tools/trials/prefs-lock.sh [VELMORA] [HOLD]
set -u
velmora=${1:-build/release/app/velmora}
hold=${2:-2.5}
command -v sqlite3 >/dev/null || { echo "prefs-lock.sh: needs the sqlite3 shell" >&2; exit 2; }
d=$(mktemp -d)
"$velmora" --headless --frames 30 --data-dir "$d" >/dev/null 2>&1  # the store, as a first start leaves it
printf 'BEGIN IMMEDIATE;\n.shell touch %s/held\n.shell sleep %s\nCOMMIT;\n' "$d" "$hold" | sqlite3 "$d/prefs.sqlite" &
while [ ! -e "$d/held" ]; do sleep 0.01; done
start=$(date +%s.%N)
"$velmora" --headless --frames 120 --data-dir "$d" 2>"$d/err" | sed 's/.*"frames":\([0-9]*\).*"wall_ms":\([0-9.]*\).*/frames: \1 in \2 ms/'
end=$(date +%s.%N)
wait
echo "process ended $(echo "$end - $start" | bc) s after it started; lines about the store:"
grep 'preference store' "$d/err"
echo "the store holds: $(sqlite3 "$d/prefs.sqlite" "SELECT key || '=' || value FROM prefs ORDER BY key" | tr '\n' ' ')"
rm -rf "$d"
