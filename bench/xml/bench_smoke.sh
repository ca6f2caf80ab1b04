#!/usr/bin/env bash
# Runs the benchmark in its quick mode and checks the form of its last line.
set -euo pipefail
last=$("$1" --quick | tail -n 1)
[[ "$last" =~ ^xml\ parse\ ratio\ vs\ libxml2:\ [0-9]+\.[0-9]{2}$ ]] || { echo "unexpected last line: $last"; exit 1; }
