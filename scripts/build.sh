#!/usr/bin/env bash
# Configures and builds one tree. Usage: build.sh DIR [cmake options...]
# QVU_BUILD_TARGETS (space-separated) builds only those targets, not the whole tree.
# QVU_JOBS caps the parallel compiles (default: every core), for several trees built side by side.
# QVU_CCACHE=1 compiles through ccache, QVU_CCACHE=0 without it (.ci/run sets 1 by default); unset leaves the
# tree as it was configured, so that a developer's tree is not rebuilt for switching. The cache is
# the user's ($QVU_CCACHE_DIR, default ~/.cache/qvu/ccache), shared by every clone and tree: paths
# below the clone are hashed relative to it and the build folder is not hashed, so a clean clone
# in another folder finds what an earlier one compiled. Precompiled headers need the sloppiness
# below (their defines, mtimes and the time macros are checked by the compiler itself); ccache
# hashes the checksum scripts/ccache-compile.sh writes beside each instead of the header itself.
set -euo pipefail
source=${BASH_SOURCE[0]}
[[ $source == */* ]] || source=./$source
top=$(cd "${source%/*}/.." && pwd)
dir=$1; shift
launcher=()
case "${QVU_CCACHE:-}" in
  1)
    if command -v ccache >/dev/null; then
      cache=${QVU_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/qvu/ccache}
      mkdir -p "$cache"
      run="env;CCACHE_DIR=$cache;CCACHE_BASEDIR=$top;CCACHE_NOHASHDIR=1;CCACHE_MAXSIZE=${QVU_CCACHE_SIZE:-3G}"
      run+=";CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      run+=";CCACHE_PCH_EXTSUM=true;$top/scripts/ccache-compile.sh"
      launcher=("-DCMAKE_C_COMPILER_LAUNCHER=$run" "-DCMAKE_CXX_COMPILER_LAUNCHER=$run")
    else
      echo "build: ccache not installed, compiling without it" >&2
      launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
    fi ;;
  0) launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=) ;;
esac
# One build of a tree at a time: a second one started meanwhile (./run.sh while ./test.sh builds)
# would write the same objects and archives as the first and make it fail. The lock is the
# build folder's own and is held by ninja to its end (it inherits the descriptor).
[[ -d "$top/$dir" ]] || mkdir -p "$top/$dir"
exec 8>"$top/$dir/.qvu-build.lock"
if ! flock -n 8; then
  echo "build: another build of $dir is running; waiting for it to finish" >&2
  flock 8
fi
# A tree configured with the same options is not configured again: ninja itself re-runs CMake when
# a CMake file or a globbed folder changed, so only new options need this step (it costs a second).
configure=(cmake -S "$top" -B "$top/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@")
options=$top/$dir/.qvu-configured-with
if [[ ! -f "$top/$dir/build.ninja" || ! -f "$top/$dir/CMakeCache.txt" ||
      ! -f "$options" || "$(<"$options")" != "$(printf '%q ' "${configure[@]}")" ]]; then
  rm -f "$options"
  "${configure[@]}" >/dev/null
  printf '%q ' "${configure[@]}" >"$options"
fi
# Ninja itself (what cmake --build would start), one program fewer on every call.
read -ra targets -d "" <<<"${QVU_BUILD_TARGETS:-}" || true
cd "$top/$dir" && exec ninja -j "${QVU_JOBS:-$(nproc)}" "${targets[@]}"
