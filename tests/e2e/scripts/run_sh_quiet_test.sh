#!/usr/bin/env bash
# ./run.sh's standard output is qvucli's alone; its build says nothing when there is nothing to
# do, shows its progress when there is, and its errors when it fails. The real run.sh,
# scripts/setup.sh and scripts/build.sh run on a small project of their own (with a globbed
# source list, as the tree has), qvucli's place taken by a stand-in that prints its words.
# Usage: run_sh_quiet_test.sh SOURCE
set -euo pipefail
src=$1
top=$(mktemp -d "${TMPDIR:-/tmp}/qvu-run-sh.XXXXXX")
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$top/scripts"
cp "$src/run.sh" "$top/"
cp "$src/scripts/setup.sh" "$src/scripts/build.sh" "$top/scripts/"
: >"$top/scripts/packages.txt"
printf '#!/bin/sh\necho "qvucli $*"\n' >"$top/scripts/run-sim.sh"
chmod +x "$top/scripts/run-sim.sh"
cat >"$top/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(quiet C)
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*.c)
add_executable(tool ${sources})
CMAKE
echo 'int main(void) { return 0; }' >"$top/main.c"

# case: source change | expected status | what standard error must hold (a regex; "" = nothing)
cases=(
  "first build|0|Linking C executable"
  "nothing to do|0|"
  "nothing to do again|0|"
  "a source changed|0|Building C object"
  "a source that does not compile|nonzero|error"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name want err <<<"$row"
  case "$name" in
    "a source changed") echo 'int main(void) { return 1 - 1; }' >"$top/main.c" ;;
    "a source that does not compile") echo 'int main(void) { return undeclared_name; }' >"$top/main.c" ;;
  esac
  status=0
  QVU_CCACHE= "$top/run.sh" -about >"$top/out" 2>"$top/err" || status=$?
  if [[ $want == 0 ]]; then
    ((status == 0)) || fail "$name: exit status $status: $(cat "$top/err")"
    [[ $(cat "$top/out") == "qvucli -about" ]] || fail "$name: standard output is not qvucli's alone: $(cat "$top/out")"
  else
    ((status != 0)) || fail "$name: a failed build let run.sh go on"
    [[ ! -s "$top/out" ]] || fail "$name: something on standard output: $(cat "$top/out")"
  fi
  if [[ -z $err ]]; then
    [[ ! -s "$top/err" ]] || fail "$name: the build printed: $(cat "$top/err")"
  else
    grep -qE "$err" "$top/err" || fail "$name: standard error lacks /$err/: $(cat "$top/err")"
  fi
done
echo ok
