#!/usr/bin/env bash
# No acknowledged write is lost when things fail under load: two velmora-services
# processes on one throwaway PostgreSQL serve the open-loop load of
# velmora-services-load; meanwhile one server is killed with SIGKILL and started again,
# then PostgreSQL is stopped at once, as a crash stops it, and started again. At the end
# every write that was answered 2xx is read back; the check fails if any is missing.
# Run from the root of a release build: tools/services/fault-check.sh [SECONDS]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
seconds=${1:-20}
build=build/release
server=$build/tools/services/velmora-services
load=$build/tools/services/velmora-services-load
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-faults.XXXXXX")
chmod 755 "$work"  # PostgreSQL's folder inside runs as nobody when this runs as root
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  tools/services/pg-throwaway.sh stop "$work/pg" || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  for p in $(shuf -i 20000-60000 -n 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  echo "fault-check: no free port" >&2
  exit 1
}
start_server() {  # $1 port, $2 log; its pid in started
  "$server" --db "$db" --port "$1" --catalog assets/services/catalog.json >>"$2" 2>&1 &
  started=$!
  for _ in $(seq 100); do
    grep -q "listening on http://127.0.0.1:$1" "$2" && return
    sleep 0.1
  done
  cat "$2" >&2
  exit 1
}

db=$(tools/services/pg-throwaway.sh start "$work/pg")
pa=$(free_port)
start_server "$pa" "$work/a.log"
a=$started
pids+=("$a")
pb=$(free_port)
start_server "$pb" "$work/b.log"
pids+=("$started")

echo "fault-check: load on two servers for $seconds s; a server killed at 1/4, PostgreSQL crashed at 1/2"
"$load" --url "http://127.0.0.1:$pa,http://127.0.0.1:$pb" --players 60 --rate 200 --seconds "$seconds" \
  --timeout 5 --verify >"$work/result.json" &
loader=$!
sleep "$((seconds / 4 + 3))"  # the players sign up first, about three seconds
kill -9 "$a"
wait "$a" 2>/dev/null || true
echo "fault-check: server on port $pa killed with SIGKILL"
sleep 1
start_server "$pa" "$work/a.log"
pids+=("$started")
echo "fault-check: started again"
sleep "$((seconds / 4))"
tools/services/pg-throwaway.sh restart "$work/pg" --immediate
echo "fault-check: PostgreSQL stopped at once (a crash) and started again"
status=0
wait "$loader" || status=$?
cat "$work/result.json"
if [[ $status -ne 0 ]] || ! grep -q '"lost":0' "$work/result.json"; then
  echo "fault-check: FAILED: an acknowledged write is missing (or the load could not run)" >&2
  exit 1
fi
grep -q '"verified":0,' "$work/result.json" && { echo "fault-check: FAILED: nothing was verified" >&2; exit 1; }
echo "fault-check: every acknowledged write is there"
