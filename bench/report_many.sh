#!/usr/bin/env bash
# The structure report of '*.eps' over 10,000 and over 100,000 small files (half of them DOS
# EPS, half pure PostScript), in one hyperfine run beside the least program for the same
# output (bench/report_min.c) and beside `file` classifying the same files; then the peak
# memory of both at every size. Usage: bench/report_many.sh [path/to/vokt [path/to/older/vokt]]
# (default: a release build); an older build given second is timed in the same run, beside
# the first. RUNS (default 5) sets the timed runs, SIZES (default "10000 100000") the
# numbers of files; CHECK=0 times a program whose output differs (an older build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
old=${2:+$(realpath "$2")}
for tool in hyperfine cc file python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d /tmp/vokt-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The minimum program prints the same banner, with the version of the top CMakeLists.txt.
version=$(sed -n 's/^set(VOKT_VERSION \(.*\))$/\1/p' "$here/CMakeLists.txt")
cc -O2 -DVOKT_VERSION="\"$version\"" -o "$work/report_min" "$here/bench/report_min.c"
runs=${RUNS:-5}

for n in ${SIZES:-10000 100000}; do
  dir="$work/files$n"
  mkdir "$dir"
  # Created in reverse order, so that the directory's order is not already the sorted one.
  python3 - "$dir" "$n" <<'PY'
import os, struct, sys
d, n = sys.argv[1], int(sys.argv[2])
ps = b"%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n%%EndComments\r\nshowpage\r\n"
tiff = b"II*\x00" + bytes(200)
for i in reversed(range(n)):
    with open(os.path.join(d, "f%06d.eps" % i), "wb") as f:
        if i % 2:
            f.write(ps)
        else:
            f.write(struct.pack("<IiiiiiiH", 0xC6D3D0C5, 30, len(ps), 0, 0, 30 + len(ps),
                                len(tiff), 0xFFFF) + ps + tiff)
PY
  cd "$dir"
  export VOKT_DRIVE_C="$dir"
  # The same bytes on both channels, or the comparison means nothing.
  "$vokt" '*.eps' >"$work/v.out" 2>"$work/v.err"
  "$work/report_min" "C:\\" >"$work/m.out" 2>"$work/m.err"
  if ! cmp -s "$work/v.out" "$work/m.out" || ! cmp -s "$work/v.err" "$work/m.err"; then
    echo "vokt and report_min print different reports over $n files" >&2
    [ "${CHECK:-1}" = 0 ] || exit 1
  fi
  sync
  older=()
  [ -n "$old" ] && older=("$old '*.eps' >/dev/null 2>&1")
  hyperfine -w 1 -r "$runs" --export-json "$work/r.json" \
    "$vokt '*.eps' >/dev/null 2>&1" "$work/report_min 'C:\\' >/dev/null 2>&1" \
    "file *.eps >/dev/null" "${older[@]}"
  kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
  vmem=$(kib "$vokt" '*.eps')
  mmem=$(kib "$work/report_min" "C:\\")
  python3 - "$work/r.json" "$n" "$vmem" "$mmem" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
v, m, f = (x["mean"] for x in r[:3])
print(f"{sys.argv[2]} files: vokt {v*1000:.1f} ms   report_min {m*1000:.1f} ms   file {f*1000:.1f} ms"
      f"   vokt/report_min = {v/m:.2f}   vokt/file = {v/f:.3f}")
if len(r) > 3:
    o = r[3]["mean"]
    print(f"{sys.argv[2]} files: older vokt {o*1000:.1f} ms   older/report_min = {o/m:.2f}"
          f"   vokt/older = {v/o:.2f}")
print(f"{sys.argv[2]} files: peak memory vokt {int(sys.argv[3])/1024:.1f} MB"
      f"   report_min {int(sys.argv[4])/1024:.1f} MB")
PY
  cd "$work"
  rm -rf "$dir"
done
