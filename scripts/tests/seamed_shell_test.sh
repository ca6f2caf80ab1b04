#!/usr/bin/env bash
# The suite in a shell that exported the seams of a by-hand simulated run (the README's "Seams"
# set: QVU_SIM_HOST, QVU_SYSROOT, QVU_SIM_BIN, QVU_CIM_SOCKET, QVU_SIM_HOSTNAME, and the HBA
# vendor library): test programs whose tests run on the machine or set each seam they need pass
# as in a clean shell (their helper programs, such as base64 and xmllint, are the machine's), and
# scripts/ctest.sh hands its tests none of the seams, keeping the build's knobs.
# Usage: seamed_shell_test.sh SOURCE BUILD with-benchmarks|without-benchmarks
set -euo pipefail
src=$1 build=$2 benchmarks=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qvu-seamed-shell.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export QVU_SIM_HOST=$src/sim/hosts/default/host.xml QVU_SYSROOT=$build/sim/hosts/default/root
export QVU_SIM_BIN=$build/sim/bin QVU_CIM_SOCKET=$build/run/default/cimserver.sock
QVU_SIM_HOSTNAME=$(xmllint --xpath 'string(/host/system/@hostname)' "$QVU_SIM_HOST")
export QVU_SIM_HOSTNAME QVU_HBA_VENDOR_LIB=$build/lib/libqvuhbavendor.so
export QVU_FWUPDATE_DIR=/var/lib/qvu/fwupdate QVU_RUN_DIR=$work/run QVU_UPDATE_GOLDEN=1

# A representative set: the CIM server's parts (a base64 oracle and the default socket), the
# system root, the program runner, the XML parser and CIM-XML codec (xmllint and python3 oracles),
# the model's parsers (the machine's sg_inq and shell tools).
for program in cimserver_test sysroot_test run_program_test xmlparser_test cimxml_test model_parsers_test; do
  [[ -x $build/tests/$program ]] || fail "$program is not built"
  (cd "$work" && TZ=UTC "$build/tests/$program" --gtest_brief=1 >"$work/$program.log" 2>&1) ||
    fail "$program fails in a shell with the seams exported:"$'\n'"$(grep -E -A8 'Failure|FAILED' "$work/$program.log" | head -60)"
done

# The benchmarks that time the machine's own programs (the JVM; tftp and in.tftpd), run by plain
# ctest in the same shell (in a tree that builds them: the sanitizer and fuzz trees leave them out).
[[ $benchmarks == with-benchmarks || $benchmarks == without-benchmarks ]] || fail "give with-benchmarks or without-benchmarks"
[[ $benchmarks == without-benchmarks ]] ||
(cd "$work" && ctest --test-dir "$build" -R '^bench_(jni|tftp)_smoke$' --no-tests=error --output-on-failure \
  >"$work/bench.log" 2>&1) || fail "the benchmarks' smoke runs fail with the seams exported:"$'\n'"$(tail -40 "$work/bench.log")"

# scripts/ctest.sh: a suite of one test that prints what of QVU_* it was handed.
mkdir "$work/suite"
cat >"$work/suite/CTestTestfile.cmake" <<CMAKE
add_test(environment /bin/sh -c "env | grep '^QVU_' | sort >'$work/handed'")
CMAKE
# Its shell holds the seams above and four knobs, none of the knobs this suite itself was run with
# (CI's cache folders and stage log).
(
  for variable in $(compgen -e); do
    case $variable in
      QVU_SIM_HOST | QVU_SYSROOT | QVU_SIM_BIN | QVU_CIM_SOCKET | QVU_SIM_HOSTNAME | QVU_HBA_VENDOR_LIB | \
        QVU_FWUPDATE_DIR | QVU_RUN_DIR | QVU_UPDATE_GOLDEN) ;;
      QVU_*) unset "$variable" ;;
    esac
  done
  QVU_JOBS=1 QVU_CI=0 QVU_CCACHE=1 QVU_FUZZ_SECONDS=1 "$src/scripts/ctest.sh" "$work/suite" >"$work/ctest.log" 2>&1
) || fail "scripts/ctest.sh: $(cat "$work/ctest.log")"
handed=$(cut -d= -f1 "$work/handed" | tr '\n' ' ')
[[ $handed == "QVU_CCACHE QVU_CI QVU_FUZZ_SECONDS QVU_JOBS " ]] ||
  fail "scripts/ctest.sh handed its tests $handed(only the knobs QVU_CCACHE QVU_CI QVU_FUZZ_SECONDS QVU_JOBS were to stay)"
echo ok
