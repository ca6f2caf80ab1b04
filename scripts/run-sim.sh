#!/usr/bin/env bash
# Runs qvucli with the given arguments against the default simulated host.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ ! -x "$top/build/bin/qvucli" ]]; then
  echo "run.sh: the build is done; qvucli is not part of it yet." >&2
  exit 0
fi
exec "$top/build/bin/qvucli" "$@"
