# Sourced by test.sh and .ci/run: `stage NAME COMMAND...` runs one stage and prints its wall-clock
# time and the CPU time it used (user + system, children included: on a shared machine the wall
# time alone says little). Every stage line also goes to $QVU_STAGE_LOG, which the outermost
# script creates and prints again at its end, so that a run ends with the times of all its stages,
# those of a script it called included.
if [[ -z "${QVU_STAGE_LOG:-}" ]]; then
  QVU_STAGE_LOG=$(mktemp)
  export QVU_STAGE_LOG
  trap 'sed "s/^/stage: /" "$QVU_STAGE_LOG"; rm -f "$QVU_STAGE_LOG"' EXIT
fi
# CPU milliseconds (user + system) of the finished children of this shell, from `times`, which
# must run in this shell itself (a subshell would not see them).
_stage_cpu_ms() {
  awk 'NR == 2 { s = 0; for (i = 1; i <= NF; i++) { split($i, m, "m"); s += m[1] * 60 + m[2] }
                 printf "%d", s * 1000 }' "$1"
}
stage() {
  local name=$1 start=$SECONDS cpu line status=0 times_file
  shift
  times_file=$(mktemp)
  times >"$times_file"
  cpu=$(_stage_cpu_ms "$times_file")
  "$@" || status=$?
  times >"$times_file"
  local took=$((SECONDS - start)) used=$((($(_stage_cpu_ms "$times_file") - cpu) / 1000))
  rm -f "$times_file"
  line=$(printf '%-16s %3dm%02ds wall, %3dm%02ds CPU' "$name" $((took / 60)) $((took % 60)) \
         $((used / 60)) $((used % 60)))
  ((status == 0)) || line+=" (failed: $status)"
  echo "$line" >>"$QVU_STAGE_LOG"
  echo "stage: $line"
  return "$status"
}
