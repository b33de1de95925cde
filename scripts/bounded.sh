# shellcheck shell=bash
# Bounded steps for the test scripts (sourced, not run). Every command that may wait runs
# through `bounded NAME SECONDS COMMAND...`: past its bound the command's whole process group
# gets SIGTERM, then SIGKILL after a grace period, the step's name is printed and the call
# fails. The test command thus fails with a message instead of waiting forever.
#
# VELDRA_TIMEOUT_SCALE (default 1) multiplies every bound: larger on a slow machine, tiny to
# check that a stuck step is caught. VELDRA_DEADLINE (seconds since the epoch, set by
# scripts/test.sh for the whole command) caps every bound so the command ends before it.

VELDRA_TIMEOUT_SCALE=${VELDRA_TIMEOUT_SCALE:-1}
if ! [[ $VELDRA_TIMEOUT_SCALE =~ ^[0-9]*\.?[0-9]+$ ]] ||
  awk -v f="$VELDRA_TIMEOUT_SCALE" 'BEGIN { exit !(f <= 0) }'; then
  echo "VELDRA_TIMEOUT_SCALE must be a positive number, not '$VELDRA_TIMEOUT_SCALE'" >&2
  exit 2
fi

# The messages of a reached bound go to the script's own error output, even where the step's
# error output is redirected to a log. The commands do not inherit this copy: a process that
# outlives its step must not keep the caller's output open.
exec {bounded_stderr}>&2

# Seconds between SIGTERM and SIGKILL once a bound is reached (VELDRA_TIMEOUT_GRACE).
bounded_grace=${VELDRA_TIMEOUT_GRACE:-15}

# bound_seconds SECONDS: the scaled bound, whole seconds, at least 1.
bound_seconds() {
  awk -v s="$1" -v f="$VELDRA_TIMEOUT_SCALE" \
    'BEGIN { b = s * f; r = int(b); if (r < b) r++; if (r < 1) r = 1; print r }'
}

# bounded NAME SECONDS COMMAND...: runs COMMAND (an executable, not a shell function) within
# the scaled bound. Returns COMMAND's status, or 124 after printing NAME when the bound ended
# it.
bounded() {
  local name=$1 limit started status=0
  limit=$(bound_seconds "$2")
  shift 2
  if [ -n "${VELDRA_DEADLINE:-}" ]; then
    local left=$((VELDRA_DEADLINE - $(date +%s)))
    if [ "$left" -lt 1 ]; then
      echo "TIMEOUT: no time left for step '$name' within the test command's overall bound" \
        >&"$bounded_stderr"
      return 124
    fi
    [ "$left" -ge "$limit" ] || limit=$left
  fi
  started=$SECONDS
  # timeout runs the command in a process group of its own, which the terminal's Ctrl-C and a
  # signal to this script do not reach: it runs in the background and a signal that arrives
  # meanwhile is passed on as SIGTERM, then raised here again once the step has ended.
  local caller_traps signal=
  caller_traps=$(trap -p INT TERM HUP)
  timeout --kill-after="$bounded_grace" "$limit" "$@" {bounded_stderr}>&- <&0 &
  bounded_pid=$!
  trap 'signal=INT; kill -TERM "$bounded_pid" 2>/dev/null' INT
  trap 'signal=TERM; kill -TERM "$bounded_pid" 2>/dev/null' TERM
  trap 'signal=HUP; kill -TERM "$bounded_pid" 2>/dev/null' HUP
  # wait returns early when a signal is caught; the step has ended only once it is reaped.
  while :; do
    status=0
    wait "$bounded_pid" 2>/dev/null || status=$?
    kill -0 "$bounded_pid" 2>/dev/null || break
  done
  trap - INT TERM HUP
  eval "$caller_traps"
  if [ -n "$signal" ]; then
    echo "step '$name' ended by SIG$signal" >&"$bounded_stderr"
    kill -s "$signal" "$BASHPID"
    return 128
  fi
  # 124: ended by SIGTERM; 137: it ignored SIGTERM and got SIGKILL after the grace period.
  if { [ $status -eq 124 ] || [ $status -eq 137 ]; } &&
    [ $((SECONDS - started)) -ge "$limit" ]; then
    echo "TIMEOUT: step '$name' did not finish within its bound of $limit s and was ended" \
      >&"$bounded_stderr"
    return 124
  fi
  return $status
}

# step NAME: starts a named step of a stage script and notes how long the previous one took;
# step_times prints the table of the finished steps.
step_names=()
step_durations=()
step_started=
step() {
  step_close
  step_names+=("$*")
  step_started=$SECONDS
  printf '\n== %s (%ds)\n' "$*" "$SECONDS"
}
step_close() {
  if [ -n "$step_started" ]; then
    step_durations+=($((SECONDS - step_started)))
    step_started=
  fi
}
step_times() {
  [ -z "${step_times_printed:-}" ] || return 0
  step_times_printed=1
  step_close
  local i
  echo "step times:"
  for i in "${!step_durations[@]}"; do
    printf '  %5d s  %s\n' "${step_durations[$i]}" "${step_names[$i]}"
  done
}
