#!/usr/bin/env bash
# The games service under an open-loop load (velmora-services-load: players signing in,
# reading boards, submitting runs and saving, at a fixed rate whatever the answers'
# speed), in four set-ups measured one after the other in one run: SQLite with one
# server process, and PostgreSQL with one, two and four server processes on one
# database. For each, the highest rate held with p99 under 50 ms and the p99 at 70% of
# that rate. Run from the root of a release build:
#
#   tools/services/measure-load.sh [SETUP...]     SETUP: sqlite pg1 pg2 pg4 (default all)
#
# Where it runs (environment): LOAD_CORES (default 14) for the load generator,
# SERVER_CORES (default 12,13) for the server processes and PostgreSQL: one process is
# pinned to all of them, two and four share them out one core each in turn; PostgreSQL
# floats on them, with sixteen connections from the servers in all. STEP_SECONDS (default 10) a run, START_RATE (default 500), PLAYERS
# (default 1000). Both stores sync every write to the disk (SQLite --sync full,
# PostgreSQL fsync on), so that the figures compare like with like.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=build/release
server=$build/tools/services/velmora-services
load=$build/tools/services/velmora-services-load
for exe in "$server" "$load"; do
  [[ -x $exe ]] || { echo "measure-load: $exe is not built (cmake --build --preset release)" >&2; exit 2; }
done
load_cores=${LOAD_CORES:-14}
server_cores=${SERVER_CORES:-12,13}
IFS=, read -r -a cores <<<"$server_cores"
step=${STEP_SECONDS:-10}
start_rate=${START_RATE:-500}
players=${PLAYERS:-1000}
setups=("$@")
((${#setups[@]})) || setups=(sqlite pg1 pg2 pg4)

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-load.XXXXXX")
chmod 755 "$work"  # PostgreSQL's folder inside runs as nobody when this runs as root
pids=()
pg=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  if [[ -n "$pg" ]]; then tools/services/pg-throwaway.sh stop "$pg"; pg=""; fi
}
trap 'cleanup; rm -rf "$work"' EXIT

# Starts a server process pinned to $1 on the store $2 (and options after); appends its
# address to urls.
start_server() {
  local pin=$1 db=$2 log=$work/server-${#pids[@]}.log
  shift 2
  taskset -c "$pin" "$server" --db "$db" --port 0 --catalog assets/services/catalog.json "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q "listening on" "$log" && break
    sleep 0.1
  done
  local url
  url=$(grep -o 'http://127.0.0.1:[0-9]*' "$log") || { cat "$log" >&2; exit 1; }
  urls+=("$url")
}

echo "measure-load: load on core $load_cores, servers and PostgreSQL on cores $server_cores, $step s a run"
echo "measure-load: what else runs: $(cut -d' ' -f1-3 /proc/loadavg) load average, $(nproc) cores"
for setup in "${setups[@]}"; do
  urls=()
  case $setup in
    sqlite)
      start_server "$server_cores" "$work/sqlite-$RANDOM.sqlite"
      ;;
    pg1 | pg2 | pg4)
      n=${setup#pg}
      pg=$work/pg
      db=$(tools/services/pg-throwaway.sh start "$pg" --fsync)
      # The postmaster and every backend it forks from now on.
      taskset -a -p -c "$server_cores" "$(head -1 "$pg/data/postmaster.pid")" >/dev/null
      for ((i = 0; i < n; i++)); do
        if ((n == 1)); then pin=$server_cores; else pin=${cores[i % ${#cores[@]}]}; fi
        # Sixteen connections to the database in all, however many processes share them.
        start_server "$pin" "$db" --db-connections $((16 / n))
      done
      ;;
    *) echo "measure-load: no set-up $setup (sqlite pg1 pg2 pg4)" >&2; exit 2 ;;
  esac
  echo "== $setup: ${#urls[@]} server process(es)"
  list=$(IFS=,; echo "${urls[*]}")
  taskset -c "$load_cores" "$load" --url "$list" --players "$players" --prefix "$setup" --rate "$start_rate" \
    --seconds "$step" --search --verify
  cleanup
done
