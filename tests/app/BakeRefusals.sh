#!/usr/bin/env bash
# velmora bake with bad values: each refusal is the baking program's own first line,
# with exit status 2. Usage: BakeRefusals.sh VELMORA
set -u
game=$1
fail=0
while IFS='|' read -r args says; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  err=$("$game" bake $args 2>&1 >/dev/null)
  status=$?
  first=${err%%$'\n'*}
  if [[ $status -ne 2 || "$first" != "velmora bake: $says" ]]; then
    echo "velmora bake $args: status $status, said: $err"
    fail=1
  fi
done <<'CASES'
--jobs 0|--jobs: takes a whole number from 1 to 1024, not "0"
--jobs 2x|--jobs: takes a whole number from 1 to 1024, not "2x"
--cache-dir|--cache-dir: needs a value (DIR)
--no-such|unknown option "--no-such"
CASES
exit $fail
