# Steps of a long run (sourced by scripts/test.sh): each runs in turn, is
# recorded as passed or failed, and `steps_summary` closes the run with one
# line per step, so that a failure early in a long log cannot hide behind a
# later step's success.
#   run_step NAME COMMAND...   run COMMAND, record NAME as passed or failed
#   skip_step NAME WHY         record NAME as not run (counts as a failure)
#   steps_summary              print the lines; status 1 when any step failed
steps_names=()
steps_results=()
steps_failed=0

run_step() {
    local name=$1
    shift
    echo "== $name"
    if "$@"; then
        steps_names+=("$name") steps_results+=(passed)
    else
        steps_names+=("$name") steps_results+=("failed")
        steps_failed=1
    fi
}

skip_step() {
    steps_names+=("$1") steps_results+=("not run ($2)")
    steps_failed=1
}

# True when the step NAME ran and passed.
step_passed() {
    local i
    for i in "${!steps_names[@]}"; do
        [ "${steps_names[$i]}" = "$1" ] && [ "${steps_results[$i]}" = passed ] && return 0
    done
    return 1
}

steps_summary() {
    local i
    echo "summary:"
    for i in "${!steps_names[@]}"; do
        printf '  %-16s %s\n' "${steps_names[$i]}:" "${steps_results[$i]}"
    done
    if [ "$steps_failed" -eq 0 ]; then
        echo "all steps passed"
    else
        echo "some steps failed"
    fi
    return "$steps_failed"
}
