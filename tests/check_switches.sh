#!/bin/sh
# Fails when the README's table of switches is not the program's table, row for row and
# word for word (its backticks aside).
# Usage: check_switches.sh <source folder> <make_manpage>
cd "$1" || exit 2
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
"$2" --switches "$dir/table" || exit 2
sed -n '/^| Switch | Meaning |$/,/^$/s/^| \([^|]*[^ |]\) | \(.*\) |$/\1	\2/p' README.md |
  grep -v '^Switch	' | tr -d '`' >"$dir/readme"
if ! cmp -s "$dir/table" "$dir/readme"; then
  echo "the README's table of switches is not the program's:"
  diff "$dir/table" "$dir/readme"
  exit 1
fi
