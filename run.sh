#!/usr/bin/env bash
# Installs what is missing, builds, and runs qvucli on the default simulated host; without
# arguments it shows the host's adapters (-showadapter). Standard output is qvucli's alone: the
# build's progress and errors go to standard error, and a build with nothing to do says nothing.
set -euo pipefail
# The folder of this script, and the set-up and the filter below, without a program start of
# their own: a call with nothing to install or build should cost little more than the run.
[[ $0 == */* ]] && cd "${0%/*}"
top=$PWD
source scripts/sim-host.sh
(source scripts/setup.sh) >&2
# Ninja's lines of a build without work (its check of the globbed folders comes every time).
quiet='ninja: no work to do\.|\[0/[0-9]+\] Re-checking globbed directories\.\.\.'
(source scripts/build.sh build) 2>&1 | while IFS= read -r line || [[ -n $line ]]; do
  [[ $line =~ ^($quiet)$ ]] || printf '%s\n' "$line"
done >&2
[[ $# -gt 0 ]] || set -- -showadapter
exec scripts/run-sim.sh "$@"
