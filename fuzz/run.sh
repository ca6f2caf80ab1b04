#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, two at a time.
# A crash, leak or hang fails the run. QVU_FUZZ_SECONDS sets the time per target (default 20);
# fuzz/budget.txt may give a target a time of its own. The seed is fixed (QVU_FUZZ_SEED, default 1)
# so that a run explores the same inputs wherever it runs; 0 asks libFuzzer for a random one.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${QVU_FUZZ_SECONDS:-20}
bdir=${QVU_FUZZ_BUILD_DIR:-$top/build-fuzz}   # developers may use their own tree
only=${QVU_FUZZ_TARGETS:-}                    # optional: space-separated target names
seed=${QVU_FUZZ_SEED:-1}
CC=clang CXX=clang++ cmake -S "$top" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVU_FUZZ=ON >/dev/null
cmake --build "$bdir" -j "$(nproc)" --target fuzz_all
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
run_one() {
  local bin=$1 name corpus
  name=$(basename "$bin")
  corpus="$work/$name"
  mkdir -p "$corpus"
  [[ -d "$top/fuzz/corpus/$name" ]] && cp -r "$top/fuzz/corpus/$name/." "$corpus/"
  local secs=$seconds
  if [[ -z "${QVU_FUZZ_SECONDS:-}" && -f "$top/fuzz/budget.txt" ]]; then
    secs=$(awk -v n="$name" '$1 == n {print $2}' "$top/fuzz/budget.txt")
    secs=${secs:-$seconds}
  fi
  local dict=()
  [[ -f "$top/fuzz/dict/$name.dict" ]] && dict=(-dict="$top/fuzz/dict/$name.dict")
  if (cd "$work" && "$bin" "$corpus" "${dict[@]}" -seed="$seed" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 >"$work/$name.log" 2>&1); then
    echo "fuzz: $name clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs)"
  else
    echo "fuzz: $name FAILED"; tail -n 60 "$work/$name.log"; return 1
  fi
}
export -f run_one; export top work seconds seed
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_one "$@"' _ {}
echo "fuzz: ${#targets[@]} targets clean"
