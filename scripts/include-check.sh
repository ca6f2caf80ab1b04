#!/usr/bin/env bash
# Compiles each source changed since a base on its own: no unity batch, no precompiled or
# force-included header, `-fsyntax-only` with the flags its target has in a tree's
# compile_commands.json. A batch or a force-included header lends a source the includes of its
# neighbours, so a source that misses an #include builds until its batch changes; this finds it at
# once and fails naming the source.
# Usage: include-check.sh [--base REF] [TREE...]   (trees default to build; the first tree that
# compiles a source gives its flags, so `build build-casan` also covers the fuzz targets)
# Base: with --base, the merge base of HEAD and REF (developers: --base main). Without it (CI),
# the commit an earlier passing check on this machine recorded in QVU_INCLUDE_CHECK_RECORD (kept
# in the cache folder like the fuzz corpus), through its merge base with HEAD, so that a run of
# another branch checks what that branch changed; with no record, or one this clone does not
# have, the sources the last commit changed (HEAD~1, the first parent: all a merge brought in);
# with no parent either, every source. A pass records HEAD. It prints how many sources it checked
# and names changed sources no tree compiles (a header is checked through the sources that
# include it when they are built, not here).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base_ref=
if [[ "${1:-}" == --base ]]; then
  base_ref=$2
  shift 2
fi
trees=("$@")
((${#trees[@]})) || trees=(build)
record=${QVU_INCLUDE_CHECK_RECORD:-}
cd "$top"

describe=
if [[ -n "$base_ref" ]]; then
  base=$(git merge-base HEAD "$base_ref")
  describe="the merge base with $base_ref"
elif [[ -n "$record" && -s "$record" ]] && last=$(<"$record") &&
     base=$(git merge-base HEAD "$last" 2>/dev/null); then
  describe="the last checked commit ${last:0:12}"
elif git rev-parse -q --verify HEAD~1 >/dev/null; then
  base=$(git rev-parse HEAD~1)
  describe="HEAD~1 (no usable record of an earlier check)"
else
  base=
  describe="nothing (no parent): every source"
fi

if [[ -n "$base" ]]; then
  # Sources whose change only names their headers by another path are left out (see the script).
  mapfile -t changed < <(python3 "$top/scripts/include-check-changed.py" "$base")
else
  mapfile -t changed < <(git ls-files -- '*.cpp' '*.cc' '*.cxx' '*.c')
fi
echo "include check: ${#changed[@]} sources changed since $describe"

commands=()
for t in "${trees[@]}"; do
  db="$t/compile_commands.json"
  [[ "$t" == /* ]] || db="$top/$db"
  if [[ ! -f "$db" ]]; then
    echo "include check: $db missing (configure the tree first)" >&2
    exit 1
  fi
  commands+=("$db")
done

jobs=$(mktemp -d)
trap 'rm -rf "$jobs"' EXIT
# One shell script per source, made from the first compile command that covers it (its own, or
# that of the batch including it by absolute name).
printf '%s\n' "${changed[@]}" | python3 "$top/scripts/include-check-commands.py" "$top" "$jobs" \
  "${commands[@]}"
checked=$(find "$jobs" -name '*.sh' | wc -l)
if [[ -s "$jobs/uncompiled" ]]; then
  echo "include check: no tree compiles $(wc -l <"$jobs/uncompiled") changed sources:"
  sed 's/^/  /' "$jobs/uncompiled"
fi
status=0
if ((checked)); then
  find "$jobs" -name '*.sh' -print0 |
    xargs -0 -P "$(nproc)" -n 1 bash || status=$?
fi
if ((status)); then
  echo "include check: FAILED (the sources named above miss an #include)" >&2
  exit 1
fi
echo "include check: $checked sources compile on their own"
if [[ -z "$base_ref" && -n "$record" ]]; then
  mkdir -p "$(dirname "$record")"
  git rev-parse HEAD >"$record.tmp" && mv "$record.tmp" "$record"
fi
