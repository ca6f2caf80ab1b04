#!/usr/bin/env bash
# Installs what is missing, builds, and runs qvucli on the default simulated host.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build
exec scripts/run-sim.sh "$@"
