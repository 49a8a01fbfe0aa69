#!/usr/bin/env bash
# /a and /v beside the least work for the same result, each pair in one hyperfine run with
# the ratio:
# - one file: vokt fig.eps /a against cat feeding the same gs bbox command and box_min.c
#   writing the box lines (bar: 1.10x);
# - 100 files: vokt '*.eps' /a and /v against xargs -P$(nproc) over that gs command
#   (bar: 1.15x);
# - a 200 MB file whose box is already exact: vokt big.eps /a against that gs command fed
#   by cat plus one more read of the file (bar: no more).
# BASELINE=/path/to/vokt adds another build of VOKT to the one file's run, side by side.
# Usage: bench/exact_box.sh [path/to/vokt] (default: a release build). RUNS (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/own_peak.sh
. "$here/bench/own_peak.sh"
# shellcheck source=bench/ratio.sh
. "$here/bench/ratio.sh"
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
for tool in hyperfine gs cc python3 xargs; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
runs=${RUNS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/vokt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/box_min" "$here/bench/box_min.c" -lm
cd "$work"
export VOKT_DRIVE_C="$work"
gs="gs -q -dSAFER -dBATCH -dNOPAUSE -sstdout=%stderr -sDEVICE=bbox -dDEVICEWIDTHPOINTS=7800"
# gs reads its program from standard input with -_ (buffered), as fast as vokt's framing
# reads the file through /dev/stdin; -f - and %stdin read a pipe a byte at a time.
gs="$gs -dDEVICEHEIGHTPOINTS=7800 -dFIXEDMEDIA -c '<</PageOffset [3600 3600]>> setpagedevice' -_"

# A drawing of some weight: 2000 filled and stroked paths.
python3 - <<'PY'
import random
r = random.Random(7)
body = []
for i in range(2000):
    x, y = r.uniform(100, 450), r.uniform(100, 650)
    body.append(f"{x:.2f} {y:.2f} moveto {r.uniform(-40,40):.2f} {r.uniform(-40,40):.2f} rlineto "
                f"{r.uniform(-40,40):.2f} {r.uniform(-40,40):.2f} rlineto closepath "
                f"{r.random():.2f} setgray fill\n")
open("fig.orig", "w").write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n"
                            "%%EndComments\n" + "".join(body) + "showpage\n%%EOF\n")
PY

echo "== one file"
baseline=()
[ -z "${BASELINE:-}" ] ||
  baseline=(--prepare 'cp fig.orig fig.eps' -n "baseline fig.eps /a" "$BASELINE fig.eps /a")
# A run of 45 ms: four times as many runs as the others, for a ratio that means something.
hyperfine -N --runs "$((runs * 4))" --warmup 3 --export-json one.json \
  --prepare 'cp fig.orig fig.eps' -n "vokt fig.eps /a" "$vokt fig.eps /a" "${baseline[@]}" \
  --prepare 'cp fig.orig fig.eps' -n "cat | gs | box_min" \
  "sh -c \"cat fig.eps | $gs 2>&1 >/dev/null | ./box_min fig.eps\"" >/dev/null
ratio one.json "vokt fig.eps /a" "cat | gs | box_min" 1.10x
[ -z "${BASELINE:-}" ] || ratio one.json "baseline fig.eps /a" "cat | gs | box_min" 1.10x
# What a batch does once before it gives any gs a file, and the pipe does not: the check of
# gs's version (one file's gs says its revision itself).
hyperfine -N --runs "$runs" --warmup 1 --export-json probe.json -n "gs --version" "gs --version" \
  >/dev/null
python3 -c "import json; r = json.load(open('probe.json'))['results'][0]; \
print(f\"gs --version (the probe): {r['mean']*1000:.1f} ms\")"

echo "== 100 files ($(nproc) processors)"
# shellcheck disable=SC2016 # the $1 is the written script's own
printf '#!/bin/sh\nexec %s < "$1" 2>/dev/null\n' "$gs" > gs1
chmod +x gs1
mkdir -p many.orig
for i in $(seq -w 1 100); do cp fig.orig "many.orig/f$i.eps"; done
hyperfine -N --runs "$runs" --warmup 1 --export-json many.json \
  --prepare "sh -c 'rm -rf many; cp -r many.orig many'" -n "vokt '*.eps' /a" \
  "sh -c \"cd many && $vokt '*.eps' /a >/dev/null\"" \
  --prepare "sh -c 'rm -rf many; cp -r many.orig many'" -n "xargs -P gs" \
  "sh -c \"cd many && ls *.eps | xargs -P$(nproc) -n1 ../gs1\"" \
  --prepare 'true' -n "vokt '*.eps' /v" "sh -c \"cd many && $vokt '*.eps' /v >/dev/null\"" \
  >/dev/null
ratio many.json "vokt '*.eps' /a" "xargs -P gs" 1.15x
ratio many.json "vokt '*.eps' /v" "xargs -P gs" 1.15x

echo "== 200 MB, box already exact"
python3 - <<'PY'
src = open("fig.orig").read()
head, rest = src.split("%%EndComments\n")
filler = ("% " + "x" * 97 + "\n") * 10000
with open("big.eps", "w") as f:
    f.write(head + "%%EndComments\n")
    size = len(head)
    while size < 200_000_000:
        f.write(filler)
        size += len(filler)
    f.write(rest)
PY
"$vokt" big.eps /a >/dev/null
hyperfine -N --runs "$runs" --warmup 1 --export-json big.json \
  -n "vokt big.eps /a" "$vokt big.eps /a" \
  -n "cat | gs, cat" "sh -c \"cat big.eps | $gs 2>/dev/null; cat big.eps >/dev/null\"" >/dev/null
ratio big.json "vokt big.eps /a" "cat | gs, cat" "1.0x"
"$vokt" big.eps /a | tail -1
# VOKT's own peak memory, not gs's.
for f in fig big; do
  [ $f = fig ] && cp fig.orig fig.eps
  echo "VOKT's own peak memory, $f.eps /a: $(own_peak_kib "$vokt" $f.eps /a) KiB (bar: under 8192 KiB)"
done
