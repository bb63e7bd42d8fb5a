#!/usr/bin/env bash
# The step record that closes scripts/test.sh: one line per step, in order,
# and a failing status whenever a step failed or did not run, even when the
# last step passed.
# Usage: steps_test.sh STEPS_SH
set -u
steps=$1
fail() { echo "FAILED: $*"; exit 1; }

# A failure early, success last: the summary still fails and names the step.
out=$(source "$steps"
      run_step "build" true
      run_step "sanitizer suite" false
      skip_step "suite" "the build failed"
      run_step "last" true
      steps_summary)
status=$?
echo "$out"
[ "$status" -ne 0 ] || fail "a failed step must fail the summary"
summary=$(sed -n '/^summary:/,$p' <<<"$out")
expected="summary:
  build:           passed
  sanitizer suite: failed
  suite:           not run (the build failed)
  last:            passed
some steps failed"
[ "$summary" = "$expected" ] || fail "summary was:
$summary"

# step_passed tells a passed step from a failed or missing one; with only
# passing steps the summary passes.
out=$(source "$steps"
      run_step "build" true
      run_step "fuzz" false
      step_passed "build" || echo "build not passed?"
      step_passed "fuzz" && echo "fuzz passed?"
      step_passed "suite" && echo "suite passed?")
grep -q '?' <<<"$out" && fail "step_passed: $out"
out=$(source "$steps"; run_step "build" true; run_step "suite" true; steps_summary)
status=$?
[ "$status" -eq 0 ] || fail "passing steps must pass: $out"
tail -n1 <<<"$out" | grep -qx "all steps passed" || fail "last line: $out"
echo "the step summary reports each step and fails when any failed"
