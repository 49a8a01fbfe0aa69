#!/bin/bash
# The help viewer in a real terminal: the built vokt runs in tmux windows of 80x25, 80x24
# and 132x50 (and smaller ones, which get the text instead), keys
# go in with send-keys, the screen comes back with capture-pane. Every wait polls the
# screen or a file, with a deadline.
#   VOKT_VERSION=<version> pager_tmux_test.sh <vokt binary>
# Exit status: 0 passed, 1 failed, 77 skipped (no tmux, unless CI=true).

Vokt=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if ! command -v tmux >/dev/null 2>&1; then
  if [ "$CI" = true ]; then
    echo "FAIL: tmux is not installed"
    exit 1
  fi
  echo "SKIP: tmux is not installed"
  exit 77
fi
[ -x "$Vokt" ] || { echo "FAIL: no binary $Vokt"; exit 1; }

Dir=$(mktemp -d "${TMPDIR:-/tmp}/vokt-pager-XXXXXX")
Sock=$Dir/tmux.sock
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE
trap 'tmux -S "$Sock" kill-server 2>/dev/null; rm -rf "$Dir"' EXIT
Failures=0

fail() {
  echo "FAIL: $*"
  Failures=$((Failures + 1))
}

# A wait that runs out leaves nothing sensible to check: show the screen and stop.
give_up() {
  echo "FAIL: $*"
  echo "---- screen ----"
  tmux -S "$Sock" capture-pane -p -t help
  exit 1
}

# Starts a window of Cols x Rows running vokt with Args (default ?) on a fresh drive C:
# (C:\WORK current) and /dev as D:. The shell around it records the terminal settings
# before and after, the process id and the exit status.
start() {
  local Cols=$1 Rows=$2 Redirect=$3 Args=${4:-'"?"'}
  tmux -S "$Sock" kill-server 2>/dev/null
  rm -rf "$Dir/c" "$Dir"/{status,before,after,pid,out,err}
  mkdir -p "$Dir/c/work"
  cat >"$Dir/run.sh" <<EOF
cd "$Dir/c/work"
stty -g >"$Dir/before"
VOKT_DRIVE_C="$Dir/c" VOKT_DRIVE_D=/dev sh -c 'echo \$\$ >"$Dir/pid"; exec "$Vokt" $Args $Redirect'
echo \$? >"$Dir/status"
stty -g >"$Dir/after"
exec sleep 600
EOF
  tmux -S "$Sock" -u -f /dev/null new-session -d -x "$Cols" -y "$Rows" -s help "sh $Dir/run.sh"
}

keys() { tmux -S "$Sock" send-keys -t help "$@"; }
typed() { tmux -S "$Sock" send-keys -t help -l "$1"; }

# Row N as shown, without colours; Colours=1 keeps the escape sequences.
row() {
  tmux -S "$Sock" capture-pane -p -N ${Colours:+-e} -t help | sed -n "${1}p"
}

plain_row() { row "$1" | sed 's/ *$//'; }

# Waits until row N reads Text (trailing blanks aside).
wait_row() {
  local N=$1 Text=$2 Tries=0
  while [ "$(plain_row "$N")" != "$Text" ]; do
    Tries=$((Tries + 1))
    [ $Tries -gt 200 ] && give_up "row $N is '$(plain_row "$N")', expected '$Text'"
    sleep 0.05
  done
}

wait_file() {
  local Tries=0
  while [ ! -s "$1" ]; do
    Tries=$((Tries + 1))
    [ $Tries -gt 200 ] && give_up "no file $1"
    sleep 0.05
  done
}

# The SGR parameters that open row N, in order, when nothing else changes colour on it.
row_colours() {
  local Line
  Line=$(Colours=1 row "$1")
  local Lead=${Line%%[!$'\e'\[0-9\;m]*}
  local Rest=${Line#"$Lead"}
  case $Rest in *$'\e'*) echo mixed; return ;; esac
  echo "$Lead" | tr -c '0-9\n' ' ' | xargs
}

expect_colours() {
  local Got
  Got=$(row_colours "$1")
  [ "$Got" = "$2" ] || fail "row $1 has colours '$Got', expected '$2'"
}

expect_same_terminal() {
  wait_file "$Dir/after" || return
  cmp -s "$Dir/before" "$Dir/after" || fail "terminal settings changed: $(cat "$Dir/before") -> $(cat "$Dir/after")"
}

Banner="VOKT ${VOKT_VERSION:?the version comes from ctest}  PC EPS file utility"
# The help's lines, as --help writes them; the top line of its last page (23 rows of text
# between the bars of an 80x25 screen).
"$Vokt" --help | tr -d '\r' >"$Dir/help"
Total=$(wc -l <"$Dir/help")
Last=$((Total - 22))
line() { sed -n "${1}p" "$Dir/help"; }
# The status bar of a screen Cols wide (80 unless given) showing line Top on row 2.
Bar() {
  local Cols=${2:-80}
  printf '      \u2193 \u2191 PgUp PgDn Home End   P print   Esc q quit%*s\u2502 %3d /%d' \
    $((Cols - 62)) '' "$1" "$Total"
}

# ---- Paging, printing, Esc; standard output and standard error redirected -------------
start 80 25 ">\"$Dir/out\" 2>\"$Dir/err\""
wait_row 25 "$(Bar 1)"
wait_row 1 "$Banner"
wait_row 2 "VOKT is a program for the manipulation of PC EPS files."
wait_row 23 "   To see where the sections of an EPS file with binary part lie, type:"
wait_row 24 ""
expect_colours 1 "30 47"
expect_colours 2 "37 40"
expect_colours 25 "30 47"
[ "$(row 1 | wc -m)" -eq 81 ] || fail "the title bar does not span 80 columns"

keys End
wait_row 25 "$(Bar $Last)"
wait_row 2 "$(line $Last)"
wait_row 24 "     The source and its README come with every copy of VOKT."
keys Up
wait_row 25 "$(Bar $((Last - 1)))"
keys C-PageUp
wait_row 25 "$(Bar 1)"
keys PageDown
wait_row 25 "$(Bar 24)"
wait_row 2 "     vokt <file name> /i"

keys p
wait_row 25 "Print help to:"
expect_colours 25 "30 47"
typed "help.txt"
wait_row 25 "Print help to: help.txt"
keys Enter
wait_row 25 "$(Bar 24)"
Printed=$Dir/c/work/help.txt
wait_file "$Printed"
[ "$(wc -l <"$Printed")" -eq "$Total" ] || fail "the printout has $(wc -l <"$Printed") lines"
[ "$(grep -c $'\r$' "$Printed")" -eq "$Total" ] || fail "not every printed line ends with CR LF"
[ "$(head -n 1 "$Printed")" = $'VOKT is a program for the manipulation of PC EPS files.\r' ] ||
  fail "the printout begins with '$(head -n 1 "$Printed")'"

# A key and what follows it at once would wait together and be taken for one key: every
# key waits for its effect before the next goes in.
keys p
wait_row 25 "Print help to:"
typed 'd:\full'
keys Enter
wait_row 25 'Unable to write on d:\full'
keys x
wait_row 25 "$(Bar 24)"

keys P
wait_row 25 "Print help to:"
typed 'nodir\x.txt'
keys Enter
wait_row 25 'Unable to open nodir\x.txt'
keys Enter
wait_row 25 "$(Bar 24)"

keys Escape
wait_file "$Dir/status"
[ "$(cat "$Dir/status")" = 0 ] || fail "exit status $(cat "$Dir/status") after Esc"
expect_same_terminal
wait_row 1 "     vokt <file name> /i"
wait_row 23 ""
[ -z "$(plain_row 24)$(plain_row 25)" ] || fail "rows 24 and 25 are not blank after Esc"
[ "$(cat "$Dir/out")" = "$Banner"$'\r\n\r' ] || fail "standard output holds '$(cat "$Dir/out")'"
[ ! -s "$Dir/err" ] || fail "standard error holds '$(cat "$Dir/err")'"

# ---- The interrupt key; /? anywhere on the command line --------------------------------
# Ctrl-C ends the viewer as Esc does, with the status of the interrupt key: the terminal's
# modes back, the last page one row higher, the status bar gone, nothing more written.
start 80 25 ">\"$Dir/out\" 2>\"$Dir/err\"" 'image /e "/?"'
wait_row 25 "$(Bar 1)"
keys Down
wait_row 25 "$(Bar 2)"
keys C-c
wait_file "$Dir/status"
[ "$(cat "$Dir/status")" = 255 ] || fail "exit status $(cat "$Dir/status") after Ctrl-C"
expect_same_terminal
wait_row 1 "$(line 2)"
[ -z "$(plain_row 24)$(plain_row 25)" ] || fail "rows 24 and 25 are not blank after Ctrl-C"
[ "$(cat "$Dir/out")" = "$Banner"$'\r\n\r' ] || fail "after Ctrl-C standard output holds '$(cat "$Dir/out")'"
[ ! -s "$Dir/err" ] || fail "after Ctrl-C standard error holds '$(cat "$Dir/err")'"

# ---- Any terminal of at least 80x24: every row is used; q leaves as Esc does -------------
for Size in 80x24 132x50; do
  Cols=${Size%x*} Rows=${Size#*x}
  Page=$((Rows - 2))
  for Leave in q Escape C-c; do
    start "$Cols" "$Rows" ">\"$Dir/out\""
    wait_row "$Rows" "$(Bar 1 "$Cols")"
    wait_row 1 "$Banner"
    wait_row "$((Rows - 1))" "$(line "$Page")"
    [ "$(row 1 | wc -m)" -eq $((Cols + 1)) ] || fail "$Size: the title bar does not span $Cols columns"
    keys PageDown
    wait_row "$Rows" "$(Bar $((Page + 1)) "$Cols")"
    wait_row 2 "$(line $((Page + 1)))"
    keys "$Leave"
    wait_file "$Dir/status"
    Want=0
    [ "$Leave" = C-c ] && Want=255
    [ "$(cat "$Dir/status")" = $Want ] || fail "$Size: exit status $(cat "$Dir/status") after $Leave"
    expect_same_terminal
    wait_row 1 "$(line $((Page + 1)))"
    [ -z "$(plain_row "$((Rows - 1))")$(plain_row "$Rows")" ] || fail "$Size: the last rows are not blank after $Leave"
    [ "$(cat "$Dir/out")" = "$Banner"$'\r\n\r' ] || fail "$Size: standard output holds '$(cat "$Dir/out")'"
  done
done

# The help's section on rendering, exact boxes, the check and JSON, reached by paging down,
# at 132x50: 48 rows of text a page.
start 132 50 ""
wait_row 50 "$(Bar 1 132)"
Section=$(grep -n '^6\. ' "$Dir/help" | cut -d: -f1)
[ -n "$Section" ] || give_up "the help has no section 6"
Top=1
while [ $((Top + 47)) -lt "$Section" ]; do
  keys PageDown
  Top=$((Top + 48))
  wait_row 50 "$(Bar "$Top" 132)"
done
wait_row $((Section - Top + 2)) "$(line "$Section")"
keys q
wait_file "$Dir/status"

# ---- Too small a terminal, and none at all: the text of --help, after a line that says so -
for Size in 79x25 80x23; do
  start "${Size%x*}" "${Size#*x}" ">\"$Dir/out\" 2>\"$Dir/err\""
  wait_file "$Dir/status"
  [ "$(cat "$Dir/status")" = 0 ] || fail "$Size: exit status $(cat "$Dir/status")"
  { printf '%s\r\n\r\n' "$Banner"
    printf 'The help viewer needs a terminal of at least 80x24, and this one is %s; here is the text of "vokt --help".\r\n\r\n' "$Size"
    "$Vokt" --help; } >"$Dir/want"
  cmp -s "$Dir/want" "$Dir/out" || fail "$Size: standard output holds '$(head -c 300 "$Dir/out")'"
  [ ! -s "$Dir/err" ] || fail "$Size: standard error holds '$(cat "$Dir/err")'"
  expect_same_terminal
done

setsid -w "$Vokt" '?' </dev/null >"$Dir/out" 2>"$Dir/err"
Status=$?
[ $Status = 0 ] || fail "without a terminal the status is $Status"
[ ! -s "$Dir/err" ] || fail "without a terminal, standard error holds '$(cat "$Dir/err")'"
{ printf '%s\r\n\r\n' "$Banner"
  printf 'The help viewer needs a terminal of at least 80x24, and there is none; here is the text of "vokt --help".\r\n\r\n'
  "$Vokt" --help; } >"$Dir/want"
[ "$(wc -l <"$Dir/want")" = $((Total + 4)) ] || fail "the expected text has $(wc -l <"$Dir/want") lines"
cmp -s "$Dir/want" "$Dir/out" || fail "without a terminal, standard output holds '$(head -c 300 "$Dir/out")'"

if [ $Failures -ne 0 ]; then
  echo "$Failures failure(s)"
  exit 1
fi
echo "passed"
