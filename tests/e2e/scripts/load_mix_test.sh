#!/usr/bin/env bash
# Configuration changes beside running diagnostics and job views, on a private copy of the default
# host: three loops of RunDiagnostic, one enumerating CIM_AffectedJobElement names, one setting the
# initiator name through the core, one adding static targets over CIM. No request may hang (a
# collection refreshed while a diagnostic holds one of its instances), and once the loops end a
# diagnostic and the job view still answer.
# Usage: load_mix_test.sh SOURCE BUILD [SECONDS]   (default 45: enough to catch the hang of a
# collection that waited for its holders under its lock, where 20 was not)
set -euo pipefail
src=$1 build=$2 seconds=${3:-45}
source "$src/tests/e2e/scripts/private_host.sh"
private_host "$build" default

password=a-password-for-the-load-test
echo "$password" | "$src/scripts/run-sim.sh" --set-cim-password root
QVU_CIM_HTTP_PORT=$(free_port)
export QVU_CIM_HTTP_PORT
"$src/scripts/run-sim.sh" -about >/dev/null || fail "the server did not start"

host_xml=$src/sim/hosts/default/host.xml
system=$(xmllint --xpath 'string(/host/system/@hostname)' "$host_xml")
ns=root/zezudevar
url="http://root:$password@localhost:$QVU_CIM_HTTP_PORT/$ns"
test_path="$url:CIM_DiagnosticTest.CreationClassName=\"CIM_DiagnosticTest\",Name=\"QARN:TestEEPROM\",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"$system\""
run_arg='RunDiagnostic.ManagedElement='"$ns"':QARN_NetworkController.DeviceID="5:0:0:vyx2nd"'
service_path="$url:QARN_iSCSIConfigurationService.CreationClassName=\"QARN_iSCSIConfigurationService\",Name=\"iSCSIConfigurationService\",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"$system\""
# A hang shows as a request that takes this long; none takes a second when all goes well.
limit=60
hangs=$work/hangs
: >"$hangs"

answered=$work/answered
: >"$answered"

# Runs one request; records it when it does not end in time, and when its answer holds `expect`.
request() {
  local what=$1 expect=$2
  shift 2
  local status=0 out
  out=$(timeout "$limit" "$@" 2>&1) || status=$?
  if ((status == 124)); then
    echo "$what did not answer within $limit s" >>"$hangs"
    return 1
  fi
  ((status != 0)) || [[ $out != *"$expect"* ]] || echo "$what" >>"$answered"
  return 0
}

diagnostics() {
  while ((SECONDS < end)); do
    request RunDiagnostic "RunDiagnostic: 4096" wbemcli cm "$test_path" "$run_arg" || return 0
  done
}
job_view() {
  while ((SECONDS < end)); do
    request "enumerating CIM_AffectedJobElement" "" wbemcli ein "$url:CIM_AffectedJobElement" || return 0
  done
}
initiator_name() {
  local i=0
  while ((SECONDS < end)); do
    i=$((i + 1))
    request "qvucore-call 29" "result=0x0000" env QVU_SIM_HOST="$host_xml" QVU_SYSROOT="$QVU_RUN_SYSROOT" \
      QVU_CIM_SOCKET="$QVU_RUN_DIR/cimserver.sock" QVU_SIM_BIN="$build/sim/bin" \
      "$build/bin/qvucore-call" 29 02:A7:C3:5A:31:11 "InitiatoriScsiName=iqn.2026-12.com.example:load$((i % 2))" ||
      return 0
  done
}
static_targets() {
  local i=0
  while ((SECONDS < end)); do
    i=$((i + 1))
    request AddStaticTarget "AddStaticTarget: 0" wbemcli cm "$service_path" \
      "AddStaticTarget.TargetName=iqn.2001-05.com.example:load$i,TargetAlias=load,Address=192.168.50.21,Socket=3260" ||
      return 0
  done
}

end=$((SECONDS + seconds))
pids=()
for _ in 1 2 3; do
  diagnostics &
  pids+=($!)
done
job_view &
pids+=($!)
initiator_name &
pids+=($!)
static_targets &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done

end=$((SECONDS + 1))  # one more of each, after the loops
request "RunDiagnostic after the loops" "RunDiagnostic: 4096" wbemcli cm "$test_path" "$run_arg" || true
request "CIM_AffectedJobElement after the loops" "CIM_AffectedJobElement" wbemcli ein "$url:CIM_AffectedJobElement" || true
[[ ! -s $hangs ]] || fail "$(sort "$hangs" | uniq -c)"
# Each kind of request was answered as it should be, not refused at once.
for what in RunDiagnostic "enumerating CIM_AffectedJobElement" "qvucore-call 29" AddStaticTarget \
  "RunDiagnostic after the loops" "CIM_AffectedJobElement after the loops"; do
  grep -qxF "$what" "$answered" || fail "no $what was answered as expected"
done
echo ok
