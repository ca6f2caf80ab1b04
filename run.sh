#!/usr/bin/env bash
# Installs what is missing, builds, and runs qvucli on the default simulated host; without
# arguments it shows the host's adapters (-showadapter).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build >&2   # keep standard output for qvucli
[[ $# -gt 0 ]] || set -- -showadapter
exec scripts/run-sim.sh "$@"
