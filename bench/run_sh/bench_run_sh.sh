#!/usr/bin/env bash
# What ./run.sh adds to a qvucli run when there is nothing to install or build (the package and
# locale checks, the build's check): `./run.sh -about` against `scripts/run-sim.sh -about` alone,
# the two timed in turn, the median of each. The last line is the ratio (goal: 2 or below).
# Usage: bench_run_sh [--quick] [--runs N] [TOP]   (TOP: the project's top folder, default this
# tree's source; --quick runs twice and only checks the output)
set -euo pipefail
runs=20 top=@CMAKE_SOURCE_DIR@
while (($#)); do
  case $1 in
    --quick) runs=2 ;;
    --runs) runs=$(( $2 > 20 ? $2 : 20 )); shift ;;
    -h|--help)
      echo "usage: bench_run_sh [--quick] [--runs N] [TOP]"
      sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
      exit 0 ;;
    *) top=$1 ;;
  esac
  shift
done

now_us() { local t; t=$(date +%s%N); echo $((t / 1000)); }
# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() {
  local start
  start=$(now_us)
  "$@" >/dev/null 2>"$errors" || { echo "bench_run_sh: $* failed: $(cat "$errors")" >&2; exit 1; }
  echo $(( $(now_us) - start ))
}

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# The first call may install, build or start the server: not measured.
timed "$top/run.sh" -about >/dev/null
whole=() alone=()
for ((i = 0; i < runs; i++)); do
  whole+=("$(timed "$top/run.sh" -about)")
  alone+=("$(timed "$top/scripts/run-sim.sh" -about)")
done
w=$(printf '%s\n' "${whole[@]}" | median)
a=$(printf '%s\n' "${alone[@]}" | median)
awk -v w="$w" -v a="$a" -v n="$runs" 'BEGIN {
  printf "./run.sh -about: %.1f ms (median of %d)\n", w / 1000, n
  printf "scripts/run-sim.sh -about: %.1f ms\n", a / 1000
  printf "run.sh latency ratio vs run-sim.sh: %.1f\n", w / a
}'
