#!/usr/bin/env bash
# A simulated run never touches the machine. In a private mount namespace over an empty
# /etc/iscsi, strace lists every program that qvucli, cimserver and a restart start:
#  - a simulated host without a simulated root is refused before anything is read or started;
#  - with a root, -setinitiator writes the root's initiator name, and every program started is
#    one of the build's own (the stand-ins among them), never the machine's (/sbin/init above all);
#  - started by hand, outside platform/hbaapi/with-hba-conf.sh, FCoE commands never load the HBA
#    API over the machine's /etc/hba.conf, and say how to run them; nor over a file that names the
#    simulated vendor library but that the guard cannot read as the HBA API wrapper does (a
#    comment longer than the wrapper's piece, a CR LF file, a FIFO), whose reason they give.
set -euo pipefail
build=$1 host=$2 simbin=$3 storage_test=$4 intruder=$5 wrapper_load=$6
src=$(cd "$(dirname "$0")/../.." && pwd)
if [[ -z "${QVU_ISOLATED:-}" ]]; then
  exec env QVU_ISOLATED=1 unshare -m --propagation private "$0" "$@"
fi
mount -t tmpfs qvu-empty-iscsi /etc/iscsi
work=$(mktemp -d)
server=
# The server is the tracer's child: it is stopped first, and the tracer ends with it.
stop_server() { pkill -TERM -P "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
trap '[[ -z $server ]] || stop_server; rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/checks.sh"
extra_env=()
traced() {  # trace file, then the command; run in the simulated host's environment (base_env, extra_env)
  local trace=$1
  shift
  "${base_env[@]}" "${extra_env[@]}" /usr/bin/strace -f -qq -e trace=execve -e signal=none -o "$trace" "$@"
}
# The programs a trace shows started (successful execve calls only).
started() { grep -v ' = -1 ' "$1" | sed -n 's/.*execve("\([^"]*\)".*/\1/p' | sort -u; }
# Every program started is the build's own. A sanitizer tree may link the simulated host's programs
# of a normal tree (QVU_SIM_PROGRAMS_FROM): those are the build's own too.
programs_from=$(dirname "$(dirname "$(readlink -f "$build/bin/hxsim")")")
only_build_programs() {
  local outside
  outside=$(started "$1" | grep -v "^$build/" | grep -v "^$programs_from/sim/bin/" |
            grep -vx "$programs_from/bin/hxsim" || true)
  [[ -z $outside ]] || { echo "started outside the build: $outside"; return 1; }
}
etc_iscsi_empty() { [[ -z $(ls -A /etc/iscsi) ]]; }
# LeakSanitizer cannot run under a tracer; the sanitizer suite checks leaks elsewhere.
base_env=(env -i PATH=/usr/bin:/bin LC_ALL=C ASAN_OPTIONS=detect_leaks=0 QVU_SIM_HOST="$host" QVU_SIM_BIN="$simbin"
          QVU_CIM_SOCKET="$work/cim.socket")
name=iqn.2001-04.com.example:isolated

# A simulated host without a simulated root.
cd "$build/bin"
rc=0
out=$(traced "$work/cli.trace" "$build/bin/qvucli" -iscsi -setinitiator "$name" 2>&1) || rc=$?
check "qvucli refuses a host without a root (status $rc)" test "$rc" = 2
check "qvucli says why" has "$out" "QVU_SYSROOT names no simulated root"
check "qvucli says what to do: $out" has "$out" "Action: Run the command with QVU_SYSROOT naming"
check "qvucli started nothing" test "$(started "$work/cli.trace")" = "$build/bin/qvucli"
rc=0
out=$(traced "$work/server.trace" /usr/bin/timeout 20 "$build/bin/cimserver" --foreground --socket "$work/cim.socket" \
      --provider "$build/lib/libVyxCmpiProvider.so" 2>&1) || rc=$?
check "cimserver refuses a host without a root (status $rc)" test "$rc" = 1
check "cimserver says why" has "$out" "QVU_SYSROOT names no simulated root"
check "cimserver started nothing" test "$(started "$work/server.trace" | grep -vx /usr/bin/timeout)" = "$build/bin/cimserver"
check "/etc/iscsi untouched" etc_iscsi_empty
# Any one of the simulation's variables makes the run simulated, and refused without a root.
for variable in QVU_SIM_BIN="$simbin" QVU_HBA_VENDOR_LIB="$build/lib/libqvuhbavendor.so"; do
  rc=0
  out=$(env -i PATH=/usr/bin:/bin LC_ALL=C ASAN_OPTIONS=detect_leaks=0 QVU_CIM_SOCKET="$work/cim.socket" "$variable" \
        "$build/bin/qvucli" -iscsi -setinitiator "$name" 2>&1) || rc=$?
  check "qvucli refuses ${variable%%=*} alone (status $rc): $out" test "$rc" = 2
  check "qvucli says why for ${variable%%=*}" has "$out" "${variable%%=*} is set, so this is a simulated run"
done
check "/etc/iscsi untouched" etc_iscsi_empty

# The restart path (a completed job that needs one), with and without a root, in-process.
rc=0
out=$(env -u QVU_SIM_HOST -u QVU_SYSROOT ASAN_OPTIONS=detect_leaks=0 /usr/bin/strace -f -qq -e trace=execve -e signal=none -o "$work/restart.trace" "$storage_test" --gtest_filter=HostRebootTest.RestartGoesOnlyToTheStandInOfInit 2>&1) || rc=$?
check "the restart test passes: $out" test "$rc" = 0
check "a restart starts only the build's programs" only_build_programs "$work/restart.trace"
check "a restart asks init's stand-in" has "$(started "$work/restart.trace")" "$build/sim/bin/init"

# A simulated host with its root: the server and qvucli start only the build's programs.
root=$work/root
"$build/bin/hxsim" gen-root "$host" "$root" >/dev/null
extra_env=(QVU_SYSROOT="$root")
# Started directly, not through `traced`: $! is then the tracer itself, whose child is the server.
"${base_env[@]}" "${extra_env[@]}" /usr/bin/strace -f -qq -e trace=execve -e signal=none -o "$work/served.trace" \
  "$build/bin/cimserver" --foreground --socket "$work/cim.socket" \
  --provider "$build/lib/libVyxCmpiProvider.so" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 200); do [[ -S $work/cim.socket ]] && break; sleep 0.05; done
rc=0
out=$(traced "$work/set.trace" "$build/bin/qvucli" -iscsi -setinitiator "$name" 2>&1) || rc=$?
check "-setinitiator on the simulated root (status $rc): $out" test "$rc" = 0
check "the root's initiator name changed" grep -qx "InitiatorName=$name" "$root/etc/iscsi/initiatorname.iscsi"

# Started by hand, not inside with-hba-conf.sh, on a machine whose /etc/hba.conf names a vendor
# library of its own (a copy of the simulated one at another path, bound over the file in this
# namespace): neither the HBA API nor that library is opened, and the FCoE command says how to
# run it. Inside with-hba-conf.sh the same command reaches the simulated vendor library.
mkdir "$work/machine"
cp "$build/lib/libqvuhbavendor.so" "$work/machine/libvendor.so"
printf 'com.example.vendor\t%s\n' "$work/machine/libvendor.so" >"$work/machine/hba.conf"
mount --bind "$work/machine/hba.conf" /etc/hba.conf
wwpn=20:00:02:A7:C3:5A:31:12
hba_opened() { grep -E 'open.*(libHBAAPI|machine/libvendor)' "$1" || true; }
rc=0
out=$("${base_env[@]}" "${extra_env[@]}" /usr/bin/strace -f -qq -e trace=openat,open -e signal=none \
      -o "$work/hand.trace" "$build/bin/qvucli" -fcoe "$wwpn" -portinfo 2>&1) || rc=$?
check "a hand-started FCoE command refuses (status $rc): $out" test "$rc" != 0
check "it says how to run it: $out" has "$out" "platform/hbaapi/with-hba-conf.sh"
check "its action is that: $out" has "$out" "Action: Run the command inside platform/hbaapi/with-hba-conf.sh"
check "it opened no HBA library: $(hba_opened "$work/hand.trace")" test -z "$(hba_opened "$work/hand.trace")"
out=$(traced "$work/hand-adapters.trace" "$build/bin/qvucli" -showadapter 2>&1) || true
check "-showadapter still lists the other adapters: $out" has "$out" "02:A7:C3:5A:31:11"
check "-showadapter says why it lists no FCoE port: $out" has "$out" "platform/hbaapi/with-hba-conf.sh"
# What needs only the iSCSI ports still works there: -import of a portal (qvucli reads the file
# and its localization files from its working folder, a private one here).
mkdir "$work/cwd"
cp "$build"/bin/localization_*.xml "$work/cwd/"
printf '%s\n' '<CNA><Initiator_Login><Initiator_Name value="'"$name"'"/></Initiator_Login>' \
  ' <Adapter slot="3"><Port name="Port 1"><Portal_Login><IP_Address value="192.168.50.11"/>' \
  '  <Port_Number value="3260"/></Portal_Login></Port></Adapter></CNA>' >"$work/cwd/cnadiscovery.xml"
chmod 600 "$work/cwd/cnadiscovery.xml"
rc=0
out=$(cd "$work/cwd" && traced "$work/hand-import.trace" "$build/bin/qvucli" -import 2>&1) || rc=$?
check "a hand-started -import of an iSCSI portal works (status $rc): $out" test "$rc" = 0
check "the portal's discovery record was written" test -d "$root/var/lib/iscsi/send_targets/192.168.50.11,3260"
rc=0
out=$("${base_env[@]}" "${extra_env[@]}" QVU_HBA_VENDOR_LIB="$build/lib/libqvuhbavendor.so" \
      "$src/platform/hbaapi/with-hba-conf.sh" "$build/bin/qvucli" -fcoe "$wwpn" -portinfo 2>&1) || rc=$?
check "inside with-hba-conf.sh it answers (status $rc): $out" has "$out" "FCoE Port Information : $wwpn"
umount /etc/hba.conf

# Files that name the simulated vendor library, and more that the wrapper reads: the tail of a
# comment longer than the piece it reads at a time, a path with the carriage return of a CR LF
# file, a FIFO that it would wait on. The wrapper alone loads the intruder from each long comment;
# a hand-started FCoE command (with QVU_HBA_VENDOR_LIB set) loads nothing and says why.
vendor=$build/lib/libqvuhbavendor.so
mark=$work/intruder.mark
hostile=$work/hostile.conf
hand_fcoe() {  # the command's output; its status in $rc
  rc=0
  out=$("${base_env[@]}" "${extra_env[@]}" QVU_HBA_VENDOR_LIB="$vendor" QVU_INTRUDER_MARK="$mark" \
        /usr/bin/timeout 20 "$build/bin/qvucli" -fcoe "$wwpn" -portinfo 2>&1) || rc=$?
}
for pad in 509 510 511 512 1022 1023 1024 2047 4095 8191; do
  { printf 'qvusim %s\n#' "$vendor"; head -c "$pad" /dev/zero | tr '\0' x; printf 'evil %s\n' "$intruder"; } >"$hostile"
  mount --bind "$hostile" /etc/hba.conf
  rm -f "$mark"
  QVU_INTRUDER_MARK="$mark" "$wrapper_load" >/dev/null 2>&1 || true
  check "the wrapper loads what a comment of $pad characters names" test -e "$mark"
  rm -f "$mark"
  hand_fcoe
  check "a comment of $pad characters: refused (status $rc)" test "$rc" != 0 -a "$rc" != 124
  check "a comment of $pad characters: nothing loaded it" test ! -e "$mark"
  check "a comment of $pad characters: it says why: ${out:0:400}" has "$out" "the HBA API reads at a time"
  umount /etc/hba.conf
done
printf 'qvusim %s\r\n' "$vendor" >"$hostile"
mount --bind "$hostile" /etc/hba.conf
hand_fcoe
check "a CR LF file: refused (status $rc)" test "$rc" != 0 -a "$rc" != 124
check "a CR LF file: it says why: ${out:0:400}" has "$out" "carriage return (line 1) (a CR LF file?)"
umount /etc/hba.conf
mkfifo "$work/hba.fifo"
mount --bind "$work/hba.fifo" /etc/hba.conf
hand_fcoe
check "a FIFO: refused at once (status $rc)" test "$rc" != 0 -a "$rc" != 124
check "a FIFO: it says why: ${out:0:400}" has "$out" "not a regular file"
umount /etc/hba.conf

stop_server
server=
check "qvucli started only the build's programs" only_build_programs "$work/set.trace"
check "cimserver started only the build's programs" only_build_programs "$work/served.trace"
check "/etc/iscsi untouched" etc_iscsi_empty
exit $fail
