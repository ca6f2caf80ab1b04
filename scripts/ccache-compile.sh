#!/usr/bin/env bash
# The compiler launcher of scripts/build.sh: compiles through ccache and, after a precompiled
# header, writes <header>.sum beside it. With the pch_external_checksum sloppiness ccache hashes
# that file instead of the precompiled header for every object that uses it (GoogleTest's header
# is 117 MB; hashing an 82 MB one made each such compile cost half as much again as a plain one).
# The sum covers what the header is made of: the compiler, the command line and every file the
# compile read, with the clone's folder ($CCACHE_BASEDIR) left out of the names, so that a clone
# in another folder, whose own header is made of the same, finds the objects of the first.
set -uo pipefail
args=("$@") out="" depfile=""
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  case ${args[i]} in
    -o) out=${args[i + 1]} ;;
    -MF) depfile=${args[i + 1]} ;;
  esac
done
case $out in
  *.gch | *.pch) ;;
  *) exec ccache "$@" ;;
esac
# A sum left from an earlier header must never stand for this one.
rm -f "$out.sum"
ccache "$@" || exit
if [[ -z $depfile || ! -f $depfile ]]; then
  echo "ccache-compile: no dependency file for $out: objects using it hash it whole" >&2
  exit 0
fi
top=${CCACHE_BASEDIR:-/nonexistent}
compiler=$(command -v "$1") || exit
{
  printf '%s\n' "$@"
  stat -L -c '%s %Y' "$compiler"
  # Every word of the dependency file but the target names (ending with a colon), as read.
  sed -e 's/\\$//' "$depfile" | tr -s ' \t' '\n\n' | grep -v -e ':$' -e '^$' | sort -u |
    xargs -r -d '\n' sha256sum
} | sed "s|$top|@top@|g" | sha256sum | cut -d' ' -f1 >"$out.sum.tmp" && mv "$out.sum.tmp" "$out.sum"
