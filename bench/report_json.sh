#!/usr/bin/env bash
# The JSON report ('*.eps' /j) over 10,000 and over 100,000 small files (half of them DOS
# EPS with a TIFF preview, half pure PostScript), in one hyperfine run beside the plain
# report of the same files; then the peak memory of both at every size. The bar: /j at most
# 1.5x the plain report, under 8 MB at 100,000 files. The ratio of the medians is printed
# beside that of the means, which one disturbed run moves on a busy machine.
# Usage: bench/report_json.sh [path/to/vokt]   (default: a release build). RUNS (default 10)
# sets the timed runs, SIZES (default "10000 100000") the numbers of files.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
for tool in hyperfine python3 jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d /tmp/vokt-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-10}

for n in ${SIZES:-10000 100000}; do
  dir="$work/files$n"
  mkdir "$dir"
  # A real (8x8 grey, uncompressed) TIFF preview, so that libtiff reads a directory per file.
  python3 - "$dir" "$n" <<'PY'
import os, struct, sys
d, n = sys.argv[1], int(sys.argv[2])
ps = (b"%!PS-Adobe-3.0 EPSF-3.0\r\n%%Creator: bench\r\n%%BoundingBox: 0 0 10 10\r\n"
      b"%%EndComments\r\nshowpage\r\n")
tags = [(256, 3, 1, 8), (257, 3, 1, 8), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
        (273, 4, 1, 0), (277, 3, 1, 1), (278, 3, 1, 8), (279, 4, 1, 64)]
ifd_at = 8
data_at = ifd_at + 2 + 12 * len(tags) + 4
ifd = struct.pack("<H", len(tags))
for tag, typ, cnt, val in tags:
    val = data_at if tag == 273 else val
    ifd += struct.pack("<HHI", tag, typ, cnt) + (struct.pack("<HH", val, 0) if typ == 3 else struct.pack("<I", val))
tiff = b"II*\x00" + struct.pack("<I", ifd_at) + ifd + b"\x00\x00\x00\x00" + bytes(64)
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
  # Every file gives one object, and libtiff reads every preview.
  "$vokt" '*.eps' /j 2>/dev/null >"$work/j.out"
  objects=$(wc -l <"$work/j.out")
  read_tiffs=$(jq -c 'select(.tiff.width == 8)' "$work/j.out" | wc -l)
  if [ "$objects" != "$n" ] || [ "$read_tiffs" != $((n / 2)) ]; then
    echo "vokt /j gave $objects objects and read $read_tiffs previews of $n files" >&2
    exit 1
  fi
  sync
  hyperfine -w 3 -r "$runs" --export-json "$work/r.json" \
    "$vokt '*.eps' /j >/dev/null 2>&1" "$vokt '*.eps' >/dev/null 2>&1"
  kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
  jmem=$(kib "$vokt" '*.eps' /j)
  pmem=$(kib "$vokt" '*.eps')
  python3 - "$work/r.json" "$n" "$jmem" "$pmem" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
j, p = (x["mean"] for x in r)
jm, pm = (x["median"] for x in r)
print(f"{sys.argv[2]} files: vokt /j {j*1000:.1f} ms   vokt {p*1000:.1f} ms   /j / plain = {j/p:.2f}"
      f"   (medians {jm*1000:.1f} / {pm*1000:.1f} ms = {jm/pm:.2f})")
print(f"{sys.argv[2]} files: peak memory vokt /j {int(sys.argv[3])/1024:.1f} MB"
      f"   vokt {int(sys.argv[4])/1024:.1f} MB")
PY
  cd "$work"
  rm -rf "$dir"
done
