#!/bin/sh
# Fails when the README's exit-status table or the manual page does not list exactly the
# DOS codes named in dos/runtime.h (but 18, no more files, which is a search's answer and
# never a status), with the interrupt's 255 among them.
# Usage: check_status_codes.sh <source folder>
cd "$1" || exit 2
named=$(sed -n 's/^inline constexpr int [A-Za-z]* = \([0-9]*\);.*/\1/p' dos/runtime.h |
  grep -vx 18 | sort -n | tr '\n' ' ')
readme=$(sed -n '/^## Exit status/,/^## /s/^| \([0-9][0-9]*\) |.*/\1/p' README.md |
  grep -vx -e 0 -e 1 | sort -n | tr '\n' ' ')
page=$(sed -n '/\.SH EXIT STATUS/,/^\.SH /s/^\.B \([0-9][0-9]*\)$/\1/p' tools/make_manpage.cpp |
  grep -vx -e 0 -e 1 | sort -n | tr '\n' ' ')
status=0
if [ "$readme" != "$named" ]; then
  echo "README's exit statuses: $readme"
  echo "named in dos/runtime.h: $named"
  status=1
fi
if [ "$page" != "$named" ]; then
  echo "manual page's exit statuses: $page"
  echo "named in dos/runtime.h:      $named"
  status=1
fi
exit $status
