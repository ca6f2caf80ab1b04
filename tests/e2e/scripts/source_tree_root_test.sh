#!/usr/bin/env bash
# A simulated root is never the source tree's own files, nor a relative path: qvucli, the core,
# cimserver, the stand-ins and hxsim refuse QVU_SYSROOT=<checkout>/sim/hosts/default/root (the
# tracked folder, one build/ away from the generated root) and say why, and nothing in the tree
# changes. A private copy in a checkout's layout (a .git folder at its top) stands in for the
# clone; a root generated in a build tree inside it is taken.
# Usage: source_tree_root_test.sh SOURCE BUILD
set -euo pipefail
src=$1 build=$2
source "$src/tests/support/checks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qvu-source-root.XXXXXX")
trap 'rm -rf "${work:?}"' EXIT
clone=$work/clone
mkdir -p "$clone/.git" "$clone/sim/hosts"
cp -a "$src/sim/hosts/default" "$clone/sim/hosts/default"
root=$clone/sim/hosts/default/root
listing() { (cd "$clone" && find . -printf '%p %y %m %s\n' | sort && find . -type f -exec md5sum {} + | sort); }
before=$(listing)
env_of() {  # ROOT, then the command: the simulated host's environment with that root
  local with_root=$1
  shift
  env -i PATH=/usr/bin:/bin LC_ALL=C ASAN_OPTIONS=detect_leaks=0 QVU_SIM_HOST="$clone/sim/hosts/default/host.xml" \
    QVU_SIM_BIN="$build/sim/bin" QVU_CIM_SOCKET="$work/cim.socket" QVU_SYSROOT="$with_root" "$@"
}
refused() {  # what, the reason expected, then the command (run in build/bin, where qvucli finds its texts)
  local what=$1 reason=$2 rc=0 out
  shift 2
  out=$(cd "$build/bin" && "$@" 2>&1) || rc=$?
  check "$what is refused (status $rc): $out" test "$rc" != 0
  check "$what says why: $out" has "$out" "$reason"
  check "$what does not say it was done: $out" lacks "$out" "was set"
}
in_tree="lies in the source tree at $clone"
refused "qvucli -setinitiator" "$in_tree" env_of "$root" "$build/bin/qvucli" -iscsi -setinitiator iqn.2026-01.test:x
# qvucli's Message says that the root was refused (the reason is the Additional line's), exit 2.
root_refused="Message: The simulated root (QVU_SYSROOT) is missing or refused; nothing was read, written or started."
rc=0
out=$(cd "$build/bin" && env_of "$root" "$build/bin/qvucli" -about 2>&1) || rc=$?
check "qvucli ends with status 2 on a root in the tree (status $rc): $out" test "$rc" = 2
check "qvucli's Message names the refused root: $out" has "$out" "$root_refused"
refused "cimserver" "$in_tree" env_of "$root" timeout 20 "$build/bin/cimserver" --foreground \
  --socket "$work/cim.socket" --provider "$build/lib/libVyxCmpiProvider.so"
refused "iscsiadm" "$in_tree" env_of "$root" "$build/sim/bin/iscsiadm" -m node -o new \
  -T iqn.2001-05.com.example:t1 -p 192.0.2.10
refused "iscsiadm -m host" "$in_tree" env_of "$root" "$build/sim/bin/iscsiadm" -m host
refused "service" "$in_tree" env_of "$root" "$build/sim/bin/service" iscsid restart
refused "modprobe" "$in_tree" env_of "$root" "$build/sim/bin/modprobe" -q vyx2i
refused "sg_inq" "$in_tree" env_of "$root" "$build/sim/bin/sg_inq" /dev/sg0
refused "hxsim gen-root into the tree" "lies in the source tree at $clone" \
  "$build/bin/hxsim" gen-root "$clone/sim/hosts/default/host.xml" "$clone/sim/hosts/default/made"
check "nothing in the tree changed" test "$(listing)" = "$before"

# A relative root would follow the working folder: refused, wherever it points.
"$build/bin/hxsim" gen-root "$clone/sim/hosts/default/host.xml" "$work/made" >/dev/null
cp "$build"/bin/localization_*.xml "$work/"  # qvucli reads its texts from its working folder
rc=0
out=$(cd "$work" && env_of made "$build/bin/qvucli" -iscsi -setinitiator iqn.2026-01.test:x 2>&1) || rc=$?
check "a relative root is refused with status 2 (status $rc): $out" test "$rc" = 2
check "its Message names the refused root: $out" has "$out" "$root_refused"
check "it says why: $out" has "$out" "QVU_SYSROOT (made) is a relative path"
check "it says what to do: $out" has "$out" "Action: Run the command with QVU_SYSROOT naming, from the top"
check "the relative root's initiator name is as it was" lacks "$(cat "$work/made/etc/iscsi/initiatorname.iscsi")" "test:x"

# A root generated into a build tree inside the checkout is the build's own: taken.
mkdir -p "$clone/build" && : >"$clone/build/CMakeCache.txt"
"$build/bin/hxsim" gen-root "$clone/sim/hosts/default/host.xml" "$clone/build/root" >/dev/null
rc=0
out=$(env_of "$clone/build/root" "$build/sim/bin/service" iscsid restart 2>&1) || rc=$?
check "a root in the checkout's build tree is taken (status $rc): $out" test "$rc" = 0
check "its call log was written" test -s "$clone/build/root/var/log/hxsim/service.calls"
exit $fail
