# Stages of a test run, for scripts/test-all.sh (source this file):
#   stage <id> <title> [--needs <id>[,<id>...]] -- <command> [<argument>...]
#   stages_summary    # a line per stage and the totals; returns 1 when anything failed
# Each stage runs even after another failed, except one that needs a stage that did not pass (a
# set-up or a build): it is reported as skipped instead of being run against a stale build. A
# command runs in a subshell with errexit and pipefail; its output is shown as it comes and kept in
# $STAGE_LOGS/<n>-<id>.log, from which the tests it ran are counted, summed over the stage:
#  - node --test's TAP totals: "# pass N"; "# fail N" and "# cancelled N" as failed; "# skipped N"
#    and "# todo N" as skipped;
#  - ctest's "N% tests passed, N tests failed out of N", less the skipped tests it lists.
# A stage that reports no tests counts as a stage only.

STAGE_LOGS=${STAGE_LOGS:-build-logs/test-all}
rm -rf "$STAGE_LOGS"
mkdir -p "$STAGE_LOGS"

_stage_lines=()
declare -A _stage_result _stage_title
_stages_passed=0 _stages_failed=0 _stages_skipped=0
_tests_passed=0 _tests_failed=0 _tests_skipped=0

# Prints "<passed> <failed> <skipped>" for the tests a log reports, or nothing.
_stage_test_counts() {
  awk '
    { sub(/\r$/, "") }
    /^# (pass|fail|cancelled|skipped|todo) [0-9]+$/ { found = 1; node[$2] += $3 }
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ {
      found = 1; ctest_failed += $4; ctest_total += $9
    }
    /^[ \t]+[0-9]+ - .* \((Skipped|Disabled)\)$/ { ctest_skipped += 1 }
    END {
      if (!found) exit
      printf "%d %d %d\n", node["pass"] + ctest_total - ctest_failed - ctest_skipped,
        node["fail"] + node["cancelled"] + ctest_failed,
        node["skipped"] + node["todo"] + ctest_skipped
    }' "$1"
}

# Runs a command with its output in a log, shown as it grows, and sets _stage_status. The tail
# follows a sentinel that is killed when the command ends, or that ends with this shell (an
# interrupt then leaves no tail behind). The caller's errexit is off meanwhile, so that a failed
# command ends the stage and not the run; `||` would not do, as it turns errexit off inside too.
_stage_run() {
  local log=$1 errexit=${-//[^e]/}
  shift
  : >"$log"
  (while kill -0 $$ 2>/dev/null; do sleep 1; done) &
  local sentinel=$!
  tail -n +1 -s 0.2 -f --pid="$sentinel" "$log" &
  local display=$!
  set +e
  (set -eo pipefail; "$@") >>"$log" 2>&1
  _stage_status=$?
  kill "$sentinel"
  wait "$display" "$sentinel" 2>/dev/null
  [ -z "$errexit" ] || set -e
}

stage() {
  local id=$1 title=$2 needs=""
  shift 2
  if [ "$1" = --needs ]; then
    needs=$2
    shift 2
  fi
  [ "$1" = -- ] && shift
  _stage_title[$id]=$title
  printf '\n=== %s\n' "$title"

  local need missing=()
  for need in ${needs//,/ }; do
    [ "${_stage_result[$need]:-}" = PASS ] || missing+=("\"${_stage_title[$need]:-$need}\"")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local joined
    joined=$(printf ', %s' "${missing[@]}")
    echo "skipped: needs ${joined:2}, which did not pass"
    _stage_result[$id]=SKIP
    _stages_skipped=$((_stages_skipped + 1))
    _stage_lines+=("SKIP         $title (needs ${joined:2}, which did not pass)")
    return 0
  fi

  local log started=$SECONDS counts detail=""
  log=$(printf '%s/%02d-%s.log' "$STAGE_LOGS" $((${#_stage_lines[@]} + 1)) "$id")
  _stage_run "$log" "$@"
  local elapsed=$((SECONDS - started))
  counts=$(_stage_test_counts "$log")
  if [ -n "$counts" ]; then
    local passed failed skipped
    read -r passed failed skipped <<<"$counts"
    _tests_passed=$((_tests_passed + passed))
    _tests_failed=$((_tests_failed + failed))
    _tests_skipped=$((_tests_skipped + skipped))
    detail="tests: $passed passed, $failed failed, $skipped skipped"
  fi
  local result=PASS
  if [ "$_stage_status" -ne 0 ]; then
    result=FAIL
    detail="exit status $_stage_status${detail:+; $detail}; log: $log"
    _stages_failed=$((_stages_failed + 1))
  else
    _stages_passed=$((_stages_passed + 1))
  fi
  _stage_result[$id]=$result
  _stage_lines+=("$(printf '%s %3d:%02d  %s%s' "$result" $((elapsed / 60)) $((elapsed % 60)) \
    "$title" "${detail:+ ($detail)}")")
}

stages_summary() {
  printf '\n=== summary (logs in %s)\n' "$STAGE_LOGS"
  printf '%s\n' "${_stage_lines[@]}"
  printf 'overall: stages %d passed, %d failed, %d skipped; ' \
    "$_stages_passed" "$_stages_failed" "$_stages_skipped"
  printf 'tests %d passed, %d failed, %d skipped\n' \
    "$_tests_passed" "$_tests_failed" "$_tests_skipped"
  [ "$_stages_failed" -eq 0 ]
}
