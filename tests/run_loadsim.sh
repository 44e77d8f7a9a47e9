#!/usr/bin/env bash
# Runs the workstation load simulator briefly on both back ends; it exits
# non-zero when a rule of its final check is broken or a database error
# happened. The server's password goes by libpq's PGPASSWORD.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$sim" --embedded "$dir/sim.db" --workstations 8 --visits 200
[[ -n ${ZORVEL_TEST_PG:-} ]] || { echo "ZORVEL_TEST_PG is not set" >&2; exit 1; }
conninfo=$ZORVEL_TEST_PG
if [[ $conninfo == *" password="* ]]; then
  export PGPASSWORD=${conninfo##*password=}
  conninfo=${conninfo% password=*}
fi
db="zt_loadsim_$$"
psql "$conninfo" -qc "CREATE DATABASE $db"
trap 'psql "$conninfo" -qc "DROP DATABASE IF EXISTS $db WITH (FORCE)" >/dev/null 2>&1; rm -rf "$dir"' EXIT
"$sim" --server "${conninfo/dbname=postgres/dbname=$db}" --workstations 8 --visits 200
