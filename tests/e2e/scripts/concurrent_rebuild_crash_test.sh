#!/usr/bin/env bash
# The concurrency mix fails on a request that crashed: its clients are wrappers that make every
# second run of each kind of request (the same words) die by SIGSEGV before the real client
# starts. The mix must fail, naming crashed runs of each kind it sends through qvucli and
# qvucore-call; one that passes over them would print "ok".
# Usage: concurrent_rebuild_crash_test.sh SOURCE BUILD [CLIENT_BUILD]   (default BUILD)
set -euo pipefail
src=$1 build=$2 clients=${3:-$2}
work=$(mktemp -d "${TMPDIR:-/tmp}/qvu-rebuild-crash.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/clients/bin" "$work/counts"
ln -s "$clients/lib" "$work/clients/lib"
for program in qvucli qvucore-call; do
  cat >"$work/clients/bin/$program" <<WRAPPER
#!/bin/sh
kind=\$(printf '%s\n' "\$@" | cksum | cut -d' ' -f1)
count=$work/counts/\$kind
n=\$(flock "\$count.lock" sh -c 'n=\$((\$(cat "\$1" 2>/dev/null || echo 0) + 1)); echo \$n >"\$1"; echo \$n' sh "\$count")
if [ \$((n % 2)) -eq 0 ]; then ulimit -c 0; kill -SEGV \$\$; fi
exec "$clients/bin/$program" "\$@"
WRAPPER
  chmod +x "$work/clients/bin/$program"
done

status=0
bash "$src/tests/e2e/scripts/concurrent_rebuild_test.sh" "$src" "$build" 15 "$work/clients" >"$work/out" 2>&1 || status=$?
((status != 0)) || fail "the mix passed over crashed runs: $(cat "$work/out")"
for kind in -portinfo "-portal -add" "-target -log" -setbootconfig -setdcb "qvucore-call 29"; do
  grep -qF -- "$kind" <(grep -F "killed by signal 11" "$work/out") ||
    fail "the mix did not name a crashed run of $kind: $(cat "$work/out")"
done
echo ok
