#!/usr/bin/env bash
# Runs qvucli with the given arguments on a simulated host (default: sim/hosts/default), through
# the whole chain: a cimserver with the provider serves the host, and qvucli's HBA API calls reach
# the simulated vendor library through a private /etc/hba.conf.
# QVU_RUN_HOST picks another host under sim/hosts; QVU_CIM_SOCKET another socket.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$top/build/bin
host=${QVU_RUN_HOST:-default}
run=$top/build/run/$host

export QVU_SIM_HOST=$top/sim/hosts/$host/host.xml
export QVU_SYSROOT=$top/build/sim/hosts/$host/root
export QVU_CIM_SOCKET=${QVU_CIM_SOCKET:-$run/cimserver.sock}
export QVU_SIM_BIN=$top/build/sim/bin:$top/sim/bin
mkdir -p "$run"

if [[ ! -x "$bin/qvucli" ]]; then
  echo "run.sh: the build is done; qvucli is not part of it yet." >&2
  exit 0
fi

# The cimserver of this host stays up between runs, and is replaced as soon as the server, the
# provider or the simulated host changed since it started: a run never answers from an old build.
# Stop it with: kill "$(cat build/run/<host>/cimserver.pid)"
pidfile=$run/cimserver.pid
stampfile=$run/cimserver.stamp
provider=$top/build/lib/libVyxCmpiProvider.so
stamp=$(stat -L -c '%n %s %.9Y %i' "$bin/cimserver" "$provider" "$QVU_SIM_HOST" "$QVU_SYSROOT/.hxsim-root" 2>/dev/null || true)
pid=$(cat "$pidfile" 2>/dev/null || true)
running=false
# The pid must still be our server (a number can be reused) and serve this socket.
if [[ -n "$pid" && -S "$QVU_CIM_SOCKET" ]] &&
   tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--socket $QVU_CIM_SOCKET "; then
  running=true
fi
if $running && [[ "$(cat "$stampfile" 2>/dev/null)" != "$stamp" ]]; then
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  running=false
fi
if ! $running; then
  rm -f "$QVU_CIM_SOCKET"
  setsid "$bin/cimserver" --foreground --socket "$QVU_CIM_SOCKET" \
    --provider "$provider" </dev/null >"$run/cimserver.log" 2>&1 &
  echo $! >"$pidfile"
  printf '%s\n' "$stamp" >"$stampfile"
  for _ in $(seq 100); do
    [[ -S "$QVU_CIM_SOCKET" ]] && break
    kill -0 "$(cat "$pidfile")" 2>/dev/null || { echo "run.sh: cimserver failed, see $run/cimserver.log" >&2; exit 1; }
    sleep 0.1
  done
fi

# qvucli sees the simulated host's name, reads its localization files from, and writes its logs
# into, the current directory.
QVU_SIM_HOSTNAME=$(xmllint --xpath 'string(/host/system/@hostname)' "$QVU_SIM_HOST" 2>/dev/null || true)
export QVU_SIM_HOSTNAME
cd "$bin"
exec "$top/platform/hbaapi/with-hba-conf.sh" "$bin/qvucli" "$@"
