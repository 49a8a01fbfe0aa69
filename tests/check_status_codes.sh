#!/bin/sh
# Fails when the table of exit statuses does not list exactly the DOS codes named in
# dos/runtime.h (but 18, no more files, which is a search's answer and never a status)
# beside 0, 1 and the signals, when the README's table is not that table, row for row and
# word for word (its backticks aside), or when the manual page does not give every row.
# Usage: check_status_codes.sh <source folder> <make_manpage> <vokt.1>
cd "$1" || exit 2
generator=$2
page=$3
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
"$generator" --statuses "$dir/table" || exit 2
status=0

named=$(sed -n 's/^inline constexpr int [A-Za-z]* = \([0-9]*\);.*/\1/p' dos/runtime.h |
  grep -vx 18 | sort -n | tr '\n' ' ')
listed=$(cut -f1 "$dir/table" | grep -vx -e 0 -e 1 -e '128+n' | sort -n | tr '\n' ' ')
if [ "$listed" != "$named" ]; then
  echo "the table's exit statuses: $listed"
  echo "named in dos/runtime.h:    $named"
  status=1
fi

sed -n '/^## Exit status/,/^## /s/^| \([^|]*[^ |]\) | \(.*\) |$/\1	\2/p' README.md |
  grep -v '^Status	' | tr -d '`' >"$dir/readme"
if ! cmp -s "$dir/table" "$dir/readme"; then
  echo "the README's table of exit statuses is not the program's:"
  diff "$dir/table" "$dir/readme"
  status=1
fi

# Each row is a tagged paragraph of the page's section: the status in bold, then its meaning.
sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page" >"$dir/page"
while IFS='	' read -r code _; do
  if ! grep -qxF ".B $code" "$dir/page"; then
    echo "status not on the manual page: $code"
    status=1
  fi
done <"$dir/table"
exit $status
