#!/usr/bin/env bash
# Runs the run.sh benchmark on a small project of its own (the real run.sh and scripts, a stand-in
# qvucli) and checks the form of its last line. Usage: bench_smoke.sh BENCH SOURCE
set -euo pipefail
bench=$1 src=$2
top=$(mktemp -d "${TMPDIR:-/tmp}/qvu-bench-run-sh.XXXXXX")
trap 'rm -rf "$top"' EXIT
source "$src/tests/e2e/scripts/scratch_project.sh"
scratch_project "$src" "$top"
last=$(QVU_CCACHE= "$bench" --quick "$top" | tail -n 1)
[[ "$last" =~ ^run\.sh\ latency\ ratio\ vs\ run-sim\.sh:\ [0-9]+\.[0-9]$ ]] || {
  echo "unexpected last line: $last"
  exit 1
}
