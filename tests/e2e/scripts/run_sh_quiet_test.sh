#!/usr/bin/env bash
# ./run.sh's standard output is qvucli's alone; its build says nothing when there is nothing to
# do, shows its progress when there is, and its errors when it fails; a call with nothing to do
# still catches a changed source or CMake file, a missing package and a missing locale. The real
# scripts run on a small project of their own (scratch_project.sh), the machine's package and
# locale tools (and sudo) replaced by stand-ins that log their calls.
# Usage: run_sh_quiet_test.sh SOURCE
set -euo pipefail
src=$1
top=$(mktemp -d "${TMPDIR:-/tmp}/qvu-run-sh.XXXXXX")
trap 'rm -rf "$top"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$src/tests/e2e/scripts/scratch_project.sh"
scratch_project "$src" "$top" cmake ninja-build
mkdir "$top/fakes"

# The machine's tools as setup.sh sees them: every package installed except those in
# $FAKE_MISSING, the en_US.UTF-8 locale present unless $FAKE_NO_LOCALE; a user who is not root,
# whose every sudo call is only logged (nothing of the machine is installed or written).
log=$top/fakes.log
cat >"$top/fakes/dpkg-query" <<'SH'
#!/usr/bin/env bash
echo "dpkg-query $*" >>"$FAKE_LOG"
for pkg in "${@:3}"; do
  [[ " $FAKE_MISSING " == *" $pkg "* ]] || echo "$pkg install ok installed"
done
SH
cat >"$top/fakes/locale" <<'SH'
#!/bin/sh
printf 'C\nC.utf8\nPOSIX\n'
[ -n "$FAKE_NO_LOCALE" ] || echo en_US.utf8
SH
printf '#!/bin/sh\necho 1000\n' >"$top/fakes/id"
printf '#!/bin/sh\necho "sudo $*" >>"$FAKE_LOG"\ncat >/dev/null\n' >"$top/fakes/sudo"
chmod +x "$top/fakes/"*
export PATH="$top/fakes:$PATH" FAKE_LOG=$log FAKE_MISSING= FAKE_NO_LOCALE=

# case | expected status | what standard error must hold (a regex; "" = nothing) | what the
# machine's tools must have been asked (a regex over their log; "" = one dpkg-query, nothing else;
# "-" = nothing at all: once the machine was found complete, setup.sh starts no tool until the
# package database, the package list or the locales change)
cases=(
  "first build|0|Linking C executable|"
  "nothing to do|0||-"
  "nothing to do again|0||-"
  "a source changed|0|Building C object|-"
  "a source added|0|Building C object.*second\.c|-"
  "a CMake file changed|0|Linking C executable.*other|-"
  "the package list changed|0||"
  "a package missing|0|setup: installing ninja-build|sudo apt-get install .* ninja-build"
  "the locale missing|0|setup: generating en_US.UTF-8|sudo locale-gen"
  "a source that does not compile|nonzero|error|-"
  "an unknown host|nonzero|no simulated host named \"nosuch\"|-"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name want err asked <<<"$row"
  case "$name" in
    "a source changed") echo 'int main(void) { return 1 - 1; }' >"$top/main.c" ;;
    "a source added") echo 'int second(void) { return 2; }' >"$top/second.c" ;;
    "a CMake file changed") echo 'add_executable(other main.c)' >>"$top/CMakeLists.txt" ;;
    "the package list changed") touch "$top/scripts/packages.txt" ;;
    # On a machine, removing a package or a locale rewrites the package database or the locale
    # archive, which ends the mark; the fakes here change neither, so the mark goes by hand.
    "a package missing") FAKE_MISSING=ninja-build; rm -f "$QVU_SETUP_CHECKED" ;;
    "the locale missing") FAKE_MISSING= FAKE_NO_LOCALE=1; rm -f "$QVU_SETUP_CHECKED" ;;
    "a source that does not compile")
      FAKE_NO_LOCALE=
      echo 'int main(void) { return undeclared_name; }' >"$top/main.c" ;;
  esac
  host=default
  [[ $name != "an unknown host" ]] || host=nosuch
  : >"$log"
  status=0
  QVU_RUN_HOST=$host QVU_CCACHE= "$top/run.sh" -about >"$top/out" 2>"$top/err" || status=$?
  if [[ $want == 0 ]]; then
    ((status == 0)) || fail "$name: exit status $status: $(cat "$top/err")"
    [[ $(cat "$top/out") == "qvucli -about" ]] || fail "$name: standard output is not qvucli's alone: $(cat "$top/out")"
  else
    ((status != 0)) || fail "$name: a failed build let run.sh go on"
    [[ ! -s "$top/out" ]] || fail "$name: something on standard output: $(cat "$top/out")"
  fi
  if [[ -z $err ]]; then
    [[ ! -s "$top/err" ]] || fail "$name: the build printed: $(cat "$top/err")"
  else
    grep -qE "$err" "$top/err" || fail "$name: standard error lacks /$err/: $(cat "$top/err")"
  fi
  if [[ $asked == - ]]; then
    [[ ! -s "$log" ]] || fail "$name: the machine's tools were asked: $(cat "$log")"
    continue
  fi
  [[ $(grep -c '^dpkg-query' "$log") == 1 ]] || fail "$name: not one dpkg-query over all packages: $(cat "$log")"
  if [[ -z $asked ]]; then
    ! grep -q '^sudo' "$log" || fail "$name: installed although nothing was missing: $(cat "$log")"
  else
    grep -qE "$asked" "$log" || fail "$name: the tools were not asked /$asked/: $(cat "$log")"
  fi
done
echo ok
