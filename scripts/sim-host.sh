# Sourced by run.sh and scripts/run-sim.sh: the simulated host of a run, QVU_RUN_HOST (default
# "default"), must be a folder of sim/hosts with its host.xml; any other name is refused by name
# before anything is built or started (the name is never a path). Sets $host.
host=${QVU_RUN_HOST:-default}
if [[ ! "$host" =~ ^[A-Za-z0-9][A-Za-z0-9._-]*$ || ! -f "$top/sim/hosts/$host/host.xml" ]]; then
  echo "run.sh: no simulated host named \"$host\" (QVU_RUN_HOST); the hosts are:" \
    $(cd "$top/sim/hosts" && for h in */host.xml; do printf '%s ' "${h%/host.xml}"; done) >&2
  exit 2
fi
