#!/usr/bin/env bash
# Moving deferred comments in a 200 MB PostScript file with LF line ends (vokt big.eps /s,
# two passes and a rewrite with CR LF) against unix2dos rewriting a copy of the same file,
# timed in one hyperfine run, with peak memory. Usage: bench/move_comments.sh [path/to/vokt]
# (default: a release build). RUNS (default 5) sets the timed runs, SIZE_MB the file size.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
vokt=${1:-$here/build/release/vokt}
if [ ! -x "$vokt" ]; then
  (cd "$here" && cmake --preset release >/dev/null && cmake --build --preset release --target vokt >/dev/null)
fi
for tool in hyperfine unix2dos python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
runs=${RUNS:-5}
size_mb=${SIZE_MB:-200}
work=$(mktemp -d /tmp/vokt-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VOKT_DRIVE_C="$work"

# PostScript lines of 20 to 100 characters, three deferred header comments whose values
# stand in the trailer.
python3 - "$size_mb" <<'PY'
import random, sys
size = int(sys.argv[1]) * 1000 * 1000
rnd = random.Random(4)
head = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%Pages: (atend)\n"
        b"%%DocumentFonts: (atend)\n%%Title: big\n%%EndComments\n")
tail = (b"showpage\n%%Trailer\n%%BoundingBox: 0 0 612 792\n%%Pages: 1\n"
        b"%%DocumentFonts: Times-Roman\n%%EOF\n")
lines = []
for i in range(4096):
    n = rnd.randint(20, 100)
    words = " ".join(str(rnd.randint(0, 999)) for _ in range(n // 4))
    lines.append((words + " lineto")[:n].encode() + b"\n")
block = b"".join(lines)
with open("big.orig", "wb") as f:
    f.write(head)
    written = len(head)
    while written + len(block) + len(tail) <= size:
        f.write(block)
        written += len(block)
    f.write(b"%" * (size - written - len(tail) - 1) + b"\n")
    f.write(tail)
PY
ls -l big.orig | awk '{printf "input: %d bytes\n", $5}'

hyperfine --runs "$runs" --warmup 1 --export-markdown times.md \
  --prepare 'cp big.orig big.eps' -n "vokt big.eps /s" "$vokt big.eps /s" \
  --prepare 'cp big.orig u.eps' -n "unix2dos u.eps" "unix2dos -q u.eps"
cat times.md

cp big.orig big.eps
cp big.orig u.eps
vm=$(/usr/bin/time -f %M "$vokt" big.eps /s 2>&1 >/dev/null | tail -1)
um=$(/usr/bin/time -f %M unix2dos -q u.eps 2>&1 >/dev/null | tail -1)
echo "peak memory: vokt ${vm} KiB, unix2dos ${um} KiB (bar: vokt under 8192 KiB)"
head -c 200 big.eps | od -c | head -3
