#!/usr/bin/env bash
# Runs the CLI benchmark and checks the form of its last line.
set -euo pipefail
last=$("$1" --quick | tail -n 1)
[[ "$last" =~ ^(showadapter|about)\ latency\ ratio\ vs\ bare\ process:\ [0-9]+\.[0-9]$ ]] || {
  echo "unexpected last line: $last"
  exit 1
}
