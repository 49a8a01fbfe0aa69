#!/usr/bin/env bash
# Moving deferred comments in a 200 MB PostScript file with LF line ends (vokt big.eps /s:
# two passes, the input written back with the comment lines changed, flushed to disk and
# renamed) against dd copying the same file and flushing the copy, timed in one hyperfine
# run, with the ratio and peak memory, also for a file that is one 200 MB line.
# Usage: bench/move_comments.sh [path/to/vokt [path/to/older/vokt]] (default: a release
# build); an older build given second is timed in the same run, beside the first. RUNS
# (default 5) sets the timed runs, SIZE_MB the file size. Bars: at most 1.3x of dd, under
# 8192 KiB.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/vokt_under_test.sh
. "$here/bench/vokt_under_test.sh"
vokt=$(vokt_under_test "${1:-}")
old=${2:+$(realpath "$2")}
for tool in hyperfine dd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
runs=${RUNS:-5}
size_mb=${SIZE_MB:-200}
work=$(mktemp -d "${TMPDIR:-/tmp}/vokt-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export VOKT_DRIVE_C="$work"

# PostScript lines of 20 to 100 characters, three deferred header comments whose values
# stand in the trailer; and a file that is a header, one line of the whole size, a trailer.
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
with open("line.orig", "wb") as f:
    f.write(head)
    chunk = b"0 0 moveto " * 100000
    left = size - len(head) - len(tail) - 1
    while left > 0:
        f.write(chunk[:left])
        left -= min(left, len(chunk))
    f.write(b"\n")
    f.write(tail)
PY
for f in big.orig line.orig; do printf 'input: %s %d bytes\n' "$f" "$(wc -c <"$f")"; done

# Both replace a file of 200 MB, whose blocks the file system frees on the way: vokt's
# rename frees the input's, dd's O_TRUNC the copy's that the run before left (about a sixth
# of the time on ext4). DD_FRESH=1 removes the copy first, so that dd only writes.
dd_prepare='cp big.orig big.eps'
[ "${DD_FRESH:-0}" = 1 ] && dd_prepare='cp big.orig big.eps; rm -f copy.eps'
cp big.orig copy.eps
older=()
[ -n "$old" ] && older=(--prepare 'cp big.orig big.eps' -n "older vokt big.eps /s" "$old big.eps /s")
hyperfine --runs "$runs" --warmup 1 --export-json times.json \
  --prepare 'cp big.orig big.eps' -n "vokt big.eps /s" "$vokt big.eps /s" \
  "${older[@]}" \
  --prepare "$dd_prepare" -n "dd bs=1M conv=fsync" \
  "dd if=big.eps of=copy.eps bs=1M conv=fsync status=none"
python3 - <<'PY'
import json
r = {x["command"]: x for x in json.load(open("times.json"))["results"]}
d = r["dd bs=1M conv=fsync"]
for name in ("vokt big.eps /s", "older vokt big.eps /s"):
    if name not in r:
        continue
    v = r[name]
    print(f"{name.split(' big')[0]}: {v['mean']*1000:.0f} ms (median {v['median']*1000:.0f}, "
          f"user {v['user']*1000:.1f}), dd {d['mean']*1000:.0f} ms (median "
          f"{d['median']*1000:.0f}): ratio {v['mean']/d['mean']:.2f}x mean, "
          f"{v['median']/d['median']:.2f}x median (bar: 1.3x)")
PY

for f in big line; do
  cp $f.orig $f.eps
  vm=$(/usr/bin/time -f %M "$vokt" $f.eps /s 2>&1 >/dev/null | tail -1)
  dm=$(/usr/bin/time -f %M dd if=$f.orig of=copy.eps bs=1M conv=fsync status=none 2>&1 | tail -1)
  echo "peak memory, $f.eps: vokt ${vm} KiB, dd ${dm} KiB (bar: vokt under 8192 KiB)"
done
cp big.orig big.eps
"$vokt" big.eps /s >/dev/null
head -c 200 big.eps | od -c | head -3
