#!/usr/bin/env bash
# scripts/run-sim.sh keeps its cimserver between runs and replaces it when anything the server
# loads changed: a run never answers from an old build. The files it changes are copies in a build
# tree of the test's own: the tree it runs from stays as it is (a ./run.sh started meanwhile would
# otherwise rebuild and restart). A run says nothing on standard error, a pid file naming a
# server that is gone included. Usage: run_sim_restart_test.sh SOURCE BUILD
set -euo pipefail
src=$1 build=$2
source "$src/tests/e2e/scripts/private_host.sh"
private_host "$build" default

# What the server loads, and whether a change of it replaces the server.
changed=(bin/cimserver lib/libVyxCmpiProvider.so lib/libhxapi.so lib/libVyxCmpiProvider.cim/QARN_EthernetPort.xml)
private_build "$build" "${changed[@]}"
times() { stat -L -c '%n %s %.9Y %.9Z %i' "${changed[@]/#/$build/}"; }
build_before=$(times)

run() {
  "$src/scripts/run-sim.sh" -about >/dev/null 2>"$work/err" ||
    fail "run-sim.sh -about failed: $(cat "$work/err" "$QVU_RUN_DIR/cimserver.log")"
  [[ ! -s "$work/err" ]] || fail "run-sim.sh wrote on standard error: $(cat "$work/err")"
}

# A pid file left by a server that is gone (no process ever has the number pid_max).
mkdir -p "$QVU_RUN_DIR"
cat /proc/sys/kernel/pid_max >"$QVU_RUN_DIR/cimserver.pid"
run
first=$(server_pid)
run
[[ $(server_pid) == "$first" ]] || fail "the server was replaced although nothing changed"

# Nor does a run in another locale replace it: the stamp holds what the server loads, in an order
# that no locale's collation changes (C sorts the capitals of libHXAPI.so and libVyx... before
# the small letters, other locales among them). Locales of the test's own, as the README makes
# its jp one.
locales=$work/locales
mkdir -p "$locales"
localedef -i en_US -f UTF-8 "$locales/en_US.UTF-8" 2>/dev/null ||
  [[ -e "$locales/en_US.UTF-8" ]] || fail "localedef made no en_US.UTF-8"
localedef -i zh_CN -f UTF-8 "$locales/cn" 2>/dev/null || [[ -e "$locales/cn" ]] || fail "localedef made no cn"
for locale in cn C C en_US.UTF-8 cn C.UTF-8 C; do
  LOCPATH=$locales LC_ALL=$locale run
  [[ $(server_pid) == "$first" ]] || fail "the server was replaced by a run in the locale $locale"
done

for file in "${changed[@]/#/$QVU_RUN_BUILD/}" "$QVU_RUN_SYSROOT/.hxsim-root"; do
  [[ -f "$file" && ! -L "$file" ]] || fail "not a file of the test's own: $file"
  before=$(server_pid)
  touch "$file"  # as a rebuild would
  run
  replaced=$(server_pid)
  run
  [[ "$replaced" != "$before" ]] || fail "not replaced after a change of $file"
  ! kill -0 "$before" 2>/dev/null || fail "the old server still runs after a change of $file"
  [[ $(server_pid) == "$replaced" ]] || fail "replaced again without a change after $file"
done
[[ $(times) == "$build_before" ]] || fail "the build tree changed: $build_before -> $(times)"
echo ok
