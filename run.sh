#!/usr/bin/env bash
# Installs what is missing, builds, and runs qvucli on the default simulated host; without
# arguments it shows the host's adapters (-showadapter). Standard output is qvucli's alone: the
# build's progress and errors go to standard error, and a build with nothing to do says nothing.
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD
source scripts/sim-host.sh
scripts/setup.sh >&2
# Ninja's lines of a build without work (its check of the globbed folders comes every time).
quiet='ninja: no work to do\.|\[0/[0-9]+\] Re-checking globbed directories\.\.\.'
scripts/build.sh build 2>&1 | { grep --line-buffered -vxE "$quiet" || true; } >&2
[[ $# -gt 0 ]] || set -- -showadapter
exec scripts/run-sim.sh "$@"
