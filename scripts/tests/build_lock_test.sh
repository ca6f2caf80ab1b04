#!/usr/bin/env bash
# A second build of a tree waits for the first and says so: two builds at once of a small project
# whose one step stays open until the test lets it end. Without the wait, the second build runs
# the same step beside the first (the step's log shows two starts before an end).
# Usage: build_lock_test.sh SOURCE
set -euo pipefail
src=$1
top=$(mktemp -d "${TMPDIR:-/tmp}/qvu-build-lock.XXXXXX")
first= second=
cleanup() {
  : >"$top/release"
  for pid in $first $second; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$top"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$top/scripts"
cp "$src/scripts/build.sh" "$top/scripts/"
cat >"$top/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(lock NONE)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/step.out
  COMMAND sh -c "echo start >>'${CMAKE_SOURCE_DIR}/step.log'; while [ ! -e '${CMAKE_SOURCE_DIR}/release' ]; do sleep 0.05; done; echo end >>'${CMAKE_SOURCE_DIR}/step.log'; touch '${CMAKE_BINARY_DIR}/step.out'"
  VERBATIM)
add_custom_target(step ALL DEPENDS ${CMAKE_BINARY_DIR}/step.out)
CMAKE

# Polls until the command succeeds; a guard of a minute against a hang, not a measure of speed.
until_true() {
  for _ in $(seq 1200); do "$@" && return 0; sleep 0.05; done
  return 1
}
starts() { grep -c '^start$' "$top/step.log" 2>/dev/null || true; }
started_once() { [[ $(starts) == 1 ]]; }

QVU_CCACHE= "$top/scripts/build.sh" build >"$top/first.out" 2>&1 &
first=$!
until_true started_once || fail "the first build never reached its step: $(cat "$top/first.out")"

QVU_CCACHE= "$top/scripts/build.sh" build >"$top/second.out" 2>"$top/second.err" &
second=$!
# The second build either says it waits, or (the fault) runs the step a second time.
waits() { grep -q "another build of build is running; waiting" "$top/second.err"; }
settled() { waits || [[ $(starts) -gt 1 ]] || ! kill -0 "$second" 2>/dev/null; }
until_true settled ||
  fail "the second build neither waited nor went on"
waits || fail "the second build did not say it waits: $(cat "$top/second.err")"

: >"$top/release"
status=0
wait "$first" || status=$?
((status == 0)) || fail "the first build failed ($status): $(cat "$top/first.out")"
status=0
wait "$second" || status=$?
first= second=
((status == 0)) || fail "the second build failed ($status): $(cat "$top/second.err")"
[[ $(cat "$top/step.log") == $'start\nend' ]] || fail "the step ran beside itself: $(cat "$top/step.log")"
echo ok
