#!/usr/bin/env bash
# A throwaway PostgreSQL for development and tests: a database cluster made with initdb
# in a temporary folder, listening only on a Unix socket there (no TCP port to take or
# to clash with), removed at the end. PostgreSQL refuses to run as root: started as
# root, the cluster runs as the unprivileged user nobody.
#
#   tools/services/pg-throwaway.sh [--fsync] -- COMMAND [ARGS...]
#       starts one, runs COMMAND with VELMORA_TEST_POSTGRES set to its address (and
#       PGHOST, PGPORT, PGUSER, PGDATABASE for psql), then stops and removes it; exits
#       with COMMAND's status
#   tools/services/pg-throwaway.sh start DIR [--fsync]   starts one in DIR (a new or empty
#       folder), prints its address, and leaves it running
#   tools/services/pg-throwaway.sh restart DIR [--immediate]   stops it (at once, as a
#       crash would, with --immediate) and starts it again
#   tools/services/pg-throwaway.sh down DIR [--immediate], up DIR   the same in two steps,
#       for a test of what a server does while its database is gone
#   tools/services/pg-throwaway.sh stop DIR              stops it and removes DIR
#
# Without --fsync it does not sync to the disk (fsync=off): a test's database survives
# a crash of PostgreSQL or of any process, not of the machine. With --fsync it syncs
# like a production server, for measurements.
set -euo pipefail

bin=""
for v in 15 16 17; do
  [[ -x /usr/lib/postgresql/$v/bin/initdb ]] && { bin=/usr/lib/postgresql/$v/bin; break; }
done
if [[ -z "$bin" ]]; then
  echo "pg-throwaway: PostgreSQL is not installed (Debian's postgresql-15; tools/setup/setup.sh installs it)" >&2
  exit 2
fi
# The port only names the socket file: nothing listens on TCP.
port=5432
as=()
if [[ $(id -u) -eq 0 ]]; then as=(runuser -u nobody --); fi

address() { echo "postgresql://velmora@/velmora?host=$1/socket&port=$port"; }

start() {
  local dir=$1 fsync=$2
  mkdir -p "$dir"
  if [[ -n "$(ls -A "$dir")" ]]; then echo "pg-throwaway: $dir is not empty" >&2; exit 2; fi
  mkdir "$dir/data" "$dir/socket"
  chmod 700 "$dir/data"
  if ((${#as[@]})); then chown nobody: "$dir" "$dir/data" "$dir/socket"; chmod 755 "$dir"; fi
  # Trust on the local socket only: the cluster lives in a private folder for one run.
  "${as[@]}" "$bin/initdb" -D "$dir/data" -U velmora --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir/socket'
port = $port
max_connections = 300
fsync = $fsync
full_page_writes = $fsync
synchronous_commit = on
log_min_messages = warning
CONF
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/postgres.log" -w -t 60 start >/dev/null ||
    { cat "$dir/postgres.log" >&2; exit 1; }
  "${as[@]}" "$bin/createdb" -h "$dir/socket" -p $port -U velmora velmora
}

stop() {
  local dir=$1
  if [[ -f "$dir/data/postmaster.pid" ]]; then
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "${1:-}" in
  start)
    [[ $# -ge 2 ]] || { echo "usage: $0 start DIR [--fsync]" >&2; exit 2; }
    start "$2" "$([[ "${3:-}" == --fsync ]] && echo on || echo off)"
    address "$2"
    ;;
  restart | down)
    [[ $# -ge 2 ]] || { echo "usage: $0 $1 DIR [--immediate]" >&2; exit 2; }
    mode=fast
    [[ "${3:-}" == --immediate ]] && mode=immediate
    "${as[@]}" "$bin/pg_ctl" -D "$2/data" -m $mode -w -t 60 stop >/dev/null
    [[ $1 == down ]] || "${as[@]}" "$bin/pg_ctl" -D "$2/data" -l "$2/postgres.log" -w -t 60 start >/dev/null
    ;;
  up)
    [[ $# -ge 2 ]] || { echo "usage: $0 up DIR" >&2; exit 2; }
    "${as[@]}" "$bin/pg_ctl" -D "$2/data" -l "$2/postgres.log" -w -t 60 start >/dev/null
    ;;
  stop)
    [[ $# -ge 2 ]] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    stop "$2"
    ;;
  *)
    fsync=off
    if [[ "${1:-}" == --fsync ]]; then fsync=on; shift; fi
    [[ "${1:-}" == -- ]] || { sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
    shift
    [[ $# -ge 1 ]] || { echo "pg-throwaway: no command to run" >&2; exit 2; }
    dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-pg.XXXXXX")
    trap 'stop "$dir"' EXIT
    rmdir "$dir" && mkdir "$dir"
    start "$dir" $fsync
    export VELMORA_TEST_POSTGRES PGHOST="$dir/socket" PGPORT=$port PGUSER=velmora PGDATABASE=velmora
    VELMORA_TEST_POSTGRES=$(address "$dir")
    status=0
    "$@" || status=$?
    exit $status
    ;;
esac
