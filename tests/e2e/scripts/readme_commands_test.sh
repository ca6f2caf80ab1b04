#!/usr/bin/env bash
# Runs the README's commands as written against a private copy of the default host with its own
# cimserver: the worked session line by line, the settings import twice, the examples of the
# commands the help leaves out (and that the README names every command word), then the CIM face's
# block as one script, a port of its own put for the README's, from the clone's top as the README's
# readers run them. Checks that each succeeds and the facts it shows, not its words.
# Usage: readme_commands_test.sh SOURCE BUILD
set -euo pipefail
src=$1 build=$2
source "$src/tests/e2e/scripts/private_host.sh"
private_host "$build" default
readme=$src/README.md
hostname=$(xmllint --xpath 'string(/host/system/@hostname)' "$src/sim/hosts/default/host.xml")
[[ -n "$hostname" ]] || fail "no host name in host.xml"

# The indented lines of one README section.
section_lines() {
  awk -v head="## $1" '$0 == head { on = 1; next } /^## / { on = 0 } on && /^    [^ ]/ { sub(/^    /, ""); print }' "$readme"
}

# ./run.sh is scripts/run-sim.sh after the install and the build, which ctest has done.
run_line() { # LINE -> output in $out, status in $status
  local words
  read -ra words <<<"$1"
  [[ ${words[0]} == ./run.sh ]] || fail "not a ./run.sh line: $1"
  status=0
  out=$("$src/scripts/run-sim.sh" "${words[@]:1}" 2>&1) || status=$?
}

mapfile -t session < <(section_lines "A worked session")
((${#session[@]} >= 9)) || fail "the worked session has ${#session[@]} command lines"
mac='' target=''
for line in "${session[@]}"; do
  run_line "$line"
  ((status == 0)) || fail "exit status $status of: $line"$'\n'"$out"
  case "$line" in
    *-showadapter*) shown=$out
      [[ $out == *"$hostname"* ]] || fail "-showadapter does not show the host name $hostname" ;;
    *-portinfo*) mac=$(awk '{print $3}' <<<"$line")
      [[ $shown == *"$mac"* ]] || fail "the session's port $mac is not among -showadapter's ports"
      [[ $out == *"$mac"* ]] || fail "-portinfo does not show $mac" ;;
    *"-portal -add"*) portal=$(awk '{print $6}' <<<"$line") ;;
    *"-portal -listall"*) ;;
    *"-target -login"*) target=$(awk '{print $6}' <<<"$line")
      [[ $(awk '{print $7}' <<<"$line") == "$portal" ]] || fail "the login's portal is not the one added" ;;
    *"-target -listall"*) found=$out ;;
    *"-target -listactive"*)
      [[ $out == *"$target"* ]] || fail "$target is not active after the login" ;;
    *"-target -lunlist"*)
      [[ $out == *EXAMPLE* ]] || fail "-lunlist shows no LUN of the host's array" ;;
    *"-target -sessioninfo"*)
      [[ $out == *"$portal"* ]] || fail "-sessioninfo does not show the session's portal" ;;
    *"-target -logout"*) ;;
    *-getbootconfig*)
      [[ $out == *"Initiator IP Address"* && $out != *"N/A"* ]] || fail "the boot port shows no IPv4 addresses:"$'\n'"$out" ;;
    *) fail "a command the test does not know: $line" ;;
  esac
done
[[ -n "$target" && $found == *"$target"* ]] || fail "the discovery did not find the target the session logs in to"
run_line "./run.sh -iscsi $mac -target -listactive"
((status == 0)) && [[ $out != *"$target"* ]] || fail "$target is still active after the logout"

# The settings import: the README's file, saved where qvucli looks, and its command, run twice
# with the same result: the file's target holds one session after either run.
import_file=$(awk -v head="## Importing settings (-import)" '$0 == head { on = 1; next } /^## / { on = 0 }
  on && $0 == "    <CNA>" { f = 1 } on && f { line = $0; sub(/^    /, ""); print; if (line == "    </CNA>") f = 0 }' "$readme")
[[ $import_file == *"</CNA>"* ]] || fail "the README shows no settings file"
(umask 077 && printf '%s\n' "$import_file" >"$QVU_RUN_WORKDIR/cnadiscovery.xml")
import_target=$(sed -n 's/.*<Target_Name value="\([^"]*\)".*/\1/p' <<<"$import_file")
[[ -n $import_target ]] || fail "the README's settings file logs in to no target"
mapfile -t imports < <(section_lines "Importing settings (-import)" | grep '^\./run\.sh')
[[ ${imports[*]} == *-import* ]] || fail "the import section shows no -import command"
counts=()
for _ in 1 2; do
  for line in "${imports[@]}"; do
    run_line "$line"
    ((status == 0)) && [[ $out == *"The settings import has ended."* ]] || fail "exit status $status of: $line"$'\n'"$out"
  done
  run_line "./run.sh -iscsi $mac -target -getinfo $import_target"
  counts+=("$(awk -F': *' '/Session Count/ { print $2 }' <<<"$out")")
done
[[ ${counts[*]} == "1 1" ]] || fail "the import's target holds ${counts[*]} sessions after the first and the second run"

# The commands the help leaves out, one example each: the answers the README gives for them.
mapfile -t omitted < <(section_lines "Commands and exit statuses")
((${#omitted[@]} >= 6)) || fail "the commands section has ${#omitted[@]} command lines"
unsupported="The operation is not supported for this host or port."
for line in "${omitted[@]}"; do
  run_line "$line"
  case "$line" in
    *" -ping "* | *-portstat*)
      ((status == 3)) && [[ $out == *"$unsupported"* ]] || fail "not the README's answer ($status) of: $line"$'\n'"$out" ;;
    *"-isns -add"*) ((status == 0)) || fail "exit status $status of: $line"$'\n'"$out"
      run_line "./run.sh -iscsi $mac -isns -listall"
      [[ $out == *"$(awk '{print $6}' <<<"$line")"* ]] || fail "the added iSNS server is not listed"$'\n'"$out" ;;
    *"-isns -listall"* | *"-isns -remove"*) ((status == 0)) || fail "exit status $status of: $line"$'\n'"$out" ;;
    *" -debug") ((status == 0)) && [[ $out == *"+++++ QVUAPI_Initialize"* ]] ||
      fail "no trace ($status) from: $line"$'\n'"$out" ;;
    *) fail "a command the test does not know: $line" ;;
  esac
done
# Every word of every command the parser takes, and -debug, is named in the README.
words=$(grep -o '{"-[^"]*"' "$src/cli/command_table.cpp" | tr -d '{"' | tr ' ' '\n' | grep '^-' | sort -u)
words+=$'\n'$(sed -n 's/.*kDebugWord = "\(-[a-z]*\)".*/\1/p' "$src/cli/main.cpp")
(($(wc -w <<<"$words") > 30)) || fail "found only these command words: $words"
for word in $words; do
  grep -qE -- "(^|[^a-z-])$word([^a-z]|\$)" "$readme" || fail "the README does not name $word"
done

# The CIM face: a password of the user's, a port of our own, wbemcli over loopback.
mapfile -t cim < <(section_lines "The CIM face")
script=$(printf '%s\n' "${cim[@]}")
[[ $script == *wbemcli* && $script == *5988* ]] || fail "the CIM face has no wbemcli command on port 5988"
grep -qF "SystemName=\"$hostname\"" "$readme" || fail "the README names another SystemName than $hostname"
port=$(free_port)
script=${script//5988/$port}
script=${script//.\/run.sh/scripts/run-sim.sh}
password="pw-$RANDOM-$RANDOM"
status=0
out=$(cd "$src" && bash -euo pipefail -c "$script" <<<"$password" 2>&1) || status=$?
((status == 0)) || fail "the CIM face's commands failed ($status):"$'\n'"$out"
[[ $out == *QARN_EthernetPort* ]] || fail "wbemcli listed no port:"$'\n'"$out"
[[ $out == *"GetGeneralConfiguration: 0"* ]] || fail "the method call did not succeed:"$'\n'"$out"
[[ $out == *"root/PG_InterOp:QARN_RegisteredProfile.InstanceID=\"QARN:EthernetPort:v1.0.0\""* ]] ||
  fail "wbemcli listed no registered profile:"$'\n'"$out"
[[ $(grep -c '^localhost/root/zezudevar:QARN_EthernetPort\.' <<<"$out") -gt 0 ]] ||
  fail "the profile led to no Ethernet port:"$'\n'"$out"
[[ $out == *"SystemName=\"$hostname\""* ]] || fail "the server's answers do not carry $hostname:"$'\n'"$out"
[[ $out != *"SystemName=\"$(hostname)\""* || $(hostname) == "$hostname" ]] || fail "the server answers with the machine's name"
# The password is stored hashed, owner-only; another password is refused.
passwd=$QVU_RUN_DIR/cimserver.passwd
[[ $(stat -c %a "$passwd") == 600 ]] || fail "the password file is not owner-only"
! grep -qF "$password" "$passwd" || fail "the password file holds the password in the clear"
! /usr/bin/wbemcli ein "http://root:not-$password@localhost:$port/root/zezudevar:QARN_EthernetPort" >/dev/null 2>&1 ||
  fail "a wrong password was accepted"

# The blocks that run qvucli on the FCoE side by hand (the HBA library's README, the top README's
# seams) and with scripts/run-sim.sh: as written, with the private host's root, server and working
# folder and the build under test put for build/ of the clone. Each run shows the port it names.
hand_run() { # README SECTION
  local script line status=0 out wwn
  # Continuation lines are indented further: every indented line of the section counts.
  script=$(awk -v head="## $2" '$0 == head { on = 1; next } /^## / { on = 0 } on && /^    / { sub(/^    /, ""); print }' "$1")
  [[ -n $script ]] || fail "$1 has no commands under \"$2\""
  script=${script//\$top\/build\/sim\/hosts\/default\/root/$QVU_RUN_SYSROOT}
  script=${script//\$top\/build\/run\/default\/cimserver.sock/$QVU_RUN_DIR/cimserver.sock}
  script=${script//cd build\/bin/cd \"$QVU_RUN_WORKDIR\"}
  script=${script//.\/qvucli/$build/bin/qvucli}
  script=${script//\$top\/build\//$build/}
  [[ $script != *'$top/build'* && $script != *"cd build"* ]] || fail "a path of the clone's build is left in:"$'\n'"$script"
  out=$(cd "$src" && bash -euo pipefail -c "$script" 2>&1) || status=$?
  ((status == 0)) || fail "the commands of $1 failed ($status):"$'\n'"$script"$'\n'"$out"
  while read -r line; do
    [[ $line == *-fcoe* ]] || continue
    wwn=$(sed 's/.*-fcoe \([^ ]*\).*/\1/' <<<"$line")
    [[ $out == *"FCoE Port Information : $wwn"* ]] || fail "$1 does not show the port $wwn:"$'\n'"$out"
  done <<<"$script"
}
hand_run "$src/platform/hbaapi/README.md" "Running against it"
hand_run "$readme" "Seams"
out=$(readme=$src/platform/hbaapi/README.md section_lines "Running against it")
[[ $out == *"scripts/run-sim.sh -fcoe"* ]] || fail "the HBA library's README runs no qvucli through scripts/run-sim.sh"

# The simulated hosts' README describes every host there is.
for host in "$src"/sim/hosts/*/host.xml; do
  host=$(basename "$(dirname "$host")")
  grep -qF -- "| \`$host\` |" "$src/sim/README.md" || fail "sim/README.md's host table lacks $host"
done

# Languages: the README's commands make a locale of their own and get the Japanese texts; the
# machine's Japanese locale name gives English.
mapfile -t languages < <(section_lines "Languages")
script=$(printf '%s\n' "${languages[@]}")
[[ $script == *localedef* && $script == *LC_ALL=jp* ]] || fail "the Languages section makes no jp locale"
script=${script//.\/run.sh/scripts/run-sim.sh}
status=0
out=$(cd "$src" && HOME=$work/home bash -euo pipefail -c "$script" 2>&1) || status=$?
((status == 0)) || fail "the Languages section's commands failed ($status):"$'\n'"$out"
japanese=$(grep -F 'id="0x7008"' "$src/core/localization/localization_jp.xml" | sed 's/.*message="\([^"]*\)".*/\1/')
[[ -n $japanese && $out == *"$japanese"* ]] || fail "no Japanese text after the README's commands:"$'\n'"$out"
out=$(LANG=ja_JP.UTF-8 "$src/scripts/run-sim.sh" -help 2>&1)
[[ $out == *Commands:* ]] || fail "LANG=ja_JP.UTF-8 does not give English:"$'\n'"$out"
echo ok
