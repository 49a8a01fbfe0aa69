#!/bin/sh
# Reads a built program with readelf and fails unless it carries the distribution's
# hardening: a position-independent executable, relocations resolved at start (bind now)
# and made read-only (relro), the stack protector and fortified functions.
# Usage: check_hardening.sh <program>
program=$1
[ -f "$program" ] || { echo "no program $program"; exit 1; }
status=0
fail() {
  echo "$program: $*"
  status=1
}
headers=$(readelf -W -h -l -d "$program") || exit 1
symbols=$(readelf -W --dyn-syms "$program") || exit 1
echo "$headers" | grep -q 'Type: *DYN' || fail "not a position-independent executable"
echo "$headers" | grep -q 'GNU_RELRO' || fail "no read-only relocations (relro)"
echo "$headers" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "relocations not bound at start (bindnow)"
echo "$headers" | grep -Eq '\(FLAGS_1\).*PIE' || fail "no PIE flag"
echo "$symbols" | grep -q '__stack_chk_fail' || fail "no stack protector"
echo "$symbols" | grep -Eq '__[a-z0-9_]+_chk(@|$| )' || fail "no fortified functions"
exit $status
