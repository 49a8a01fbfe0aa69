#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 600), JOBS targets at a time (default 2),
# each on its corpus under build/fuzz/corpus (seeded by make_corpus.sh, and kept growing
# from run to run). Prints executions and time per target; inputs that broke something in
# this run are kept under build/fuzz/findings/<target>/, and the script then fails.
# Usage: fuzz/campaign.sh [SECONDS] [JOBS] [TARGET...]
#   CI runs it with 20 seconds; a long campaign with an hour or more. VOKT_FUZZ_BUILD names
#   another folder holding fuzz/<target> binaries (a copy, so that rebuilding does not
#   disturb a long run), VOKT_FUZZ_REBUILD=0 skips the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
seconds=${1:-600}
jobs=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(fuzz_header fuzz_line_reader fuzz_number fuzz_command_line fuzz_move_comments fuzz_keys
            fuzz_raster fuzz_json_report fuzz_box_comments fuzz_frame_lines)

build=${VOKT_FUZZ_BUILD:-build/fuzz}
if [ "$build" = build/fuzz ] && [ "${VOKT_FUZZ_REBUILD:-1}" = 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$jobs" >/dev/null
fi
[ -d "$build/corpus" ] || fuzz/make_corpus.sh "$build/corpus"

max_len() {
  case $1 in
    fuzz_header | fuzz_line_reader | fuzz_move_comments) echo 65536 ;;
    # Past the header window of the box comments, with the box before the text.
    fuzz_box_comments) echo 270000 ;;
    # Past one window of the comment reader, so that header and trailer windows differ.
    fuzz_json_report) echo 140000 ;;
    fuzz_number) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

run() {
  local t=$1 findings=$build/findings/$1 log=$build/logs/$1.log
  rm -rf "$findings"
  mkdir -p "$findings" "$build/logs" "$build/corpus/$t"
  local start=$SECONDS rc=0
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$build/corpus/$t" >"$log" 2>&1 || rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  printf '%-20s %12s executions %8s s  exit %s\n' "$t" "${runs:-?}" $((SECONDS - start)) "$rc"
  return "$rc"
}

status=0
pids=()
for t in "${targets[@]}"; do
  run "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done

found=$(find "$build/findings" -type f | wc -l)
if [ "$status" != 0 ] || [ "$found" != 0 ]; then
  echo "fuzzing found something: see $build/findings and $build/logs"
  find "$build/findings" -type f
  for t in "${targets[@]}"; do grep -h -E 'PROPERTY BROKEN|ERROR|SUMMARY' "$build/logs/$t.log" || true; done
  exit 1
fi
