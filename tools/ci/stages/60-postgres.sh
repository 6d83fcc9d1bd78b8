#!/usr/bin/env bash
# The games service on PostgreSQL: the store-contract and migration tests and the
# tests of several server processes on one database, against a throwaway PostgreSQL
# (tools/services/pg-throwaway.sh; postgresql-15 comes from the set-up script's lists);
# then the fault check: a server killed and PostgreSQL crashed under load, and every
# acknowledged write read back.
# Uses the release build. The same tests run in both passes against SQLite, where they
# skip their PostgreSQL cases.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
tests=build/release/tests/services/test_services
[[ -x $tests ]] || { echo "60-postgres: $tests is not built" >&2; exit 1; }
echo "60-postgres: store contract, migrations and two servers on one throwaway PostgreSQL"
tools/services/pg-throwaway.sh -- "$tests" --gtest_filter='*Postgres*' --gtest_brief=1
echo "60-postgres: no acknowledged write lost across a server killed and PostgreSQL crashed under load"
tools/services/fault-check.sh 16
