#!/usr/bin/env bash
# Requests that read a port's iSCSI device beside every kind of writer that makes the model be
# rebuilt, all against one server on a private copy of the default host: eight loops of
# `-portinfo`, one of CIM views of the ports, sessions and endpoints, one of listings of the
# target and portal views, and one each of portal adds, initiator names through the core (each
# read back at once), logins and logouts, static targets over CIM, boot and DCB writes. The server
# must live through it (a rebuild that frees a device a request still reads kills it) with nothing
# for the sanitizers to report (each program's report is kept beside the run), every kind of
# request must be answered as it should, a change must show at the next call, no static-target
# add or removal and no listing may fail, no request may fail for a fault (a signal, a
# sanitizer's report, an exit status or answer that is neither its answer nor a refusal the mix
# expects), and no listing may lack a target or portal that was there before the writers began
# (none of them removes one).
# Self tests run beside it all: the library holds the first EEPROM test (a scripted delay), so
# one run stays running on a port of the 1 Gbit adapter for the whole mix, and a loop runs self
# tests on that adapter's other port; a static target added or removed beside them shows so in
# the next listing (the model is rebuilt at once, the runs keeping what they use alive).
# The clients may come from another tree than the server: a sanitizer tree's server and provider
# are what it checks, and the plain clients of the normal tree it was configured beside give the
# mix the pace of real ones (instrumented, each start of a client cost more than its request).
# Usage: concurrent_rebuild_test.sh SOURCE BUILD [SECONDS [CLIENT_BUILD]]   (default 40, BUILD)
# CLIENT_BUILD's bin/qvucli and bin/qvucore-call are what the loops run (the crash test gives
# wrappers that make runs die: concurrent_rebuild_crash_test.sh).
set -euo pipefail
src=$1 build=$2 seconds=${3:-40} clients=${4:-$2}
source "$src/tests/e2e/scripts/private_host.sh"
private_host "$build" default
# The host's own description with the library's hold of the first EEPROM test, images beside it.
mkdir "$work/host"
ln -s "$src/sim/hosts/default/images" "$work/host/images"
sed 's|</host>|  <script><delay call="HxapiTestEEPROMEx" ms="600000"/></script>\n</host>|' \
  "$src/sim/hosts/default/host.xml" >"$work/host/host.xml"
export QVU_RUN_HOST_XML=$work/host/host.xml
# Every program's sanitizer report lands beside the run, so that one of a server that died is kept.
for var in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
  export "$var=${!var:+${!var}:}log_path=$work/sanitizer"
done

password=a-password-for-the-rebuild-test
echo "$password" | "$src/scripts/run-sim.sh" --set-cim-password root
QVU_CIM_HTTP_PORT=$(free_port)
export QVU_CIM_HTTP_PORT
"$src/scripts/run-sim.sh" -about >/dev/null || fail "the server did not start"
pid=$(server_pid)

mac=02:A7:C3:5A:31:11 boot_port=02:A7:C3:5A:31:15 fcoe_port=20:00:02:A7:C3:5A:31:12
array10=iqn.2001-05.com.example:storage.array10
host_xml=$src/sim/hosts/default/host.xml
system=$(xmllint --xpath 'string(/host/system/@hostname)' "$host_xml")
url="http://root:$password@localhost:$QVU_CIM_HTTP_PORT/root/zezudevar"
service_path="$url:QARN_iSCSIConfigurationService.CreationClassName=\"QARN_iSCSIConfigurationService\",Name=\"iSCSIConfigurationService\",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"$system\""
boot_answers=$'n\nn\n3\n5\n192.168.50.46\n255.255.255.0\n192.168.50.254\niqn.1994-05.com.redhat:qvu-sim-01\ny\n192.168.50.11\n3260\n1\niqn.2001-05.com.example:storage.array10\nn\ny\nn\ny\n'
dcb_answers=$'y\ny\ny\ny\n3,4\ny\nFCoE:3,iSCSI:4\n40\n60\n0\n0\n0\n0\n0\n0\ny\n0:0,1,2,1:3,4,5,6,7\ny\n'
limit=60
hangs=$work/hangs answered=$work/answered stale=$work/stale missing=$work/missing failed=$work/failed
faults=$work/faults refused=$work/refused
: >"$failed"
: >"$faults"
: >"$refused"
: >"$hangs"
: >"$answered"
: >"$stale"
: >"$missing"

# The refusals the mix expects, each a kind of request ("*": any) and the text that says it, with
# the client's status of a refusal (qvucli 3, qvucore-call 1): a server or a port that another
# writer holds told as busy, and a logout of the target when the login before it opened no
# session (one refused as busy). Any other failure of a request is a fault.
refusals=(
  "*|The CIM server is busy and turned the request away; nothing was changed."
  "*|The port is busy with a self test; nothing was changed."
  "*|The port is busy with another change; nothing was changed."
  "-target -logout|The target has no session on this port."
)
refusal_status() { [[ $1 == "qvucore-call"* ]] && echo 1 || echo 3; }
expected_refusal() {
  local what=$1 status=$2 out=$3 row
  ((status == $(refusal_status "$what"))) || return 1
  [[ $out != *Sanitizer* ]] || return 1
  for row in "${refusals[@]}"; do
    [[ ${row%%|*} == "*" || ${row%%|*} == "$what" ]] && [[ $out == *"${row#*|}"* ]] && return 0
  done
  return 1
}
# Sorts the end of one run (`status`, answer `out`) of a request of kind `what` that was to answer
# with status 0 and `expect` in its answer: answered, refused as the mix expects, or a fault.
sort_end() {
  local what=$1 expect=$2 status=$3 out=$4 why
  if ((status == 0)) && [[ $out == *"$expect"* && $out != *Sanitizer* ]]; then
    echo "$what" >>"$answered"
  elif expected_refusal "$what" "$status" "$out"; then
    echo "$what" >>"$refused"
  else
    if ((status > 128)); then why="killed by signal $((status - 128))"
    elif [[ $out == *Sanitizer* ]]; then why="a sanitizer's report"
    else why="exit status $status"
    fi
    echo "$what: $why: $(head -c 300 <<<"${out//$'\n'/ }")" >>"$faults"
  fi
}
# Runs one request (standard input from $input) and sorts its end; records it when it does not
# end in time (and answers 1).
input=/dev/null
request() {
  local what=$1 expect=$2
  shift 2
  local status=0 out
  out=$(timeout "$limit" "$@" <"$input" 2>&1) || status=$?
  if ((status == 124)); then
    echo "$what did not answer within $limit s" >>"$hangs"
    return 1
  fi
  sort_end "$what" "$expect" "$status" "$out"
}
# As run-sim.sh runs qvucli, against the server it started.
cd "$QVU_RUN_WORKDIR"
cli=(env QVU_SIM_HOST="$host_xml" QVU_SYSROOT="$QVU_RUN_SYSROOT" QVU_CIM_SOCKET="$QVU_RUN_DIR/cimserver.sock"
  QVU_SIM_BIN="$build/sim/bin" QVU_HBA_VENDOR_LIB="$clients/lib/libqvuhbavendor.so" QVU_SIM_HOSTNAME="$system"
  "$src/platform/hbaapi/with-hba-conf.sh" "$clients/bin/qvucli")
core=(env QVU_SIM_HOST="$host_xml" QVU_SYSROOT="$QVU_RUN_SYSROOT" QVU_CIM_SOCKET="$QVU_RUN_DIR/cimserver.sock"
  QVU_SIM_BIN="$build/sim/bin" "$clients/bin/qvucore-call")
loop() {
  local i=0
  while ((SECONDS < end)); do
    i=$((i + 1))
    "$@" "$i" || return 0
  done
}
portinfo() { request "-portinfo" "iSCSI Port Information : $mac" "${cli[@]}" -iscsi "$mac" -portinfo; }
portal_add() { request "-portal -add" "" "${cli[@]}" -iscsi "$mac" -portal -add 192.168.50.10 3260; }
# Under the whole load a change shows at the next call: the rebuild it asks for is not put off.
initiator_name() {
  local name=iqn.2026-12.com.example:c$(($1 % 2)) status=0 out
  out=$(timeout "$limit" "${core[@]}" 29 "$mac" "InitiatoriScsiName=$name" 2>&1) || status=$?
  if ((status == 124)); then
    echo "qvucore-call 29 did not answer within $limit s" >>"$hangs"
    return 1
  fi
  sort_end "qvucore-call 29" "result=0x0000" "$status" "$out"
  ((status == 0)) || return 0
  status=0
  out=$(timeout "$limit" "${core[@]}" 28 "$mac" 2>&1) || status=$?
  if ((status == 124)); then
    echo "qvucore-call 28 did not answer within $limit s" >>"$hangs"
    return 1
  fi
  sort_end "qvucore-call 28" "result=0x0000" "$status" "$out"
  ((status != 0)) || [[ $out == *"InitiatoriScsiName=$name"* ]] || echo "qvucore-call 28 after setting $name" >>"$stale"
}
login() {
  if (($1 % 2)); then
    input=<(echo y) request "-target -login" "" "${cli[@]}" -iscsi "$mac" -target -login "$array10" 192.168.50.10
  else
    request "-target -logout" "" "${cli[@]}" -iscsi "$mac" -target -logout "$array10" 0
  fi
}
# Runs one request into $out; records it when it does not end in time (and answers 1), answers 2
# when it ended with another status than 0.
answer() {
  local what=$1 status=0
  shift
  out=$(timeout "$limit" "$@" 2>&1) || status=$?
  if ((status == 124)); then
    echo "$what did not answer within $limit s" >>"$hangs"
    return 1
  fi
  ((status == 0)) || return 2
}
# Beside the self tests, a target added is in the next listing and one removed is not.
static_target() {
  local name=iqn.2001-05.com.example:rebuild$((($1 + 1) / 2))-end method status=0 out
  if (($1 % 2)); then
    method=AddStaticTarget
    answer $method wbemcli cm "$service_path" \
      "AddStaticTarget.TargetName=$name,TargetAlias=rebuild,Address=192.168.50.21,Socket=3260" || status=$?
  else
    method=RemoveStaticTarget
    answer $method wbemcli cm "$service_path" "RemoveStaticTarget.TargetName=$name" || status=$?
  fi
  ((status != 1)) || return 1
  if ((status != 0)) || [[ $out != *"$method: 0"* ]]; then
    echo "$method of $name: ${out//$'\n'/ }" >>"$failed"
    return 0
  fi
  echo $method >>"$answered"
  answer "a listing after $method" wbemcli ein "$url:QARN_iSCSITargetProtocolEndpoint" || status=$?
  ((status != 1)) || return 1
  if ((status != 0)); then
    echo "a listing after $method: ${out//$'\n'/ }" >>"$failed"
    return 0
  fi
  if [[ $method == AddStaticTarget && $out != *"$name"* ]]; then
    echo "a listing after adding a target lacked it" >>"$stale"
  elif [[ $method == RemoveStaticTarget && $out == *"$name"* ]]; then
    echo "a listing after removing a target held it" >>"$stale"
  fi
}
# Self tests on the other port of the adapter whose first port the held run has.
self_test() { request RunDiagnostic "RunDiagnostic: 4096" wbemcli cm "$self_test_path" "$(self_test_on 3:0:1:vyx2nd)"; }
views=(QARN_PhysicalPort QARN_iSCSISession QARN_iSCSIInitiatorProtocolEndpoint CIM_IPProtocolEndpoint)
view() { request "CIM views" "" wbemcli ei "$url:${views[$(($1 % ${#views[@]}))]}"; }
# The targets and portal addresses listed before the writers began; every listing beside them
# holds each of them (a static target the writer removes meanwhile leaves the others standing).
listed=(QARN_iSCSITargetProtocolEndpoint CIM_IPProtocolEndpoint)
for cls in "${listed[@]}"; do
  wbemcli ein "$url:$cls" | sort >"$work/before.$cls"
  [[ -s $work/before.$cls ]] || fail "no $cls was listed before the mix"
done
listing() {
  local cls=${listed[$(($1 % ${#listed[@]}))]} out status=0
  out=$(timeout "$limit" wbemcli ein "$url:$cls" 2>&1) || status=$?
  if ((status == 124)); then
    echo "a listing of $cls did not answer within $limit s" >>"$hangs"
    return 1
  fi
  if ((status != 0)); then
    echo "a listing of $cls: ${out//$'\n'/ }" >>"$failed"
    return 0
  fi
  echo "listings" >>"$answered"
  comm -23 "$work/before.$cls" <(sort <<<"$out") | sed "s/^/$cls listed without /" >>"$missing"
}
boot_write() { input=<(printf %s "$boot_answers") request "-setbootconfig" "" "${cli[@]}" -iscsi "$boot_port" -setbootconfig; }
dcb_write() { input=<(printf %s "$dcb_answers") request "-setdcb" "" "${cli[@]}" -fcoe "$fcoe_port" -setdcb; }

# The held run, on the first port of the 1 Gbit adapter, which no other loop writes; it holds
# the port from before its test is called until the mix ends.
self_test_path="$url:CIM_DiagnosticTest.CreationClassName=\"CIM_DiagnosticTest\",Name=\"QARN:TestEEPROM\",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"$system\""
self_test_on() { echo "RunDiagnostic.ManagedElement=root/zezudevar:QARN_NetworkController.DeviceID=\"$1\""; }
wbemcli cm "$self_test_path" "$(self_test_on 3:0:0:vyx2nd)" | grep -qF "RunDiagnostic: 4096" || fail "the held self test did not start"
for _ in $(seq 600); do
  grep -qF HxapiTestEEPROMEx "$QVU_RUN_SYSROOT/var/lib/hxsim/delayed.calls" 2>/dev/null && break
  sleep 0.1
done
grep -qF HxapiTestEEPROMEx "$QVU_RUN_SYSROOT/var/lib/hxsim/delayed.calls" || fail "the held self test never ran"

end=$((SECONDS + seconds))
pids=()
for _ in 1 2 3 4 5 6 7 8; do
  loop portinfo &
  pids+=($!)
done
for writer in view listing portal_add initiator_name login static_target boot_write dcb_write self_test; do
  loop "$writer" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

reports=$(find "$work" -maxdepth 1 -name 'sanitizer.*' | sort)
if [[ -n $reports ]]; then
  for r in $reports; do head -60 "$r" >&2; done
  fail "the sanitizers reported $(wc -w <<<"$reports") time(s)"
fi
[[ $(server_pid) == "$pid" ]] && kill -0 "$pid" 2>/dev/null || fail "the server died under the mix"
[[ ! -s $hangs ]] || fail "$(sort "$hangs" | uniq -c)"
[[ ! -s $failed ]] || fail "$(wc -l <"$failed") static-target change(s) or listing(s) failed: $(sort "$failed" | uniq -c | head -20)"
[[ ! -s $faults ]] || fail "$(wc -l <"$faults") request(s) failed for a fault, by kind: $(cut -d: -f1-2 "$faults" | sort | uniq -c)
the first of each kind: $(sort -t: -k1,1 -u "$faults" | head -20)"
[[ ! -s $stale ]] || fail "a change did not show at the next call: $(sort "$stale" | uniq -c)"
[[ ! -s $missing ]] || fail "listings lacked what was there: $(sort "$missing" | uniq -c)"
for what in -portinfo "CIM views" listings "-portal -add" "qvucore-call 29" "-target -login" AddStaticTarget RemoveStaticTarget -setbootconfig -setdcb RunDiagnostic; do
  grep -qxF -- "$what" "$answered" || fail "no $what was answered as expected"
done
echo "ok: answered in $seconds s:"
sort "$answered" | uniq -c
if [[ -s $refused ]]; then
  echo "refused as the mix expects:"
  sort "$refused" | uniq -c
fi
