#!/usr/bin/env bash
# Runs qvucli with the given arguments on a simulated host (default: sim/hosts/default), through
# the whole chain: a cimserver with the provider serves the host, and qvucli's HBA API calls reach
# the simulated vendor library through a private /etc/hba.conf.
#
#   run-sim.sh [qvucli args]              qvucli in build/bin, against the host's cimserver
#   run-sim.sh --set-cim-password USER    sets USER's password for the CIM server's loopback
#                                         port from standard input (one line)
#
# QVU_RUN_HOST picks another host under sim/hosts. QVU_CIM_HTTP_PORT=N makes the server answer
# on 127.0.0.1:N as well, for the users that --set-cim-password gave a password (there are no
# others). A private copy of a host: QVU_RUN_DIR (the server's socket, pid, log and password
# file; default build/run/HOST), QVU_RUN_SYSROOT (the host's root; default the generated one in
# build/sim/hosts/HOST/root) and QVU_RUN_WORKDIR (qvucli's working folder, holding its
# localization files; default build/bin). QVU_RUN_BUILD names another build tree than build.
# QVU_RUN_HOST_XML serves another description of the host than its own (a copy with a <script>
# of library answers, for tests; its images/ beside it).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QVU_RUN_BUILD:-$top/build}
bin=$build/bin
lib=$build/lib
source "$top/scripts/sim-host.sh"
run=${QVU_RUN_DIR:-$build/run/$host}
(umask 022; mkdir -p "$run")  # the server refuses a socket folder that others may write
# One server per run folder, however it is spelled (a trailing or doubled slash, relative, through
# a link): the folder and the socket are known by their resolved paths, and a server by its
# socket's.
run=$(cd -P -- "$run" && pwd)
passwd=$run/cimserver.passwd
http_port=${QVU_CIM_HTTP_PORT:-}

export QVU_SIM_HOST=${QVU_RUN_HOST_XML:-$top/sim/hosts/$host/host.xml}
export QVU_SYSROOT=${QVU_RUN_SYSROOT:-$build/sim/hosts/$host/root}
QVU_CIM_SOCKET=$(realpath -m -- "${QVU_CIM_SOCKET:-$run/cimserver.sock}")
export QVU_CIM_SOCKET
export QVU_SIM_BIN=$build/sim/bin
export QVU_HBA_VENDOR_LIB=${QVU_HBA_VENDOR_LIB:-$lib/libqvuhbavendor.so}
# The server and qvucli both see the simulated host's name (a private UTS namespace each).
QVU_SIM_HOSTNAME=$(xmllint --xpath 'string(/host/system/@hostname)' "$QVU_SIM_HOST" 2>/dev/null || true)
export QVU_SIM_HOSTNAME

if [[ ! -x "$bin/qvucli" ]]; then
  echo "run.sh: the build is done; qvucli is not part of it yet." >&2
  exit 0
fi

if [[ "${1:-}" == --set-cim-password ]]; then
  [[ $# -eq 2 ]] || { echo "usage: $0 --set-cim-password USER  (password on standard input)" >&2; exit 2; }
  # The server's own tool hashes it (salted) into an owner-only file; the next run restarts the
  # server, which reads the file at its start.
  exec "$bin/cimserver" --passwd-file "$passwd" --set-password "$2"
fi
if [[ -n "$http_port" && ! -s "$passwd" ]]; then
  echo "run.sh: QVU_CIM_HTTP_PORT needs a password first: $0 --set-cim-password USER" >&2
  exit 2
fi

# The cimserver of this host stays up between runs, and is replaced as soon as anything it loads
# changed since it started (the server, the provider, every shared library of the build, the
# class declarations, the host and its root, the password file) or its port did: a run never
# answers from an old build. Stop it with: kill "$(cat build/run/<host>/cimserver.pid)"
pidfile=$run/cimserver.pid
stampfile=$run/cimserver.stamp
provider=$lib/libVyxCmpiProvider.so
# Runs of the same host take turns at checking, stopping and starting its server, so that any
# number of them started at once share one server and the pid file names it. The lock is held
# until the server answers on its socket, never by the server itself (descriptor 9 is closed for
# it), nor by qvucli.
exec 9>"$run/cimserver.lock"
flock 9
# The stamp depends on what the server loads alone: the globs are sorted, and stat prints its
# times, in the C locale, so that a run in another locale (whose collation orders the libraries
# otherwise) finds the same stamp and keeps the server. The locale is the command
# substitution's own: qvucli below still runs in the caller's.
stamp="port=$http_port hostname=$QVU_SIM_HOSTNAME"$'\n'$(
  export LC_ALL=C
  loaded=("$bin/cimserver" "$QVU_SIM_HOST" "$QVU_SYSROOT/.hxsim-root" "$lib"/*.so "$lib"/*.so.*
          "${provider%.so}.cim" "${provider%.so}.cim"/*)
  [[ -z "$http_port" ]] || loaded+=("$passwd")
  stat -L -c '%n %s %.9Y %i' "${loaded[@]}" 2>/dev/null || true
)
pid=$(cat "$pidfile" 2>/dev/null || true)
ours() {  # whether pid $1 is still our server (a number can be reused) serving this socket
  local args=() i socket
  # The braces take the error of a redirection from a process that is gone: a redirection of
  # the command itself fails before its own 2>/dev/null applies.
  [[ -n "$1" ]] && { mapfile -d '' -t args <"/proc/$1/cmdline"; } 2>/dev/null || return 1
  [[ ${args[0]:-} == */cimserver ]] || return 1
  for ((i = 1; i + 1 < ${#args[@]}; i++)); do
    [[ ${args[i]} == --socket ]] || continue
    socket=${args[i + 1]}
    # A socket spelled otherwise (by a run of an older script) is the same one if it resolves so,
    # a relative one from the server's own working folder.
    [[ $socket == /* ]] || socket=/proc/$1/cwd/$socket
    [[ $socket == "$QVU_CIM_SOCKET" || $(realpath -m -- "$socket" 2>/dev/null) == "$QVU_CIM_SOCKET" ]]
    return
  done
  return 1
}
running=false
if ours "$pid" && [[ -S "$QVU_CIM_SOCKET" ]]; then
  running=true
fi
# An old server that is asked to stop gets its time; one that is still alive then is left alone
# and no second server is started beside it (they would share the socket and the port).
if ours "$pid" && { ! $running || [[ "$(cat "$stampfile" 2>/dev/null)" != "$stamp" ]]; }; then
  kill "$pid" 2>/dev/null || true
  # Gone means reaped too: a zombie left for init still answers kill -0 for a moment.
  for _ in $(seq 300); do
    ours "$pid" || [[ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" == Z ]] || break
    sleep 0.05
  done
  if ours "$pid"; then
    echo "run.sh: the old cimserver (pid $pid) did not stop within 15 s; no second one is started." \
      "Stop it with: kill -9 $pid" >&2
    exit 1
  fi
  running=false
fi
if ! $running; then
  rm -f "$QVU_CIM_SOCKET"
  server=("$bin/cimserver" --foreground --socket "$QVU_CIM_SOCKET" --provider "$provider")
  [[ -z "$http_port" ]] || server+=(--http-port "$http_port" --passwd-file "$passwd")
  # Its own UTS namespace, named as the simulated host: every answer of the provider carries
  # that name, as qvucli's do. setsid, unshare and sh each replace themselves, so the recorded
  # pid is the server's.
  uts=(unshare -u)
  [[ $(id -u) -eq 0 ]] || uts=(unshare -ru)
  setsid "${uts[@]}" sh -c '[ -z "$1" ] || hostname "$1"; shift; exec "$@"' run-sim "$QVU_SIM_HOSTNAME" \
    "${server[@]}" </dev/null >"$run/cimserver.log" 2>&1 9>&- &
  echo $! >"$pidfile"
  printf '%s\n' "$stamp" >"$stampfile"
  for _ in $(seq 100); do
    [[ -S "$QVU_CIM_SOCKET" ]] && break
    kill -0 "$(cat "$pidfile")" 2>/dev/null || { echo "run.sh: cimserver failed, see $run/cimserver.log" >&2; exit 1; }
    sleep 0.1
  done
fi
exec 9>&-

# qvucli reads its localization files (and -import its cnadiscovery.xml) from, and writes its
# logs into, its working folder.
cd "${QVU_RUN_WORKDIR:-$bin}"
exec "$top/platform/hbaapi/with-hba-conf.sh" "$bin/qvucli" "$@"
