#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; prints the time of each stage.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/stage.sh
scripts/setup.sh
stage build scripts/build.sh build
stage tests scripts/ctest.sh build --timeout 600
