#!/usr/bin/env bash
# Runs the workstation load simulator briefly on both back ends; it exits
# non-zero when an invariant fails.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$sim" --embedded "$dir/sim.db" --workstations 8 --visits 150
[[ -n ${ZORVEL_TEST_PG:-} ]] || { echo "ZORVEL_TEST_PG is not set" >&2; exit 1; }
db="zt_loadsim_$$"
psql "$ZORVEL_TEST_PG" -qc "CREATE DATABASE $db"
trap 'psql "$ZORVEL_TEST_PG" -qc "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1; rm -rf "$dir"' EXIT
"$sim" --server "${ZORVEL_TEST_PG/dbname=postgres/dbname=$db}" --workstations 8 --visits 150
