#!/usr/bin/env bash
# scripts/run-sim.sh started many times at once on a fresh host: every run answers, exactly one
# server is left and the pid file names it, with and without an HTTP port. An old server that does
# not stop when asked is never joined by a second one, and an unknown host is refused before
# anything starts. One run folder spelled four ways (as given, with a trailing slash, relative to
# the working folder, with a doubled slash) is one folder with one server.
# Usage: run_sim_concurrent_test.sh SOURCE BUILD
set -euo pipefail
src=$1 build=$2
source "$src/tests/e2e/scripts/private_host.sh"
private_host "$build" default
sock=$QVU_RUN_DIR/cimserver.sock

# The pids of the servers of this private host, however their socket's path was spelled (a
# relative one from the server's working folder).
servers() {
  local f args i socket
  for f in /proc/[0-9]*/cmdline; do
    { mapfile -d '' -t args <"$f"; } 2>/dev/null || continue
    [[ ${args[0]:-} == */cimserver ]] || continue
    for ((i = 1; i + 1 < ${#args[@]}; i++)); do
      [[ ${args[i]} == --socket ]] || continue
      socket=${args[i + 1]}
      [[ $socket == /* ]] || socket=${f%/cmdline}/cwd/$socket
      [[ $(realpath -m -- "$socket" 2>/dev/null) == "$sock" ]] && { f=${f#/proc/}; echo "${f%/cmdline}"; }
      break
    done
  done
  return 0
}

# Whether the server's start failed because its port was held by another program.
port_taken() {
  [[ -n ${QVU_CIM_HTTP_PORT:-} ]] &&
    grep -qF "cannot listen on 127.0.0.1:$QVU_CIM_HTTP_PORT: Address already in use" "$QVU_RUN_DIR/cimserver.log" 2>/dev/null
}

# 20 runs at once on a host whose server is not running; status 2 when they failed because the
# server's port was held by another program (the caller takes another one).
concurrent_runs() {
  local what=$1 i failed=() pids=()
  for i in $(seq 20); do
    "$src/scripts/run-sim.sh" -showadapter >"$work/out.$i" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do wait "${pids[$i]}" || failed+=($((i + 1))); done
  if ((${#failed[@]} > 0)) && port_taken; then return 2; fi
  for i in "${failed[@]}"; do echo "run $i: $(cat "$work/out.$i")" >&2; done
  ((${#failed[@]} == 0)) || fail "$what: a run failed"
  for i in $(seq 20); do
    grep -q "02:A7:C3:5A:31:11" "$work/out.$i" || fail "$what: run $i did not answer: $(cat "$work/out.$i")"
  done
  local left
  left=$(servers)
  [[ $(wc -w <<<"$left") == 1 ]] || fail "$what: servers left: $left"
  [[ $(server_pid) == "$left" ]] || fail "$what: the pid file names $(server_pid), the server is $left"
}

status=0
QVU_RUN_HOST=nosuch QVU_RUN_DIR=$work/nosuch "$src/scripts/run-sim.sh" -about >/dev/null 2>"$work/err" || status=$?
((status == 2)) || fail "an unknown host: exit status $status"
grep -qF 'no simulated host named "nosuch"' "$work/err" || fail "an unknown host is not named: $(cat "$work/err")"
[[ ! -e $work/nosuch ]] || fail "an unknown host got a run folder"

concurrent_runs "Unix socket only"

stop_private_server
echo 'a-password-for-this-test' | "$src/scripts/run-sim.sh" --set-cim-password tester
# A port another program took before the server bound it is no fault of the runs: another port
# is tried, a few times at most.
for attempt in 1 2 3 4 5; do
  QVU_CIM_HTTP_PORT=$(free_port)
  export QVU_CIM_HTTP_PORT
  status=0
  concurrent_runs "an HTTP port" || status=$?
  ((status == 2)) || break
  echo "port $QVU_CIM_HTTP_PORT was taken by another program before the server bound it; another one" >&2
done
((status == 0)) || fail "an HTTP port: every port tried was taken before the server bound it"

# The rest needs no port: a replaced server would have to bind the old one again, which the
# machine may have given to another program's connection meanwhile.
unset QVU_CIM_HTTP_PORT
"$src/scripts/run-sim.sh" -about >/dev/null || fail "the server without a port did not start: $(cat "$QVU_RUN_DIR/cimserver.log")"

# A server that does not stop when asked (stopped by SIGSTOP) while what it loads changed: the run
# waits for it, then refuses, and no second server starts; once it can stop, the next run replaces it.
old=$(server_pid)
kill -STOP "$old"
touch -r "$QVU_RUN_SYSROOT/.hxsim-root" "$work/saved-times"
touch "$QVU_RUN_SYSROOT/.hxsim-root"
status=0
"$src/scripts/run-sim.sh" -about >/dev/null 2>"$work/err" || status=$?
left=$(servers)
kill -CONT "$old"
((status != 0)) || fail "a run went on beside a server that did not stop"
grep -qF "did not stop" "$work/err" || fail "the refusal does not say why: $(cat "$work/err")"
[[ $left == "$old" ]] || fail "a second server started beside one that did not stop: $left"
"$src/scripts/run-sim.sh" -about >/dev/null 2>"$work/err" ||
  fail "the run after the old server stopped failed: $(cat "$work/err") $(cat "$QVU_RUN_DIR/cimserver.log")"
[[ $(servers) == "$(server_pid)" && $(server_pid) != "$old" ]] || fail "not replaced once it stopped: $(servers)"
touch -r "$work/saved-times" "$QVU_RUN_SYSROOT/.hxsim-root"

# Every server a spelling may have started beside another goes at the end.
trap 'for p in $(servers); do kill "$p" 2>/dev/null; done; stop_private_server; rm -rf "$work"' EXIT
# The first spelling's run finds what the server loads changed back (the root's time) and
# replaces it; the others keep that one.
first=""
for spelling in "$QVU_RUN_DIR" "$QVU_RUN_DIR/" "${QVU_RUN_DIR#"$work"/}" "$work//${QVU_RUN_DIR#"$work"/}"; do
  (cd "$work" && QVU_RUN_DIR=$spelling "$src/scripts/run-sim.sh" -about >/dev/null 2>"$work/err") ||
    fail "the run folder spelled $spelling: $(cat "$work/err")"
  left=$(servers)
  first=${first:-$left}
  [[ $left == "$first" && $(server_pid) == "$first" ]] ||
    fail "the run folder spelled $spelling: servers $(echo $left), not the one ($first); the pid file names $(server_pid)"
done
echo ok
