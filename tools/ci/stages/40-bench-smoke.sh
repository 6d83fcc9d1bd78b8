#!/usr/bin/env bash
# Runs every benchmark program of the release build once, as briefly as each allows
# (VELMORA_BENCH_SMOKE: one iteration of benchmarks that set their own count or time),
# so that no benchmark can rot unseen: a program that fails to start, crashes, or
# reports an error (a benchmark whose premise no longer holds skips with one) fails the
# stage. Its figures mean nothing and are not kept.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
bench=build/release/bench
if [[ ! -d "$bench" ]]; then
  echo "bench smoke: no $bench (the release build makes it)" >&2
  exit 1
fi
export VELMORA_BENCH_SMOKE=1
# The load benchmark's server: a few players for a second prove the same as 200 for 30 s.
export VELMORA_LOAD_SECONDS=1 VELMORA_LOAD_PLAYERS=8
# Window benchmarks start an Xvfb of their own on a free display when DISPLAY is unset.
unset DISPLAY
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
count=0
while IFS= read -r program; do
  count=$((count + 1))
  name=$(basename "$program")
  start=$(date +%s.%N)
  status=0
  timeout 600 "$program" --benchmark_min_time=0.01 --benchmark_color=false >"$log" 2>&1 || status=$?
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [[ $status -ne 0 ]] || grep -q 'ERROR OCCURRED' "$log"; then
    echo "bench smoke: $name FAILED (exit $status, ${took} s):"
    sed 's/^/  /' "$log"
    failed=$((failed + 1))
  else
    echo "bench smoke: $name ran its $(grep -c '^BM_' "$log") benchmarks in ${took} s"
  fi
done < <(find "$bench" -type f -name 'bench_*' -perm -u+x | sort)
if [[ $count -eq 0 ]]; then
  echo "bench smoke: no benchmark programs in $bench" >&2
  exit 1
fi
echo "bench smoke: $((count - failed)) of $count programs ran"
[[ $failed -eq 0 ]]
