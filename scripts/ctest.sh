#!/usr/bin/env bash
# Runs the test suite of one tree: ctest.sh DIR [ctest options...]. In CI (QVU_CI=1 or CI=true,
# as root with every package installed) a test that skipped itself is a failure: it would hide a
# missing package or right.
# A tree without timings of its own (a clean clone) starts from those of .ci/test-costs.txt, so
# that ctest starts the longest tests first instead of leaving one at the end on a single core.
# Tests run two per core: many spend much of their time waiting (on a server's start, a
# fixed pause of the product, a child program), and one per core left a third of two cores idle.
# QVU_JOBS, when set, counts as the cores (several suites run side by side).
# The suite gives the same result whatever QVU_* variables the calling shell holds: the product's
# seams and the scripts' switches it exported (a by-hand simulated run sets them, README "Seams")
# are cleared, and each test sets what it needs. Only the build's and CI's knobs stay: QVU_JOBS,
# QVU_CCACHE*, QVU_CI, QVU_FUZZ_*, QVU_INCLUDE_CHECK_RECORD, QVU_BUILD_TARGETS, QVU_SETUP_CHECKED
# and QVU_STAGE_LOG (docs/building.md).
set -euo pipefail
for variable in $(compgen -e); do
  case $variable in
    QVU_JOBS | QVU_CCACHE* | QVU_CI | QVU_FUZZ_* | QVU_INCLUDE_CHECK_RECORD | QVU_BUILD_TARGETS | \
      QVU_SETUP_CHECKED | QVU_STAGE_LOG) ;;
    QVU_*) unset "$variable" ;;
  esac
done
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1; shift
costs="$dir/Testing/Temporary/CTestCostData.txt"
if [[ ! -s "$costs" && -f "$top/.ci/test-costs.txt" ]]; then
  mkdir -p "$(dirname "$costs")"
  grep -v '^#' "$top/.ci/test-costs.txt" >"$costs"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir "$dir" --output-on-failure -j "$((2 * ${QVU_JOBS:-$(nproc)}))" "$@" | tee "$log" || status=$?
if [[ "${QVU_CI:-}" == 1 || "${CI:-}" == true ]]; then
  skipped=$(grep -E '\(Skipped\)$' "$log" || true)
  if [[ -n "$skipped" ]]; then
    echo "ctest: tests skipped themselves in CI:" >&2
    echo "$skipped" >&2
    status=1
  fi
fi
exit "$status"
