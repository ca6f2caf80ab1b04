# Sourced by the shell tests that check many things in one run: each failed check is named and the
# run goes on; the script ends with `exit $fail`.
fail=0
check() {  # description, then a command that must succeed
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    fail=1
  fi
}
has() { grep -qF -- "$2" <<<"$1"; }   # text, then what it must contain
lacks() { ! grep -qF -- "$2" <<<"$1"; }
