#!/usr/bin/env bash
# The include check leaves out a source whose change only names its headers by another path, and
# keeps every other change: another header, one more or one less, any other line, a new source.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/include-check-changed.py
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
cd "$repo"
git init -q && git config user.email t@t && git config user.name t
mkdir -p a
printf '#include "a.h"\n#include <vector>\n\nint f() { return 1; }\n' >same.cpp
for n in other more code moved; do cp same.cpp "$n.cpp"; done
git add -A && git commit -qm base
base=$(git rev-parse HEAD)
printf '#include "a/a.h"\n#include <vector>\n\nint f() { return 1; }\n' >same.cpp      # a path only
printf '#include "a/b.h"\n#include <vector>\n\nint f() { return 1; }\n' >other.cpp     # another header
printf '#include "a/a.h"\n#include "a/c.h"\n#include <vector>\n\nint f() { return 1; }\n' >more.cpp
printf '#include "a/a.h"\n#include <vector>\n\nint f() { return 2; }\n' >code.cpp      # a path and code
git mv moved.cpp a/moved.cpp
sed -i 's|"a.h"|"a/a.h"|' a/moved.cpp                                                 # moved, a path only
printf 'int g();\n' >new.cpp
git add -A && git commit -qm change
listed=$(python3 "$script" "$base" 2>/dev/null | sort | tr '\n' ' ')
expected="code.cpp more.cpp new.cpp other.cpp "
if [[ "$listed" != "$expected" ]]; then
  echo "listed: '$listed', expected: '$expected'" >&2
  exit 1
fi
echo ok
