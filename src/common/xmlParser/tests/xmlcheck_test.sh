#!/usr/bin/env bash
# xmlcheck on a good file prints the writer's form of it; on a bad file the error and exit 1.
set -euo pipefail
tool=$1 data=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$tool" "$data/check_good.xml" >"$out/good.txt"
cmp "$out/good.txt" "$data/check_good.expected"

status=0
"$tool" "$data/check_bad.xml" >"$out/bad.txt" 2>"$out/bad.err" || status=$?
[[ $status -eq 1 ]] || { echo "bad file: exit $status, expected 1"; exit 1; }
[[ ! -s "$out/bad.txt" ]] || { echo "bad file printed a document"; exit 1; }
expected="$data/check_bad.xml:3:18: Error: Unexpected token found"
[[ "$(cat "$out/bad.err")" == "$expected" ]] || { echo "got: $(cat "$out/bad.err")"; exit 1; }

status=0
"$tool" "$out/absent.xml" 2>"$out/absent.err" || status=$?
[[ $status -eq 1 ]] && grep -q 'Error: File not found' "$out/absent.err"
