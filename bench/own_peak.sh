# shellcheck shell=bash
# Sourced by the benchmarks: own_peak_kib COMMAND... runs the command and prints its own peak
# memory in KiB, its VmHWM read while it runs, so that a child it starts (gs) does not count,
# as it would in /usr/bin/time's figure.
own_peak_kib() {
  "$@" >/dev/null 2>&1 &
  local pid=$! hwm=0 v
  while kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && [ "$v" -gt "$hwm" ] && hwm=$v
    sleep 0.002
  done
  wait "$pid" || true
  echo "$hwm"
}
