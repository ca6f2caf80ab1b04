#!/usr/bin/env bash
# scripts/run-sim.sh keeps its cimserver between runs and replaces it when anything the server
# loads changed: a run never answers from an old build. Usage: run_sim_restart_test.sh SOURCE BUILD
set -euo pipefail
src=$1 build=$2
source "$src/tests/e2e/scripts/private_host.sh"
private_host "$build" default

run() { "$src/scripts/run-sim.sh" -about >/dev/null || fail "run-sim.sh -about failed: $(cat "$QVU_RUN_DIR/cimserver.log")"; }

# Changes the file's times as a rebuild would; runs twice (the pids in $replaced and $kept); then
# gives the file its own times back (ninja compares them).
touched_runs() {
  local file=$1 saved=$work/saved-times status=0
  touch -r "$file" "$saved"
  touch "$file"
  { run && replaced=$(server_pid) && run && kept=$(server_pid); } || status=$?
  touch -r "$saved" "$file"
  return $status
}

run
first=$(server_pid)
run
[[ $(server_pid) == "$first" ]] || fail "the server was replaced although nothing changed"

# What the server loads, and whether a change of it replaces the server.
changes=(
  "$build/bin/cimserver"
  "$build/lib/libVyxCmpiProvider.so"
  "$build/lib/libhxapi.so"
  "$build/lib/libVyxCmpiProvider.cim/QARN_EthernetPort.xml"
  "$QVU_RUN_SYSROOT/.hxsim-root"
)
for file in "${changes[@]}"; do
  [[ -f "$file" ]] || fail "missing: $file"
  run  # a server of the files as they are (the last one's times were given back)
  before=$(server_pid)
  touched_runs "$file"
  [[ "$replaced" != "$before" ]] || fail "not replaced after a change of $file"
  ! kill -0 "$before" 2>/dev/null || fail "the old server still runs after a change of $file"
  [[ "$kept" == "$replaced" ]] || fail "replaced again without a change after $file"
done
echo "ok"
