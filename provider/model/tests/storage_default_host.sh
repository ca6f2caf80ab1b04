#!/usr/bin/env bash
# The storage model end to end on a fresh copy of the default host: hxmodel storage and the iSCSI
# change paths, the iscsiadm stand-in's call log, and Debian's iscsiadm (in a private mount
# namespace over the simulated records) reading what the changes left.
set -euo pipefail
hxsim=$1 hxmodel=$2 host=$3 simbin=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
"$hxsim" gen-root "$host" "$root"
export QVU_SIM_HOST=$host QVU_SYSROOT=$root QVU_SIM_BIN=$simbin
calls=$root/var/log/hxsim/iscsiadm.calls
secret=sim-target-chap1
dev=5:0:0:vyx2i_eth4
secure=iqn.2001-05.com.example:storage.secure
iface=vyx2i.02:a7:c3:5a:31:11_0
source "$(dirname "$0")/../../../tests/support/checks.sh"
quietly() { "$@" >/dev/null 2>&1; }

# Debian's iscsiadm sees the simulated records as its own; the machine's /etc/iscsi never changes.
real_iscsiadm() {
  unshare -m sh -ec '
    r=$1; shift
    mount -t tmpfs qvu-oracle /etc/iscsi
    for d in nodes ifaces send_targets isns; do
      mkdir -p /etc/iscsi/$d
      [ -d "$r/var/lib/iscsi/$d" ] && mount --bind "$r/var/lib/iscsi/$d" /etc/iscsi/$d
    done
    mount -t tmpfs qvu-oracle-lock /run/lock
    exec iscsiadm "$@"' sh "$root" "$@"
}
same_as_real() {
  local real sim rs=0 ss=0
  real=$(real_iscsiadm "$@" 2>&1) || rs=$?
  sim=$(PATH=${simbin%%:*} iscsiadm "$@" 2>&1) || ss=$?
  [[ $real == "$sim" && $rs == "$ss" ]] || { diff <(echo "$real") <(echo "$sim"); return 1; }
}

# open-iscsi keeps its records private, those copied from the host's static files too.
check "records are 0600" test -z "$(find "$root/var/lib/iscsi" -type f ! -perm 600)"

# The default host as the model sees it.
out=$("$hxmodel" storage)
check "eth4's device with both initiator portals" has "$out" "initiator-portal fd00:50::41_0 device $dev"
check "the IPv4 session" has "$out" "session 1 device $dev target iqn.2001-05.com.example:storage.array1 initiator 192.168.50.41:0 portal 192.168.50.10:3260"
check "the IPv6 session" has "$out" "session 2 device $dev target iqn.2001-05.com.example:storage.array2 initiator [fd00:50::41]:0 portal [fd00:50::10]:3260"
check "the send-targets portal bound to its target" has "$out" "discovery-portal 192.168.50.10_3260_$iface device $dev iface $iface targets 1"
check "three targets" test "$(grep -c '^target ' <<<"$out")" = 3
check "target origins" has "$out" "target $secure origin static portals 1 discovery-portals 0 sessions 0 persistent no"
check "iSNS-announced target" has "$out" "target iqn.2001-05.com.example:storage.array2 origin other-discovery"
check "disk LUN with inquiry data" has "$out" 'lun iqn.2001-05.com.example:storage.array1_0 unit 0 type 0 vendor "EXAMPLE" product "iSCSI Disk" revision "0001" capacity 51200 node /dev/sd'
check "tape LUN without capacity" has "$out" 'lun iqn.2001-05.com.example:storage.array2_2 unit 2 type 1 vendor "EXAMPLE" product "iSCSI Tape" revision "0100" capacity 0 node /dev/st0 valid 1'
check "FCoE device" has "$out" "FCoE device 5:0:0:vyx2fc_eth4 MAC 02A7C35A3112"
check "1024-byte iSCSI boot block" has "$out" "iscsi-boot-target 3:0:0:vyx2i 1 name iqn.2001-05.com.example:storage.array1 portal 192.168.50.10:3260 lun 0 chap-secret unset"
check "2048-byte IPv6 iSCSI boot block" has "$out" "iscsi-boot $dev ip-mode 2 boot-to-target yes dhcp-initiator no address fd00:50::41"
check "boot CHAP secret shown as set" has "$out" "iscsi-boot-target $dev 1 name iqn.2001-05.com.example:storage.array2 portal [fd00:50::10]:3260 lun 0 chap-secret set"
check "FCoE boot block naming the FC target" has "$out" "fcoe-boot-target 5:0:0:vyx2fc_eth4 1 wwpn 50:2A:7D:20:3B:A0:12:34 lun 1"
check "no boot secret in the listing" lacks "$out" "sim-boot-chap-2"

# The FCoE tree: the FC host's identity and counters, the physical port before its NPIV port, the
# FCF no target, the FC target with its LUNs' inquiry data.
fcdev=5:0:0:vyx2fc_eth4
fc=20:00:02:A7:C3:5A:31:12
check "FCoE identity" has "$out" "FCoE device $fcdev MAC 02A7C35A3112 wwpn $fc wwnn 10:00:02:A7:C3:5A:31:12 name \"vyx2fc v2.3.10 over eth4.1002-fcoe\" driver-loaded 1 identity read"
check "FC host counters, bytes from words" has "$out" "fcoe-statistics $fcdev rx-frames 1440000 rx-bytes 288000000 tx-frames 1080000 tx-bytes 216000000 link-failures 1"
check "physical VN port with its FCF" has "$out" "vn-port Port $fc device $fcdev type physical parent 00:00:00:00:00:00:00:00 fcid 0x010a06 fpma 0E:FC:00:01:0A:06 fabric 10:00:02:A7:D4:0A:0B:0C fcf-mac 02:A7:D0:A4:5B:C1 fcf 20:01:02:A7:D0:A4:5B:C1 speed 10000"
check "NPIV VN port under it" has "$out" "vn-port Port 21:00:02:A7:C3:5A:31:12 device $fcdev type npiv parent $fc fcid 0x010a09"
check "physical port listed first" test "$(grep -o '^vn-port Port [0-9A-F:]*' <<<"$out" | head -2 | tr '\n' ' ')" = "vn-port Port $fc vn-port Port 21:00:02:A7:C3:5A:31:12 "
check "the FC target, the FCF none" test "$(grep -c '^fc-target ' <<<"$out")" = 1
check "FC target" has "$out" "fc-target Target host6_50:2A:7D:20:3B:A0:12:34_4294967295_0 port Port $fc wwnn 50:2A:7D:20:BB:A0:12:34 fcid 0x010b00 luns 2"
check "FC LUN with inquiry data" has "$out" 'fc-lun LUN host6_50:2A:7D:20:3B:A0:12:34_1 unit 1 type 0 vendor "ARDENT" product "StorArray 5100" revision "0512" capacity 204800 node /dev/sd'

# Names are checked before anything runs or is written.
before=$(wc -l <"$calls")
for args in "$dev iqn.bad/../../etc 192.168.50.11:3260 $iface" "$dev $secure 192.168.50.11 $iface" \
            "$dev $secure 192.168.50.11:3260 .." "$dev $secure [fd00::1:3260 $iface" \
            "$dev $(printf 'iqn.2001-05.com.example:x\001y') 192.168.50.11:3260 $iface"; do
  # shellcheck disable=SC2086
  r=$("$hxmodel" iscsi login $args </dev/null) && rc=0 || rc=$?
  check "refused: $args" test "$r/$rc" = "result 1/1"
done
check "refused names run nothing" test "$(wc -l <"$calls")" = "$before"

# A wrong CHAP secret is refused by the target and leaves the node record as it was.
r=$(echo wrong-secret | "$hxmodel" iscsi login $dev $secure 192.168.50.11:3260 $iface --chap qvu-initiator --persist) || true
check "wrong secret refused" test "$r" = "result 1"
check "no session after the refusal" test ! -e "$root/sys/class/iscsi_session/session3"
show=$(real_iscsiadm -m node -T $secure -p 192.168.50.11:3260)
check "record back to manual start" has "$show" "node.startup = manual"
check "record back to no authentication" has "$show" "node.session.auth.authmethod = None"

# The right one logs in, with LUNs, and the real tool reads an automatic CHAP node.
r=$(echo "$secret" | "$hxmodel" iscsi login $dev $secure 192.168.50.11:3260 $iface --chap qvu-initiator --persist)
check "CHAP login" test "$r" = "result 0"
out=$("$hxmodel" storage)
check "session 3 with CHAP" has "$out" "session 3 device $dev target $secure initiator 192.168.50.41:0 portal 192.168.50.11:3260 iface $iface auth chap"
check "its LUN" has "$out" "lun ${secure}_0 unit 0 type 0 vendor \"EXAMPLE\" product \"Secure Disk\""
check "persistent login recorded" has "$out" "persistent-login $secure portal 192.168.50.11:3260 iface $iface"
show=$(real_iscsiadm -m node -T $secure -p 192.168.50.11:3260)
check "real iscsiadm: automatic start" has "$show" "node.startup = automatic"
check "real iscsiadm: CHAP" has "$show" "node.session.auth.authmethod = CHAP"
check "real iscsiadm: user" has "$show" "node.session.auth.username = qvu-initiator"
check "real iscsiadm: secret masked" has "$show" "node.session.auth.password = ********"
# The login's commands, in order; the secret never reaches the call log or the listing.
seq=$(grep -F -- "-T $secure -p 192.168.50.11:3260" "$calls" | tail -12)
expected="iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o show -S
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.startup -v automatic
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.conn[0].startup -v automatic
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.authmethod -v CHAP
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.username -v qvu-initiator
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.password -v ********
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.username_in -v ''
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.password_in -v ''
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.conn[0].iscsi.DataDigest -v None
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.conn[0].iscsi.HeaderDigest -v None
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 --login
iscsiadm -m node -T $secure -p 192.168.50.11:3260 -o update -n node.startup -v automatic -n node.conn[0].startup -v automatic"
check "login sequence (Red Hat: the data digest written off)" test "$seq" = "$expected" || diff <(echo "$expected") <(echo "$seq")
check "secret in no call" lacks "$(cat "$calls")" "$secret"
check "secret in no listing" lacks "$out" "$secret"

# Logout removes the session and its devices.
node=$(grep -o "lun ${secure}_0 .* node /dev/[a-z0-9]*" <<<"$out" | awk '{print $NF}')
r=$("$hxmodel" iscsi logout $dev 3)
check "logout" test "$r" = "result 0"
check "session gone" test ! -e "$root/sys/class/iscsi_session/session3"
check "device node gone" test ! -e "$root$node"

# Mutual CHAP: both names reach the record, neither secret a call.
r=$(printf '%s\n%s\n' "$secret" target-side-secret |
    "$hxmodel" iscsi login $dev $secure 192.168.50.11:3260 $iface --chap qvu-initiator --chap-in array-secure)
check "mutual CHAP login" test "$r" = "result 0"
seq=$(grep -F -- "-T $secure -p 192.168.50.11:3260" "$calls" | tail -12)
expected="iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o show -S
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.startup -v manual
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.conn[0].startup -v manual
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.authmethod -v CHAP
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.username -v qvu-initiator
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.password -v ********
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.username_in -v array-secure
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.session.auth.password_in -v ********
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.conn[0].iscsi.DataDigest -v None
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 -o update -n node.conn[0].iscsi.HeaderDigest -v None
iscsiadm -m node -I $iface -T $secure -p 192.168.50.11:3260 --login
iscsiadm -m node -T $secure -p 192.168.50.11:3260 -o update -n node.startup -v manual -n node.conn[0].startup -v manual"
check "mutual CHAP login sequence" test "$seq" = "$expected" || diff <(echo "$expected") <(echo "$seq")
check "incoming secret in no call" lacks "$(cat "$calls")" target-side-secret
show=$(real_iscsiadm -m node -T $secure -p 192.168.50.11:3260)
check "real iscsiadm: incoming user" has "$show" "node.session.auth.username_in = array-secure"
r=$("$hxmodel" iscsi logout $dev 3)
check "logout after mutual CHAP" test "$r" = "result 0"

# A login through an iface that fails is retried through the device's DHCP iface, and a node the
# database lacks is created first: with the tag of the portal's folder (discovery's record of the
# other port is in it), so that the record joins that folder.
r=$("$hxmodel" iscsi login 5:0:1:vyx2i_eth5 iqn.2001-05.com.example:storage.array1 192.168.50.10:3260 no-such-iface)
check "retry through the DHCP iface" test "$r" = "result 0"
check "node created through the DHCP iface" grep -qxF -- "iscsiadm -m node -I vyx2i.02:a7:c3:5a:31:15 -T iqn.2001-05.com.example:storage.array1 -p 192.168.50.10:3260,1 -o new" "$calls"
check "real iscsiadm: the record in the portal's folder" test "$(real_iscsiadm -m node -T iqn.2001-05.com.example:storage.array1 -I vyx2i.02:a7:c3:5a:31:15 -p 192.168.50.10:3260 | grep -F 'node.tpgt = ')" = "node.tpgt = 1"
# Without authentication the method is None and all four CHAP keys are emptied.
dhcp="-m node -I vyx2i.02:a7:c3:5a:31:15 -T iqn.2001-05.com.example:storage.array1 -p 192.168.50.10:3260 -o update -n"
for kv in "node.session.auth.authmethod -v None" "node.session.auth.username -v ''" \
          "node.session.auth.password -v ''" "node.session.auth.username_in -v ''" \
          "node.session.auth.password_in -v ''"; do
  check "no authentication: $kv" grep -qxF -- "iscsiadm $dhcp $kv" "$calls"
done

# Static targets: added as a node, removed by the exit status of the delete.
r=$("$hxmodel" iscsi add-target iqn.2001-05.com.example:added 192.168.50.12:3260)
check "static target added" test "$r" = "result 0"
check "real iscsiadm lists it" has "$(real_iscsiadm -m node)" "192.168.50.12:3260,1 iqn.2001-05.com.example:added"
r=$("$hxmodel" iscsi remove-target iqn.2001-05.com.example:added)
check "static target removed" test "$r" = "result 0"
check "real iscsiadm no longer knows it" lacks "$(real_iscsiadm -m node)" "iqn.2001-05.com.example:added"

# A login to a node that has its session is refused as the real tool refuses it; a new session
# beside it is another login.
array1=iqn.2001-05.com.example:storage.array1
sessions() { ls "$root/sys/class/iscsi_session"; }
before=$(sessions)
r=$(PATH=${simbin%%:*} iscsiadm -m node -T $array1 -p 192.168.50.10:3260 -I $iface --login 2>&1) && rc=0 || rc=$?
check "second login refused: session exists" test "$rc" = 15
check "refusal names the iface" test "$r" = "iscsiadm: $iface: 1 session requested, but 1 already present.
iscsiadm: Could not log into all portals"
check "no session added by the refusal" test "$(sessions)" = "$before"
r=$(PATH=${simbin%%:*} iscsiadm -m session -r 1 --op new 2>&1) && rc=0 || rc=$?
check "new session beside session 1" test "$rc/$r" = "0/Logging in to [iface: $iface, target: $array1, portal: 192.168.50.10,3260] (multiple)
Login to [iface: $iface, target: $array1, portal: 192.168.50.10,3260] successful."
added=$(comm -13 <(echo "$before") <(sessions))
added=${added#session}
out=$("$hxmodel" storage)
check "the new session in the model" has "$out" "session ${added:-none} device $dev target $array1 initiator 192.168.50.41:0 portal 192.168.50.10:3260"
check "the first one kept" has "$out" "session 1 device $dev target $array1"
r=$("$hxmodel" iscsi logout $dev "${added:-none}") || true
check "logout of the new session" test "$r" = "result 0"
r=$(PATH=${simbin%%:*} iscsiadm -m session -r 9 --op new 2>&1) && rc=0 || rc=$?
check "no new session beside a missing one" test "$rc/$r" = "2/iscsiadm: Could not get session info for sid 9"

# Where the real tool answers offline, the stand-in answers alike.
check "node list as the real tool" same_as_real -m node
check "iface list as the real tool" same_as_real -m iface
for t in storage.array1 storage.array2 storage.secure; do
  check "node record of $t as the real tool" same_as_real -m node -T iqn.2001-05.com.example:$t
done
check "unknown target as the real tool" same_as_real -m node -T iqn.2001-05.com.example:none -p 10.9.9.9:3260

# A software (tcp) record of a target listed before its offload record hides nothing: the target,
# its sessions and its LUNs stay, and so does its origin. On a fresh root: the changes above leave
# sessions that would show the target anyway.
"$hxsim" gen-root "$host" "$root"
for t in "$array1 192.168.50.10:3260" "iqn.2001-05.com.example:storage.array2 [fd00:50::10]:3260"; do
  set -- $t
  check "software record of $1" quietly real_iscsiadm -m node -o new -T "$1" -p "$2" -I default
done
check "software record listed first" test "$(PATH=${simbin%%:*} iscsiadm -m node -T $array1 | grep -m1 transport_name)" = "iface.transport_name = tcp"
out=$("$hxmodel" storage)
check "three targets beside software records" test "$(grep -c '^target ' <<<"$out")" = 3
check "array2's origin from its offload record, listed last" has "$out" "target iqn.2001-05.com.example:storage.array2 origin other-discovery"
check "array1's session" has "$out" "session 1 device $dev target $array1"
check "array2's session" has "$out" "session 2 device $dev target iqn.2001-05.com.example:storage.array2"
check "array1's LUN" has "$out" "lun ${array1}_0 unit 0"
check "array2's LUN" has "$out" "lun iqn.2001-05.com.example:storage.array2_2 unit 2"
exit $fail
