#!/bin/sh
# Renders the manual page and fails on any warning of the formatter, on a missing section
# heading, and when its description does not hold the help text, all of it and in order.
# Usage: check_manpage.sh <vokt.1> <make_manpage>
page=$1
generator=$2
if ! command -v groff >/dev/null 2>&1; then
  if [ "$CI" = true ]; then
    echo "groff is not installed"
    exit 1
  fi
  echo "groff is not installed: skipped"
  exit 77
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT

groff -man -Tutf8 -ww -z "$page" 2>"$dir/warnings"
if [ -s "$dir/warnings" ]; then
  echo "groff warns:"
  cat "$dir/warnings"
  exit 1
fi
groff -man -Tutf8 -P-cbou "$page" | sed 's/^ *//' >"$dir/page" || exit 1

status=0
for heading in NAME SYNOPSIS DESCRIPTION "JSON REPORT" "RENDERING WITH GHOSTSCRIPT" "EXACT BOUNDING BOX AND EPS CHECK" "EXIT STATUS" ENVIRONMENT \
  "1. Display informations" "2. Extraction" "3. Build EPS" "4. Build DCS" "5. Move comments." \
  "6. Previews, exact boxes, checks and JSON" "7. Switches" "8. Exit status"; do
  if ! grep -qxF "$heading" "$dir/page"; then
    echo "heading not found: $heading"
    status=1
  fi
done

# Line breaks and indentation differ between the pager and the page; the characters do not.
# A rule of equal signs is as wide as the page.
"$generator" --text "$dir/help" || exit 1
want=$(tr -d ' \n' <"$dir/help" | tr -s '=')
got=$(sed -n '/^DESCRIPTION$/,/^EXIT STATUS$/p' "$dir/page" | tr -d ' \n' | tr -s '=')
case "$got" in
*"$want"*) ;;
*)
  echo "the description does not hold the help text"
  status=1
  ;;
esac
# Every switch of the table of switches appears on the page, as typed.
"$generator" --switches "$dir/switches" || exit 1
cut -f1 "$dir/switches" | while read -r switch; do
  if ! grep -qF -- "$switch" "$dir/page"; then
    echo "switch not on the page: $switch"
    exit 1
  fi
done || status=1
exit $status
