#!/usr/bin/env bash
# Checks scripts/bounded.sh, which every step of the test command runs through: a command
# within its bound keeps its own status, a stuck command (one that ignores SIGTERM included,
# with its children) is ended near its bound with the step named, the scale and the overall
# deadline cap the bounds, and a bad scale is refused. Prints each failed check; exits 1 if
# any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# run_bounded NAME SECONDS COMMAND...: runs bounded in a fresh shell with a 1 s grace period;
# sets status, elapsed and messages (the error output).
run_bounded() {
  local started=$SECONDS
  status=0
  VELDRA_TIMEOUT_GRACE=1 bash -c 'source "$0"; bounded "$@"' "$root/scripts/bounded.sh" "$@" \
    >"$work/out" 2>"$work/err" || status=$?
  elapsed=$((SECONDS - started))
  messages=$(cat "$work/err")
}

# A command within its bound: its own status, no message.
for case in "true:0" "false:1" "exit 124:124" "exit 137:137" "exit 3:3"; do
  run_bounded "quick step" 30 bash -c "${case%%:*}"
  [ "$status" -eq "${case##*:}" ] || fail "'${case%%:*}' returned $status, not ${case##*:}"
  [[ $messages != *TIMEOUT* ]] || fail "'${case%%:*}' within its bound reported: $messages"
done

# A stuck command: 124, the step named, ended near its bound.
run_bounded "stuck step" 1 sleep 100
[ "$status" -eq 124 ] || fail "a stuck command returned $status, not 124"
[[ $messages == *"TIMEOUT: step 'stuck step'"* ]] || fail "the stuck step is not named: $messages"
[ "$elapsed" -le 10 ] || fail "a stuck command with a 1 s bound took $elapsed s"

# A command that ignores SIGTERM, and its child: both end by SIGKILL after the grace period.
run_bounded "deaf step" 1 bash -c "trap '' TERM; sleep 100 & echo \$! >'$work/child'; wait"
[ "$status" -eq 124 ] || fail "a command ignoring SIGTERM returned $status, not 124"
[[ $messages == *"'deaf step'"* ]] || fail "the step ignoring SIGTERM is not named: $messages"
[ "$elapsed" -le 10 ] || fail "a command ignoring SIGTERM took $elapsed s to end"
# Ended means gone or a zombie (where no subreaper collects orphans, one stays).
sleep 0.2
child_state=$(ps -o stat= -p "$(cat "$work/child")" 2>/dev/null || true)
if [ -n "$child_state" ] && [[ $child_state != Z* ]]; then
  fail "the child of the stuck command is still running ($child_state)"
  kill -KILL "$(cat "$work/child")"
fi

# A signal to the script (CI cancelling a job) ends the running step at once and then the
# script, as it would without the bound.
started=$SECONDS
VELDRA_TIMEOUT_GRACE=1 bash -c 'source "$0"
  bounded "long step" 100 bash -c "echo \$\$ >$1/step; exec sleep 100"
  echo after' "$root/scripts/bounded.sh" "$work" >"$work/out" 2>"$work/err" &
script=$!
sleep 1
kill -TERM $script
status=0
wait $script || status=$?
elapsed=$((SECONDS - started))
[ "$status" -eq 143 ] || fail "a script stopped by SIGTERM during a step exited with $status"
[ "$elapsed" -le 10 ] || fail "a script stopped by SIGTERM during a step took $elapsed s to end"
grep -q "'long step' ended by SIGTERM" "$work/err" || fail "the stopped step is not named"
! grep -q after "$work/out" || fail "the script went on after SIGTERM"
step_state=$(ps -o stat= -p "$(cat "$work/step")" 2>/dev/null || true)
if [ -n "$step_state" ] && [[ $step_state != Z* ]]; then
  fail "the step's command outlived the script stopped by SIGTERM"
  kill -KILL "$(cat "$work/step")"
fi

# The scale multiplies the bounds, rounded up to whole seconds, at least 1.
for case in "1:300:300" "0.01:300:3" "0.5:3:2" "2:45:90" "0.001:60:1"; do
  IFS=: read -r scale seconds expected <<<"$case"
  got=$(VELDRA_TIMEOUT_SCALE=$scale bash -c 'source "$0"; bound_seconds "$1"' \
    "$root/scripts/bounded.sh" "$seconds")
  [ "$got" = "$expected" ] || fail "scale $scale of $seconds s gave $got, not $expected"
done
VELDRA_TIMEOUT_SCALE=0.01 run_bounded "scaled step" 200 sleep 100
[ "$status" -eq 124 ] && [ "$elapsed" -le 10 ] ||
  fail "a 200 s bound scaled by 0.01 ended with $status after $elapsed s"

# The overall deadline caps a step's bound, and a step after it does not run at all.
VELDRA_DEADLINE=$(($(date +%s) + 2)) run_bounded "late step" 100 sleep 100
[ "$status" -eq 124 ] && [ "$elapsed" -le 10 ] ||
  fail "a step capped by a deadline 2 s away ended with $status after $elapsed s"
VELDRA_DEADLINE=$(($(date +%s) - 1)) run_bounded "too late" 100 touch "$work/ran"
[ "$status" -eq 124 ] || fail "a step after the deadline returned $status, not 124"
[ ! -e "$work/ran" ] || fail "a step after the deadline ran"
[[ $messages == *"'too late'"* ]] || fail "the step after the deadline is not named: $messages"

# A scale that is not a positive number is refused.
for scale in abc 0 -1 "" 1e3; do
  status=0
  VELDRA_TIMEOUT_SCALE=$scale bash -c 'source "$0"' "$root/scripts/bounded.sh" \
    2>"$work/err" || status=$?
  if [ -z "$scale" ]; then
    [ "$status" -eq 0 ] || fail "an empty scale (the default) was refused"
  else
    [ "$status" -eq 2 ] || fail "scale '$scale' was accepted"
    grep -q "VELDRA_TIMEOUT_SCALE" "$work/err" || fail "scale '$scale': no message naming it"
  fi
done

if [ $failures -ne 0 ]; then
  echo "bounded_test: $failures check(s) failed"
  exit 1
fi
echo "bounded_test: all checks passed"
