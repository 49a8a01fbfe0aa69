#!/usr/bin/env bash
# A batch's pool of gs workers against one gs per file, each pair in one hyperfine run with
# the ratio, over 1,000 small real figures made here by matplotlib, gnuplot, graphviz and
# groff (2 to 50 KB each):
# - vokt '*.eps' /a and /v against xargs -P$(nproc) over the per-file gs bbox command (bar:
#   0.35x each);
# - vokt 'out\' /b '/e*.eps' /r at 72 dpi against xargs -P$(nproc) over the per-file gs raster
#   command (bar: 0.5x);
# - 100 copies of the tiger with a 2 MB preview: /a against OLD, a build of the commit before
#   the pool, when given (bar: 1.0x);
# - VOKT's own peak memory with 15 workers (bar: under 10 MB), and no gs left once the batch
#   has ended, also after the interrupt key.
# Usage: bench/gs_pool.sh [path/to/vokt [path/to/old/vokt]] (default: a release build).
# RUNS (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/own_peak.sh
. "$here/bench/own_peak.sh"
# shellcheck source=bench/ratio.sh
. "$here/bench/ratio.sh"
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
old=${2:-}
samples=${VOKT_SAMPLES_DIR:-$here/../shared/samples}
for tool in hyperfine gs python3 xargs gnuplot dot groff; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
/usr/bin/python3 -c 'import matplotlib' || { echo "missing: python3-matplotlib" >&2; exit 1; }
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/vokt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export VOKT_DRIVE_C="$work"
mkdir figs.orig

# 250 figures of each kind, each with data of its own.
/usr/bin/python3 - <<'PY'
import matplotlib
matplotlib.use("ps")
import matplotlib.pyplot as plt
import numpy as np
for i in range(250):
    fig, ax = plt.subplots(figsize=(4, 3))
    x = np.linspace(0, 10, 40 + i % 60)
    ax.plot(x, np.sin(x * (1 + i / 100)), label=f"run {i}")
    ax.legend(framealpha=1)
    fig.savefig(f"figs.orig/mpl{i:03d}.eps")
    plt.close(fig)
PY
{
  echo 'set terminal postscript eps color'
  for i in $(seq 0 249); do
    printf 'set output "figs.orig/gp%03d.eps"\n' "$i"
    printf 'plot sin(x*%s) title "curve %d", cos(x) with points\n' "1.$i" "$i"
  done
} | gnuplot
for i in $(seq 0 249); do
  n=$(printf %03d "$i")
  echo "digraph g { a -> b$i; b$i -> c; a -> c$i; c$i -> d$((i % 7)); }" | dot -Teps > "figs.orig/dot$n.eps"
  printf '.PS\nbox "node %d"\narrow\ncircle "c"\narrow\nellipse "e%d"\n.PE\n' "$i" "$i" |
    groff -p -Tps > "figs.orig/groff$n.eps"
done
echo "$(find figs.orig -name '*.eps' | wc -l) figures, $(du -sk figs.orig | cut -f1) KiB"

gs="gs -q -dSAFER -dBATCH -dNOPAUSE -sstdout=%stderr"
# shellcheck disable=SC2016 # the $1 is the written scripts' own
printf '#!/bin/sh\nexec %s -sDEVICE=bbox -dDEVICEWIDTHPOINTS=7800 -dDEVICEHEIGHTPOINTS=7800 -dFIXEDMEDIA -c "<</PageOffset [3600 3600]>> setpagedevice" -_ < "$1" 2>/dev/null\n' \
  "$gs" > gsbox
# shellcheck disable=SC2016
printf '#!/bin/sh\nexec %s -sDEVICE=ppmraw -r72 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile=/dev/null -_ < "$1" 2>/dev/null\n' \
  "$gs" > gsraster
chmod +x gsbox gsraster
fresh="sh -c 'rm -rf figs out; cp -r figs.orig figs; mkdir out'"

echo "== 1,000 figures ($(nproc) processors)"
hyperfine -N -i --runs "$runs" --warmup 1 --export-json figs.json \
  --prepare "$fresh" -n "vokt '*.eps' /a" "sh -c \"cd figs && $vokt '*.eps' /a >/dev/null\"" \
  --prepare "$fresh" -n "vokt '*.eps' /v" "sh -c \"cd figs && $vokt '*.eps' /v >/dev/null\"" \
  --prepare "$fresh" -n "xargs -P gs bbox" "sh -c \"cd figs && ls | xargs -P$(nproc) -n1 ../gsbox\"" \
  --prepare "$fresh" -n "vokt /b /r" "sh -c \"$vokt 'out\\' /b '/efigs\\*.eps' /r >/dev/null\"" \
  --prepare "$fresh" -n "xargs -P gs raster" \
  "sh -c \"cd figs && ls | xargs -P$(nproc) -n1 ../gsraster\"" >/dev/null || true
ratio figs.json "vokt '*.eps' /a" "xargs -P gs bbox" 0.35x
ratio figs.json "vokt '*.eps' /v" "xargs -P gs bbox" 0.35x
ratio figs.json "vokt /b /r" "xargs -P gs raster" 0.5x

# The processes of vokt and gs whose environment names this run's drive.
left() {
  local n=0 e exe
  while read -r e; do
    exe=$(readlink "${e%/environ}/exe" 2>/dev/null || true)
    case "$exe" in */gs | "$vokt") n=$((n + 1)) ;; esac
  done < <(grep -l "VOKT_DRIVE_C=$work" /proc/[0-9]*/environ 2>/dev/null || true)
  echo "$n"
}
eval "$fresh"
echo "VOKT's own peak memory, 1,000 figures /a with 15 workers: $(cd figs && VOKT_JOBS=15 own_peak_kib "$vokt" '*.eps' /a) KiB (bar: under 10240 KiB)"
echo "processes of the run left after it: $(left)"
eval "$fresh"
# A job in the background of a script starts with the interrupt key ignored, and VOKT keeps
# it so: the run is given the default back, as an interactive shell would give it.
(cd figs && exec python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$vokt" '*.eps' /a >/dev/null 2>&1) &
pid=$!
sleep 0.3
kill -INT "$pid"
status=0
wait "$pid" || status=$?
echo "processes of the run left after the interrupt key: $(left) (the run ended with $status; 255 when it was interrupted)"

if [ -n "$old" ] && [ -f "$samples/gs-tiger.eps" ]; then
  echo "== 100 tigers with a 2 MB preview, against $old"
  cp "$samples/gs-tiger.eps" tiger.eps
  "$vokt" tiger2 /b /etiger /r6u /p100 >/dev/null
  mkdir tigers.orig
  for i in $(seq -w 1 100); do cp tiger2.eps "tigers.orig/t$i.eps"; done
  hyperfine -N -i --runs "$runs" --warmup 1 --export-json tigers.json \
    --prepare "sh -c 'rm -rf tigers; cp -r tigers.orig tigers'" -n "vokt /a" \
    "sh -c \"cd tigers && $vokt '*.eps' /a >/dev/null 2>&1\"" \
    --prepare "sh -c 'rm -rf tigers; cp -r tigers.orig tigers'" -n "old /a" \
    "sh -c \"cd tigers && $old '*.eps' /a >/dev/null 2>&1\"" >/dev/null || true
  ratio tigers.json "vokt /a" "old /a" 1.0x
fi
