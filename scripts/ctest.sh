#!/usr/bin/env bash
# Runs the test suite of one tree: ctest.sh DIR [ctest options...]. In CI (QVU_CI=1 or CI=true,
# as root with every package installed) a test that skipped itself is a failure: it would hide a
# missing package or right.
set -euo pipefail
dir=$1; shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "$@" | tee "$log" || status=$?
if [[ "${QVU_CI:-}" == 1 || "${CI:-}" == true ]]; then
  skipped=$(grep -E '\(Skipped\)$' "$log" || true)
  if [[ -n "$skipped" ]]; then
    echo "ctest: tests skipped themselves in CI:" >&2
    echo "$skipped" >&2
    status=1
  fi
fi
exit "$status"
