#!/usr/bin/env bash
# Seeds the fuzz targets' corpora: every shared sample and the project's own samples for
# the targets that read files, the bounding-box comments of the samples for the number
# target, and a few hand-made inputs for every target.
# Usage: fuzz/make_corpus.sh OUT_DIR   (one folder per target is made under OUT_DIR)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make_corpus.sh OUT_DIR}
# The real samples: beside the clone unless VOKT_SAMPLES_DIR names them (as for CMake).
samples=${VOKT_SAMPLES_DIR:-$here/../../shared/samples}
if [ ! -d "$samples" ] && [ "${CI:-}" = true ]; then
  echo "make_corpus.sh: no samples at $samples" >&2
  exit 1
fi

targets=(fuzz_header fuzz_line_reader fuzz_number fuzz_command_line fuzz_move_comments fuzz_keys
         fuzz_json_report)
for t in "${targets[@]}"; do mkdir -p "$out/$t"; done

# Files: real and broken samples, then the project's own.
files=()
[ -d "$samples" ] && files+=("$samples"/*)
files+=("$here"/../samples/*.eps)
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  case "$f" in *.md) continue ;; esac
  for t in fuzz_header fuzz_line_reader fuzz_move_comments; do
    # Large samples are cut: their beginnings hold what the targets look at.
    head -c 65536 "$f" > "$out/$t/$(basename "$f")"
  done
  head -c 140000 "$f" > "$out/fuzz_json_report/$(basename "$f")"
  grep -a -h -o '%%BoundingBox:[^\r\n]*' "$f" 2>/dev/null | head -n 3 | sed 's/^%%BoundingBox://' |
    while IFS= read -r line; do
      printf '%s' "$line" > "$out/fuzz_number/$(printf '%s' "$line" | cksum | cut -d' ' -f1)"
    done || true
done

# Each seed is written as a printf format: its escapes are the bytes, "%%" a percent sign.
# shellcheck disable=SC2059
seed() { printf -- "$2" > "$out/$1/$3"; }

seed fuzz_header '\xc5\xd0\xd3\xc6\x1e\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x23\x00\x00\x00\x04\x00\x00\x00\xff\xff%%!PSII*\x00' tiny-dos-eps
seed fuzz_header '\xc5\xd0\xd3\xc6\x1e\x00\x00\x00\xff\xff\xff\x7f\x00\x00\x00\x80\x01\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\x34\x12' extremes
seed fuzz_header '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 1 2 3 4\n' pure
seed fuzz_line_reader 'a\r\n\r\nb\rc\n\n\nd' mixed-ends
seed fuzz_line_reader "\n\n$(printf 'x%.0s' {1..300})\r\n$(printf 'y%.0s' {1..255})\r\n" long-lines
seed fuzz_move_comments '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: (atend)\n%%%%Pages: (atend)\n%%%%Title:(a b)\n%%%%EndComments\n0 0 moveto\n%%%%Trailer\n%%%%BoundingBox: 0 0 100 200\n%%%%Pages:\n%%%%Pages: 1\n%%%%EOF\n' atend
seed fuzz_move_comments '%%!PS\r%%%%DocumentFonts: (atend)\r%%%%Trailer\r%%%%DocumentFonts: Times\r%%%%+ Helvetica\r' cr-ends
seed fuzz_number '0 0 612 792' box
seed fuzz_number '-1.5 0.25 611.5 792' decimals
seed fuzz_number '(atend)' atend
seed fuzz_number '1e39 .  1E63 1e64 -0.0004 +.5e-3 0.0005 9.9995 2.4445' edges
seed fuzz_number '99999999.9999 123456789.125 -12345678.5 1.7e38 1.8e38' large
seed fuzz_number '\xff\x00\x00\x00\x00\x00\x00\x52\x40\x9a\x99\x99\x99\x99\x99\xb9\xbf' doubles
# The command line: the words as the shell hands them over, separated by NUL bytes.
seed fuzz_command_line 'image\0/t' extract
seed fuzz_command_line 'image\0/e\0/t\0/w\0/I' sections
seed fuzz_command_line 'out\0/b\0/eimage\0/t\0/w' build
seed fuzz_command_line 'tiger\0/dcs\0/cimg_c\0/mimg_m\0/yimg_y\0/kimg_k\0/t' dcs
seed fuzz_command_line '?\0/?\0/DCSX\0/d\0/dc\0-\0/\0/eone\0/etwo\0second\0/CMYK' errors
seed fuzz_command_line 'c:\\work\\..\\..\\a.b\\img.eps\0/ed:\0/tc:\\\0/w..\\x\0d:' names
seed fuzz_command_line 'My Drawing.eps\0\0/t\0 \0--Help' blanks
seed fuzz_keys '\x01\x01\x00\x1b[A\x1b[1;5C\x1bOP\x1b[[A\x1b[15~\x1bx\x1b\x1b[Z' sequences
seed fuzz_keys '\x01\x01\x01\xc3\xa9abc\r\x7f\x08\x1b\x1b[5;3~\x1b[200~\x03' characters
