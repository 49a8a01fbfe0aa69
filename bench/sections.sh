#!/usr/bin/env bash
# Extraction and building of 200 MB sections, against cp/cat of the same bytes, epstool and
# dosepsbin, with peak memory. Usage: bench/sections.sh [path/to/vokt]  (default: a release
# build). RUNS (default 5) sets how many timed runs each command gets; SIZE_MB the section size.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
vokt=${1:-$here/build/release/vokt}
if [ ! -x "$vokt" ]; then
  (cd "$here" && cmake --preset release >/dev/null && cmake --build --preset release --target vokt >/dev/null)
fi
for tool in hyperfine epstool dosepsbin python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
runs=${RUNS:-5}
size_mb=${SIZE_MB:-200}
work=$(mktemp -d /tmp/vokt-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VOKT_DRIVE_C="$work"

# Inputs: a 200 MB TIFF preview (a small real TIFF followed by padding, which TIFF readers
# ignore) and a 200 MB PostScript program (a DSC header and comment lines), each as a file
# of its own and as a section of a DOS EPS with the other one small.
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
for name, data in (("big.tif", tiff(size)), ("big.ps", ps(size)),
                   ("small.tif", tiff(20000)), ("small.ps", ps(20000))):
    with open(name, "wb") as f:
        f.write(data)
eps("bigtiff.eps", ps(20000), tiff(size))
eps("bigps.eps", ps(size), tiff(20000))
PY

# Each case: a name and, per program, the command; every command writes out.* afresh.
declare -a names cmds
add() { names+=("$1"); cmds+=("$2"); }
add "extract TIFF: vokt" "$vokt bigtiff /tout >/dev/null"
add "extract TIFF: cp" "cp big.tif out.tif"
add "extract TIFF: epstool" "epstool --extract-preview bigtiff.eps out.tif >/dev/null"
add "extract TIFF: dosepsbin" "dosepsbin --quiet --tiff-file out.tif bigtiff.eps >/dev/null"
add "extract PS: vokt" "$vokt bigps /eout >/dev/null"
add "extract PS: cp" "cp big.ps out.eps"
add "extract PS: epstool" "epstool --extract-postscript bigps.eps out.eps >/dev/null"
add "extract PS: dosepsbin" "dosepsbin --quiet --eps-file out.eps bigps.eps >/dev/null"
add "build big PS: vokt" "$vokt out /b /ebig.ps /tsmall >/dev/null"
add "build big PS: cat" "cat big.ps small.tif > out.eps"
add "build big PS: epstool" "epstool --add-user-preview small.tif big.ps out.eps >/dev/null"
add "build big TIFF: vokt" "$vokt out /b /esmall.ps /tbig >/dev/null"
add "build big TIFF: cat" "cat small.ps big.tif > out.eps"
add "build big TIFF: epstool" "epstool --add-user-preview big.tif small.ps out.eps >/dev/null"

# The outputs must be right before any of them is timed.
eval "${cmds[0]}" && cmp -s out.tif big.tif || { echo "vokt extracted a wrong TIFF" >&2; exit 1; }
eval "${cmds[4]}" && cmp -s out.eps big.ps || { echo "vokt extracted a wrong PS" >&2; exit 1; }
eval "${cmds[8]}" && [ "$(stat -c %s out.eps)" = $((30 + $(stat -c %s big.ps) + 20000)) ] ||
  { echo "vokt built a wrong file" >&2; exit 1; }

args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
hyperfine --style basic --warmup 1 --runs "$runs" --prepare 'rm -f out.tif out.eps' \
  --export-json times.json "${args[@]}" >hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }
: > memory.txt
for i in "${!names[@]}"; do
  rm -f out.tif out.eps
  eval "/usr/bin/time -f %M -o kib.txt ${cmds[$i]}"
  echo "${names[$i]}	$(cat kib.txt)" >> memory.txt
done

python3 - <<'PY'
import json
times = {r["command"]: r for r in json.load(open("times.json"))["results"]}
mem = dict(line.rstrip("\n").split("\t") for line in open("memory.txt"))
groups = {}
for name in times:
    job, prog = name.split(": ")
    groups.setdefault(job, {})[prog] = name
print(f"{'job':16} {'program':10} {'mean s':>8} {'+-':>6} {'min s':>7} {'peak KiB':>9}  vokt ratio")
ok = True
for job, progs in groups.items():
    v = times[progs["vokt"]]
    for prog, name in progs.items():
        t = times[name]
        ratio = "" if prog == "vokt" else f"{v['mean'] / t['mean']:.2f}x of {prog}"
        print(f"{job:16} {prog:10} {t['mean']:8.3f} {t['stddev']:6.3f} {t['min']:7.3f} "
              f"{mem[name]:>9}  {ratio}")
    base = times[progs.get("cp") or progs.get("cat")]
    if v["mean"] > 1.5 * base["mean"]:
        ok = False; print(f"  BAR MISSED: {job} takes more than 1.5x of cp/cat")
    for other in ("epstool", "dosepsbin"):
        if other in progs and v["mean"] >= times[progs[other]]["mean"]:
            ok = False; print(f"  BAR MISSED: {job} not faster than {other}")
    if int(mem[progs["vokt"]]) >= 8 * 1024:
        ok = False; print(f"  BAR MISSED: {job} peak memory 8 MiB or more")
print("all bars met" if ok else "some bars missed")
PY
