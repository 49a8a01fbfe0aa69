#!/usr/bin/env bash
# What confining gs costs: VOKT beside gs alone on the named file, each pair in one hyperfine
# run with the ratio printed.
# - one file at 72 dpi (/b /r /p72) against gs rendering the file with -dEPSCrop (bar: 1.10x);
# - one file at 300 dpi (bar: 1.20x: VOKT also packs and writes a TIFF of megabytes);
# - one /a against gs's bbox device on the file (bar: 1.10x);
# - 100 files at 72 dpi against xargs -P$(nproc) over that gs command (bar: 1.15x).
# BASELINE=/path/to/vokt adds another build of VOKT to each run (one without the
# confinement, say), so that the confinement's own share shows.
# Usage: bench/confinement.sh [path/to/vokt] (default: a release build). RUNS (default 10).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
for tool in hyperfine gs python3 xargs; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
samples=${VOKT_SAMPLES_DIR:-$here/../shared/samples}
for f in gs-tiger.eps exiftool-PostScript.eps; do
  [ -f "$samples/$f" ] || { echo "no $samples/$f" >&2; exit 1; }
done
runs=${RUNS:-10}
baseline=${BASELINE:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/vokt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export VOKT_DRIVE_C="$work"
cp "$samples/gs-tiger.eps" fig.eps
# /a on a drawing whose box it can measure (the tiger's background fills its whole canvas).
cp "$samples/exiftool-PostScript.eps" box.orig
chmod u+w fig.eps box.orig
gs="gs -q -dSAFER -dBATCH -dNOPAUSE"

ratio() { # json name-of-vokt name-of-min bar
  python3 - "$@" <<'PY'
import json, statistics, sys
data, a, b, bar = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
r = {x["command"]: x for x in json.load(open(data))["results"]}
ma, mb = r[a]["mean"], r[b]["mean"]
da, db = statistics.median(r[a]["times"]), statistics.median(r[b]["times"])
print(f"{a}: {ma * 1000:.0f} ms, {b}: {mb * 1000:.0f} ms: ratio {ma / mb:.3f}x mean, "
      f"{da / db:.3f}x median (bar: {bar})")
PY
}

# One hyperfine run: VOKT, the baseline when given, and the least work.
pair() { # json label vokt-command min-command bar [prepare]
  local json=$1 label=$2 v=$3 min=$4 bar=$5 prepare=${6:-true}
  local extra=()
  [ -n "$baseline" ] && extra=(-n "$label: baseline" "${v//$vokt/$baseline}")
  hyperfine -N --runs "$runs" --warmup 2 --export-json "$json" --prepare "$prepare" \
    -n "$label: vokt" "$v" "${extra[@]}" -n "$label: gs" "$min" >/dev/null
  ratio "$json" "$label: vokt" "$label: gs" "$bar"
  [ -z "$baseline" ] || ratio "$json" "$label: vokt" "$label: baseline" "the confinement's share"
}

for dpi in 72 300; do
  "$vokt" out /b /efig /r "/p$dpi" >/dev/null 2>&1 || { echo "vokt failed at $dpi dpi" >&2; exit 1; }
  bar=1.10x
  [ "$dpi" = 300 ] && bar=1.20x
  pair "r$dpi.json" "one file $dpi dpi" "$vokt out /b /efig /r /p$dpi" \
    "sh -c '$gs -sDEVICE=ppmraw -r$dpi -dEPSCrop -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile=- fig.eps | cat >/dev/null'" \
    "$bar"
done

pair a.json "one /a" "$vokt box.eps /a" "sh -c '$gs -sDEVICE=bbox box.eps 2>/dev/null'" 1.10x \
  "cp box.orig box.eps"

mkdir batch out
for i in $(seq 1 100); do cp fig.eps "batch/f$i.eps"; done
pair batch.json "100 files 72 dpi" "sh -c \"$vokt 'out\\\\' /b '/ebatch\\\\*.eps' /r >/dev/null\"" \
  "sh -c \"ls batch/*.eps | xargs -P$(nproc) -I{} sh -c '$gs -sDEVICE=ppmraw -r72 -dEPSCrop -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile=- {} | cat >/dev/null'\"" \
  1.15x "rm -f out/*"
built=$(find out -name '*.eps' | wc -l)
[ "$built" = 100 ] || { echo "the batch built $built files" >&2; exit 1; }
