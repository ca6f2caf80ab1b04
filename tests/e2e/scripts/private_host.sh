# Sourced by the script tests: a simulated host's root generated into a private folder and its own
# run folder, so that scripts/run-sim.sh serves it with its own cimserver; removed at exit.
# Usage: private_host BUILD_DIR HOST   (sets and exports QVU_RUN_* and $work)
private_host_src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
private_host() {
  local build=$1 host=$2
  work=$(mktemp -d "${TMPDIR:-/tmp}/qvu-run-sim.XXXXXX")
  # Its resolved path, as run-sim.sh names the run folder in the server's arguments.
  work=$(cd -P -- "$work" && pwd)
  trap 'stop_private_server; rm -rf "$work"' EXIT
  mkdir -p "$work/cwd"
  "$build/bin/hxsim" gen-root "$private_host_src/sim/hosts/$host/host.xml" "$work/root"
  cp "$build"/bin/localization_*.xml "$work/cwd/"
  export QVU_RUN_BUILD=$build QVU_RUN_HOST=$host QVU_RUN_DIR=$work/run QVU_RUN_SYSROOT=$work/root
  export QVU_RUN_WORKDIR=$work/cwd
  unset QVU_CIM_SOCKET QVU_CIM_HTTP_PORT
}

# A loopback port for a private server's HTTP face that nothing holds now. Taken below the range
# the kernel hands out as the local ends of outgoing connections: a port from that range (what a
# bind to port 0 gives) may become, before the server binds it, the end of any other program's
# connection, and the server then cannot listen on it. Only a server binding the same port by
# name can take one from below.
free_port() {
  python3 - <<'PY'
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
for _ in range(200):
    port = random.randrange(10000, low)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
else:
    raise SystemExit("no free loopback port below %d" % low)
PY
}

# A build tree of its own for a test that changes files of it: links to BUILD's programs,
# libraries and stand-ins, with copies of the FILEs named (paths below BUILD), so that nothing of
# BUILD changes. Exports QVU_RUN_BUILD. Usage: private_build BUILD FILE...
private_build() {
  local build=$1 copy=$work/build rel part at entry linked
  shift
  mkdir -p "$copy/bin" "$copy/lib"
  ln -s "$build/sim" "$copy/sim"
  for entry in "$build"/bin/* "$build"/lib/*; do ln -s "$entry" "$copy/${entry#"$build"/}"; done
  for rel in "$@"; do
    # A linked folder on the way becomes a folder of links, the file itself a copy.
    at=$copy
    IFS=/ read -ra part <<<"$rel"
    for entry in "${part[@]}"; do
      at=$at/$entry
      [[ -L $at && -d $at ]] || continue
      rm "$at" && mkdir "$at"
      for linked in "$build/${at#"$copy"/}"/*; do ln -s "$linked" "$at/"; done
    done
    rm -f "$at" && cp -p "$build/$rel" "$at"
  done
  export QVU_RUN_BUILD=$copy
}

server_pid() { cat "$QVU_RUN_DIR/cimserver.pid" 2>/dev/null; }

stop_private_server() {
  local pid
  pid=$(server_pid) || return 0
  [[ -n "$pid" ]] || return 0
  # Only our server: a pid can be reused.
  { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qF -- "--socket $QVU_RUN_DIR/cimserver.sock " || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
}

# The server's log goes with the run folder at exit: a failure shows its end.
fail() {
  echo "FAIL: $*" >&2
  if [[ -s ${QVU_RUN_DIR:-}/cimserver.log ]]; then
    echo "--- the end of cimserver.log:" >&2
    tail -n 20 "$QVU_RUN_DIR/cimserver.log" >&2
  fi
  exit 1
}
