# Sourced by the script tests: a private copy of a simulated host's generated root and its own
# run folder, so that scripts/run-sim.sh serves it with its own cimserver; removed at exit.
# Usage: private_host BUILD_DIR HOST   (sets and exports QVU_RUN_* and $work)
private_host() {
  local build=$1 host=$2 original
  original=$build/sim/hosts/$host/root
  work=$(mktemp -d "${TMPDIR:-/tmp}/qvu-run-sim.XXXXXX")
  trap 'stop_private_server; rm -rf "$work"' EXIT
  mkdir -p "$work/root" "$work/cwd"
  # Device nodes do not copy: /dev stays the original's, which nothing writes.
  local entry
  for entry in "$original"/* "$original"/.[!.]*; do
    [[ -e "$entry" ]] || continue
    if [[ $(basename "$entry") == dev ]]; then ln -s "$entry" "$work/root/dev"; else cp -a "$entry" "$work/root/"; fi
  done
  cp "$build"/bin/localization_*.xml "$work/cwd/"
  export QVU_RUN_BUILD=$build QVU_RUN_HOST=$host QVU_RUN_DIR=$work/run QVU_RUN_SYSROOT=$work/root
  export QVU_RUN_WORKDIR=$work/cwd
  unset QVU_CIM_SOCKET QVU_CIM_HTTP_PORT
}

server_pid() { cat "$QVU_RUN_DIR/cimserver.pid" 2>/dev/null; }

stop_private_server() {
  local pid
  pid=$(server_pid) || return 0
  [[ -n "$pid" ]] || return 0
  # Only our server: a pid can be reused.
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--socket $QVU_RUN_DIR/cimserver.sock " || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
}

fail() { echo "FAIL: $*" >&2; exit 1; }
