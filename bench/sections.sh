#!/usr/bin/env bash
# Extraction and building of 200 MB sections. Each job is one hyperfine run of VOKT beside
# the minimum programs of bench/min_copy.c (the least work for the same output file, three
# ways: the source mapped with 1 MiB writes, 1 MiB read/write, copy_file_range) and the
# other tools of the field; it prints VOKT's ratio to the fastest minimum program and the
# peak memory. A last run holds the extraction with standard output a terminal (script -qc)
# against the same extraction to a file.
# Usage: bench/sections.sh [path/to/vokt]  (default: a release build). RUNS (default 10) sets
# how many timed runs each command gets; SIZE_MB the size of the big sections.
# Bars: at most 1.10x of the fastest minimum program, faster than epstool and dosepsbin, a
# terminal at most 1.2x of a file, peak memory under 8 MiB.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
for tool in hyperfine epstool dosepsbin python3 /usr/bin/time cc script; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
runs=${RUNS:-10}
size_mb=${SIZE_MB:-200}
work=$(mktemp -d /tmp/vokt-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/min_copy" "$here/bench/min_copy.c"
cd "$work"
export VOKT_DRIVE_C="$work"

# Inputs: a 200 MB TIFF preview (a small real TIFF followed by padding, which TIFF readers
# ignore) and a 200 MB PostScript program (a DSC header and comment lines), each as a file
# of its own and as a section of a DOS EPS with the other one small (so that the big
# section lies at offset 30 or 20030, neither of them page-aligned); a 20 MB TIFF for the
# build.
python3 - "$size_mb" <<'PY'
import os, struct, sys
size = int(sys.argv[1]) * 1000 * 1000
tiff_head = (b"II*\x00\x08\x00\x00\x00\x08\x00"
             b"\x00\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00"   # width 1
             b"\x01\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00"   # height 1
             b"\x02\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00"   # 8 bits
             b"\x03\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00"   # no compression
             b"\x06\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00"   # black is zero
             b"\x11\x01\x04\x00\x01\x00\x00\x00\x6e\x00\x00\x00"   # strip at 110
             b"\x16\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00"   # one row per strip
             b"\x17\x01\x04\x00\x01\x00\x00\x00\x01\x00\x00\x00"   # one byte
             b"\x00\x00\x00\x00")
def ps(n):
    head = (b"%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 100 100\r\n%%EndComments\r\n"
            b"0 0 moveto 100 100 lineto stroke\r\n")
    tail = b"showpage\r\n%%EOF\r\n"
    line = b"% " + b"x" * 76 + b"\r\n"
    body = n - len(head) - len(tail)
    return head + line * (body // len(line)) + b"%" * (body % len(line) - 2) + b"\r\n" + tail
def tiff(n):
    return tiff_head + b"\x80" + bytes(n - len(tiff_head) - 1)
def eps(name, p, t):
    with open(name, "wb") as f:
        f.write(struct.pack("<IiiiiiiH", 0xC6D3D0C5, 30, len(p), 0, 0, 30 + len(p), len(t), 0xFFFF))
        f.write(p)
        f.write(t)
for name, data in (("big.tif", tiff(size)), ("big.ps", ps(size)), ("mid.tif", tiff(size // 10)),
                   ("small.tif", tiff(20000)), ("small.ps", ps(20000))):
    with open(name, "wb") as f:
        f.write(data)
eps("bigtiff.eps", ps(20000), tiff(size))
eps("bigps.eps", ps(size), tiff(20000))
PY

# The outputs must be right before anything is timed.
check() { cmp -s "$1" "$2" || { echo "$3 wrote a wrong $1" >&2; exit 1; }; }
for m in mmap rw cfr; do
  ./min_copy $m x bigtiff.eps tiff out.tif && check out.tif big.tif "min_copy $m"
  ./min_copy $m x bigps.eps ps out.eps && check out.eps big.ps "min_copy $m"
  ./min_copy $m b want.eps big.ps mid.tif
done
"$vokt" bigtiff /tout >/dev/null && check out.tif big.tif vokt
"$vokt" bigps /eout >/dev/null && check out.eps big.ps vokt
"$vokt" out /b /ebig.ps /tmid >/dev/null && check out.eps want.eps vokt
script -qc "$vokt bigtiff /tout" /dev/null >/dev/null && check out.tif big.tif "vokt on a terminal"

fresh="sh -c 'rm -f out.tif out.eps; sync'"
# One job: its name, then "program=command" pairs; hyperfine runs them without a shell.
job() {
  local name=$1; shift
  local args=() pair
  for pair in "$@"; do args+=(-n "$name: ${pair%%=*}" "${pair#*=}"); done
  hyperfine -N --style basic --warmup 2 --runs "$runs" --prepare "$fresh" \
    --export-json "job$((++jobs)).json" "${args[@]}" >>hyperfine.log 2>&1 ||
    { cat hyperfine.log; exit 1; }
  for pair in "$@"; do
    rm -f out.tif out.eps
    /usr/bin/time -f %M -o kib.txt sh -c "exec ${pair#*=} >/dev/null"
    echo "$name: ${pair%%=*}	$(cat kib.txt)" >> memory.txt
  done
}
jobs=0
: > memory.txt
: > hyperfine.log
mins() { local m; for m in mmap rw cfr; do echo "min $m=./min_copy $m $*"; done; }
mapfile -t m <<<"$(mins x bigtiff.eps tiff out.tif)"
job "extract TIFF" "vokt=$vokt bigtiff /tout" "${m[@]}" \
  "epstool=epstool --extract-preview bigtiff.eps out.tif" \
  "dosepsbin=dosepsbin --quiet --tiff-file out.tif bigtiff.eps"
mapfile -t m <<<"$(mins x bigps.eps ps out.eps)"
job "extract PS" "vokt=$vokt bigps /eout" "${m[@]}" \
  "epstool=epstool --extract-postscript bigps.eps out.eps" \
  "dosepsbin=dosepsbin --quiet --eps-file out.eps bigps.eps"
mapfile -t m <<<"$(mins b out.eps big.ps mid.tif)"
job "build 200 MB PS + 20 MB TIFF" "vokt=$vokt out /b /ebig.ps /tmid" "${m[@]}" \
  "epstool=epstool --add-user-preview mid.tif big.ps out.eps"
mapfile -t m <<<"$(mins b out.eps small.ps big.tif)"
job "build 200 MB TIFF" "vokt=$vokt out /b /esmall.ps /tbig" "${m[@]}" \
  "epstool=epstool --add-user-preview big.tif small.ps out.eps"
job "extract TIFF, terminal" \
  "vokt to a file=script -qc '$vokt bigtiff /tout >stars.txt' /dev/null" \
  "vokt on a terminal=script -qc '$vokt bigtiff /tout' /dev/null" \
  "min rw on a terminal=script -qc './min_copy rw x bigtiff.eps tiff out.tif --stars' /dev/null"

python3 - "$jobs" <<'PY'
import json, sys
mem = dict(line.rstrip("\n").split("\t") for line in open("memory.txt"))
ok = True
print(f"{'job':30} {'program':20} {'mean s':>8} {'+-':>6} {'min s':>7} {'peak KiB':>9}  ratio")
for j in range(1, int(sys.argv[1]) + 1):
    res = json.load(open(f"job{j}.json"))["results"]
    job = res[0]["command"].split(": ")[0]
    t = {r["command"].split(": ", 1)[1]: r for r in res}
    minimum = [p for p in t if p.startswith("min ") and "terminal" not in p]
    base = min(minimum, key=lambda p: t[p]["mean"]) if minimum else "vokt to a file"
    for prog, r in t.items():
        ratio = f"{r['mean'] / t[base]['mean']:.2f}x of {base}" if prog != base else "(base)"
        print(f"{job:30} {prog:20} {r['mean']:8.3f} {r['stddev']:6.3f} {r['min']:7.3f} "
              f"{mem[job + ': ' + prog]:>9}  {ratio}")
    vokt = "vokt on a terminal" if "terminal" in job else "vokt"
    bar = 1.2 if "terminal" in job else 1.10
    if t[vokt]["mean"] > bar * t[base]["mean"]:
        ok = False; print(f"  BAR MISSED: {job}: {vokt} above {bar}x of {base}")
    for other in ("epstool", "dosepsbin"):
        if other in t and t[vokt]["mean"] >= t[other]["mean"]:
            ok = False; print(f"  BAR MISSED: {job}: not faster than {other}")
    for prog in t:
        if prog.startswith("vokt") and int(mem[job + ": " + prog]) >= 8 * 1024:
            ok = False; print(f"  BAR MISSED: {job}: {prog} peak memory 8 MiB or more")
print("all bars met" if ok else "some bars missed")
PY
