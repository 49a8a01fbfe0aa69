#!/usr/bin/env bash
# The structure report over 10,000 small files by one wild card, against `file` classifying
# the same files. Usage: bench/report_many.sh [path/to/vokt]   (default: a release build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
vokt=$(realpath -m "${1:-$here/build/release/vokt}")
if [ ! -x "$vokt" ]; then
  (cd "$here" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
fi
work=$(mktemp -d /tmp/vokt-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, struct, sys
d = sys.argv[1]
ps = b"%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 10 10\r\n%%EndComments\r\nshowpage\r\n"
tiff = b"II*\x00" + bytes(200)
for i in range(10000):
    name = os.path.join(d, "f%05d.eps" % i)
    with open(name, "wb") as f:
        if i % 2:
            f.write(ps)
        else:
            f.write(struct.pack("<IiiiiiiH", 0xC6D3D0C5, 30, len(ps), 0, 0, 30 + len(ps),
                                len(tiff), 0xFFFF) + ps + tiff)
PY

cd "$work"
export VOKT_DRIVE_C="$work"
runs=${RUNS:-5}
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }
hyperfine -w 1 -r "$runs" --export-json "$work/r.json" \
  "$vokt '*.eps' >/dev/null 2>&1" "file *.eps >/dev/null"
python3 - "$work/r.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
v, f = r[0]["mean"], r[1]["mean"]
print(f"vokt '*.eps': {v*1000:.1f} ms   file *.eps: {f*1000:.1f} ms   ratio vokt/file = {v/f:.2f}")
PY
