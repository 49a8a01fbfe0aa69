#!/usr/bin/env bash
# Previews rendered with Ghostscript (/r). Each job is one hyperfine run of VOKT beside the
# minimum program: the same gs command that VOKT runs, fed the same framed PostScript by
# cat and its raster drained by cat > /dev/null; epstool's own preview beside them. It
# prints VOKT's ratio to the minimum program; then VOKT's own peak memory (not gs's) while
# it renders a letter page at 600 dpi.
# Usage: bench/render.sh [path/to/vokt]  (default: a release build). RUNS (default 10) sets
# how many timed runs each command gets; FILES (default 100) the size of the batch.
# Bars: one file at most 1.10x of the minimum program; 100 files at 72 dpi at most 1.15x of
# xargs -P$(nproc) over the minimum program; VOKT's own peak memory under 8 MiB.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/own_peak.sh
. "$here/bench/own_peak.sh"
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
for tool in hyperfine epstool gs python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
samples=${VOKT_SAMPLES_DIR:-$here/../shared/samples}
[ -f "$samples/gs-tiger.eps" ] || { echo "no $samples/gs-tiger.eps" >&2; exit 1; }
runs=${RUNS:-10}
files=${FILES:-100}
gs=$(command -v gs)
work=$(mktemp -d /tmp/vokt-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VOKT_DRIVE_C="$work"
cp "$samples/gs-tiger.eps" tiger.eps

# A large figure through eps2write: thousands of filled and stroked shapes and text.
python3 - <<'PY'
import random
random.seed(19)
with open("large.ps", "w") as f:
    f.write("%!PS\n/Helvetica findfont 9 scalefont setfont\n")
    for i in range(20000):
        x, y = random.uniform(20, 590), random.uniform(20, 770)
        f.write(f"{random.random():.3f} {random.random():.3f} {random.random():.3f} setrgbcolor "
                f"newpath {x:.1f} {y:.1f} {random.uniform(1, 12):.1f} 0 360 arc "
                f"{'fill' if i % 2 else 'stroke'}\n")
        if i % 10 == 0:
            f.write(f"{x:.1f} {y:.1f} moveto (shape {i}) show\n")
    f.write("showpage\n")
PY
"$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=large.eps large.ps

# The least that gs needs for a file's preview: the file between a prelude and an epilogue
# on its standard input, and the device's arguments. (VOKT gives gs its framing on the
# command line instead, render/gs_framing.h, and the file alone on standard input, which
# gs reads as fast; the same gs work either way.)
frame() { # file kind dpi -> framed file name; prints the gs arguments
  python3 - "$@" <<'PY'
import math, re, sys
name, kind, dpi = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(name, "rb").read()
m = re.search(rb"%%BoundingBox:\s*(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)", data)
llx, lly, urx, ury = math.floor(float(m[1])), math.floor(float(m[2])), math.ceil(float(m[3])), math.ceil(float(m[4]))
w, h = ((urx - llx) * dpi + 71) // 72, ((ury - lly) * dpi + 71) // 72
rgb = kind != "4"
pre = (b"" if rgb else b"<< /HalftoneType 3 /Width 1 /Height 1 /Thresholds <80> >> sethalftone ") + (
    f"/showpage {{}} def /setpagedevice {{pop}} def /quit {{}} def /vokt$save save def "
    f"{-llx} {-lly} translate currentfile << /EODCount {len(data)} /EODString () >> "
    f"/SubFileDecode filter cvx exec\n").encode()
epi = (b"\nclear {currentdict userdict eq {exit} if end} loop "
       b"userdict /vokt$save known {vokt$save restore} if systemdict /showpage get exec\n")
open(f"{name}.{kind}.{dpi}.framed", "wb").write(pre + data + epi)
args = ["-dSAFER", "-dBATCH", "-dNOPAUSE", "-sstdout=%stderr",
        "-sDEVICE=ppmraw" if rgb else "-sDEVICE=pbmraw", f"-r{dpi}", f"-g{w}x{h}",
        "-dFIXEDMEDIA", "-sOutputFile=-"]
if rgb:
    args += ["-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"]
print(" ".join(args + ["-_"]))
PY
}

: > hyperfine.log
jobs=0
# One job: VOKT, the minimum program, and epstool, in one hyperfine run.
one() { # label file switch kind dpi epstool-option
  local label=$1 file=$2 switch=$3 kind=$4 dpi=$5 option=$6 args
  args=$(frame "$file" "$kind" "$dpi")
  local min="cat $file.$kind.$dpi.framed | $gs $args 2>/dev/null | cat > /dev/null"
  local v="$vokt out /b /e$file $switch /p$dpi >/dev/null 2>&1"
  local e="epstool $option --dpi $dpi $file eout.eps >/dev/null 2>&1"
  "$vokt" out /b "/e$file" "$switch" "/p$dpi" >/dev/null 2>&1 || { echo "vokt failed on $file" >&2; exit 1; }
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "job$((++jobs)).json" \
    -n "$label: vokt" "$v" -n "$label: min" "$min" -n "$label: epstool" "$e" >>hyperfine.log 2>&1 ||
    { cat hyperfine.log; exit 1; }
}
one "tiger /r6p 72 dpi" tiger.eps /r6p 6P 72 --add-tiff6p-preview
one "tiger /r6p 300 dpi" tiger.eps /r6p 6P 300 --add-tiff6p-preview
one "tiger /r4 300 dpi" tiger.eps /r4 4 300 --add-tiff4-preview
one "large /r6p 72 dpi" large.eps /r6p 6P 72 --add-tiff6p-preview
one "large /r6p 300 dpi" large.eps /r6p 6P 300 --add-tiff6p-preview
one "large /r4 300 dpi" large.eps /r4 4 300 --add-tiff4-preview

# A batch: the same figure under many names, rendered at 72 dpi into a folder.
mkdir -p batch out
for i in $(seq 1 "$files"); do cp tiger.eps "batch/f$i.eps"; done
args=$(frame tiger.eps 6P 72)
cp tiger.eps.6P.72.framed framed
batch_min="find batch -name '*.eps' | xargs -P$(nproc) -I{} sh -c 'cat framed | $gs $args 2>/dev/null | cat > /dev/null'"
batch_vokt="$vokt 'out\\' /b '/ebatch\\*.eps' /r >/dev/null 2>&1"
sh -c "$batch_vokt"
built=$(find out -name '*.eps' | wc -l)
[ "$built" = "$files" ] || { echo "the batch built $built files" >&2; exit 1; }
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "job$((++jobs)).json" \
  --prepare "rm -f out/*" -n "$files files 72 dpi: vokt" "$batch_vokt" -n "$files files 72 dpi: min" "$batch_min" \
  >>hyperfine.log 2>&1 || { cat hyperfine.log; exit 1; }


# VOKT's own peak memory: its VmHWM, read while it runs (gs is a process of its own).
printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 612 792\n%%%%EndComments\n' > letter.eps
sed -n '/^%%EndComments/,$p' large.eps | tail -n +2 >> letter.eps
for switch in /r6p /r6u /r4; do
  echo "memory 600 dpi $switch	$(own_peak_kib "$vokt" big /b /eletter "$switch" /p600)" >> memory.txt
done

python3 - "$jobs" <<'PY'
import json, sys
ok = True
print(f"{'job':28} {'program':8} {'mean s':>8} {'+-':>6} {'min s':>7}  ratio")
for j in range(1, int(sys.argv[1]) + 1):
    res = json.load(open(f"job{j}.json"))["results"]
    job = res[0]["command"].split(": ")[0]
    t = {r["command"].split(": ", 1)[1]: r for r in res}
    for prog, r in t.items():
        ratio = f"{r['mean'] / t['min']['mean']:.2f}x of min" if prog != "min" else "(base)"
        print(f"{job:28} {prog:8} {r['mean']:8.3f} {r['stddev']:6.3f} {r['min']:7.3f}  {ratio}")
    bar = 1.15 if "files" in job else 1.10
    if t["vokt"]["mean"] > bar * t["min"]["mean"]:
        ok = False; print(f"  BAR MISSED: {job}: vokt above {bar}x of min")
for line in open("memory.txt"):
    what, kib = line.rstrip("\n").split("\t")
    print(f"{what:36} VOKT's own peak {kib} KiB")
    if int(kib) >= 8 * 1024:
        ok = False; print(f"  BAR MISSED: {what}: 8 MiB or more")
print("all bars met" if ok else "some bars missed")
PY
