#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, all at once on every
# core, the longest first. Usage: run.sh [build|run] (default both).
# The targets are built in QVU_FUZZ_BUILD_DIR (default build-fuzz): a fuzz-only tree
# (-DQVU_FUZZ=ON, configured here if the folder has no tree yet) or a sanitizer tree built by
# clang (-DQVU_SANITIZE=ON with clang++), which builds them beside the tests; CI uses the latter
# (.ci/run), so its fuzz build has nothing left to do. A g++ tree has none.
# A crash, leak or hang fails the run. QVU_FUZZ_SECONDS sets the time per target (default 20);
# fuzz/budget.txt may give a target a time of its own; QVU_FUZZ_PERCENT (default 100) gives each
# target that share of its time, at least 3 s. Whatever its time, a target first runs every input
# of its kept corpus and seeds, then new ones. The seed is fixed (QVU_FUZZ_SEED, default 1) so that
# a run explores the same inputs wherever it runs; 0 asks libFuzzer for a random one.
# What a run finds is kept in the fuzz tree's corpus/ (QVU_FUZZ_CORPUS) for the next run on the
# same machine; the seeds of fuzz/corpus are read every time.
set -euo pipefail
step=${1:-all}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${QVU_FUZZ_SECONDS:-20}
bdir=$(realpath -m "${QVU_FUZZ_BUILD_DIR:-$top/build-fuzz}")   # developers may use their own tree
only=${QVU_FUZZ_TARGETS:-}                    # optional: space-separated target names
seed=${QVU_FUZZ_SEED:-1}
percent=${QVU_FUZZ_PERCENT:-100}
keep=${QVU_FUZZ_CORPUS:-$bdir/corpus}
if [[ "$step" != run ]]; then
  if [[ ! -f "$bdir/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S "$top" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVU_FUZZ=ON >/dev/null
  fi
  if ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$bdir/CMakeCache.txt"; then
    echo "fuzz: $bdir is not a clang tree, it builds no fuzz targets" >&2
    exit 1
  fi
  cmake --build "$bdir" -j "$(nproc)" --target fuzz_all
fi
[[ "$step" == build ]] && exit 0
shopt -s nullglob
targets=()
for t in "$bdir"/fuzz/fuzz_*; do
  [[ -z "$only" || " $only " == *" $(basename "$t") "* ]] && targets+=("$t")
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
budget() {
  local secs=$seconds
  if [[ -z "${QVU_FUZZ_SECONDS:-}" && -f "$top/fuzz/budget.txt" ]]; then
    secs=$(awk -v n="$1" '$1 == n {print $2}' "$top/fuzz/budget.txt")
    secs=${secs:-$seconds}
  fi
  # A share of the budget, rounded up, at least 3 s (or the whole budget if shorter).
  local share=$(((secs * percent + 99) / 100))
  ((share >= 3)) || share=$((secs < 3 ? secs : 3))
  echo "$share"
}
run_one() {
  local bin=$1 secs=$2 name corpus
  name=$(basename "$bin")
  corpus="$keep/$name"
  mkdir -p "$corpus"
  local seeds=()
  [[ -d "$top/fuzz/corpus/$name" ]] && seeds=("$top/fuzz/corpus/$name")
  local dict=()
  [[ -f "$top/fuzz/dict/$name.dict" ]] && dict=(-dict="$top/fuzz/dict/$name.dict")
  if (cd "$work" && TMPDIR="$work" "$bin" "$corpus" "${seeds[@]}" "${dict[@]}" -seed="$seed" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 >"$work/$name.log" 2>&1); then
    echo "fuzz: $name clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $name FAILED"; tail -n 60 "$work/$name.log"; return 1
  fi
}
export -f run_one; export top work seconds seed keep
# Longest first, so that the short ones fill the cores around it.
for t in "${targets[@]}"; do echo "$(budget "$(basename "$t")") $t"; done | sort -rn |
  xargs -P "$(nproc)" -L 1 bash -c 'run_one "$2" "$1"' _
echo "fuzz: ${#targets[@]} targets clean"
