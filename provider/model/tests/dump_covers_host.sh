#!/usr/bin/env bash
# hxmodel dump must show every function of the simulated host, each offload function as a device of
# its PCI function, and every adapter; the simulation's own listing (hxsim dump) is the reference.
set -euo pipefail
hxsim=$1 hxmodel=$2 host=$3 simbin=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
"$hxsim" gen-root "$host" "$root"
reference=$("$hxsim" dump "$host")
# The simulated root and stand-ins: the model's iSCSI devices ask iscsiadm about sessions.
model=$(QVU_SIM_HOST=$host QVU_SYSROOT=$root QVU_SIM_BIN=$simbin "$hxmodel" dump)
fail=0
while read -r kind _ pnp _; do
  case $kind in
    nic) want="    function $pnp" ;;
    iscsi) want="      iSCSI device $pnp " ;;
    fcoe) want="      FCoE device $pnp " ;;
    *) continue ;;
  esac
  if ! grep -qF -- "$want" <<<"$model"; then
    echo "missing from hxmodel dump: $kind $pnp"
    fail=1
  fi
done <<<"$reference"
adapters=$(grep -c '^adapter ' <<<"$model")
expected=$(grep '^nic ' <<<"$reference" | awk '{split($3, p, ":"); print p[1] "#" p[2]}' | sort -u | wc -l)
if [[ $adapters != "$expected" ]]; then
  echo "hxmodel shows $adapters adapters, the host has $expected"
  fail=1
fi
exit $fail
