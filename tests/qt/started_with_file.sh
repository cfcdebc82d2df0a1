#!/bin/sh
# Starts the Linux program on a virtual X screen (Xvfb) with files named on
# its command line, as the desktop's "Open with" does, and watches from
# outside what it shows: its window, and a message over it where what it was
# given does not open. From outside a message is what tells that the file was
# read; the text a file shows is checked by the window tests in process.
#
#   tests/qt/started_with_file.sh PROGRAM [DROP_HELPER]
#
# With DROP_HELPER (tests/e2e/xdnd_drop.c, built natively) files are also
# dropped on the window as a file manager drops them.
#
# Exits 0 when each start shows what it should, 1 otherwise, and 77 (skipped)
# when Xvfb or the X tools xwininfo and xprop are missing.
set -eu

program=$1
drop_helper=${2:-}
for tool in Xvfb xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "started_with_file: $tool is missing" >&2; exit 77; }
done
work=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

# A screen of its own, on a display number the server picks.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$work/display" ] || { echo "started_with_file: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY

# "abc" sealed with the default key (the published vector), and sealed with
# the password 密码, which the empty password box of a fresh start does not fit.
sealed="$work/密封 文件.txt"
other_key="$work/另一个 密码.txt"
printf 'D3D0D130E959E48' >"$sealed"
printf 'D3D0D1293E30F0C' >"$other_key"

# The program's top-level windows on the screen: "main" for a window of its
# own, "message" for one over another (transient for it), in that order.
windows() {
  for id in $(xwininfo -root -children | awk '/^ +0x/ { print $1 }'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
    if xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id'; then echo message; else echo main; fi
  done | sort | tr '\n' ' ' | sed 's/ $//'
}

# start ARGUMENT...: starts the program with the arguments on the X screen
# and waits until its window shows (at most ten seconds).
start() {
  QT_QPA_PLATFORM=xcb "$program" "$@" >"$work/run.log" 2>&1 &
  pid=$!
  i=0
  while [ $i -lt 100 ] && kill -0 "$pid" 2>/dev/null; do
    case $(windows) in main*) return 0 ;; esac
    sleep 0.1
    i=$((i + 1))
  done
}

# Ends the program.
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# became WHAT EXPECTED: whether the program, still running, came to show the
# EXPECTED windows (at most ten seconds); where that is its window alone,
# also whether no message came a second later. Tells the outcome.
status=0
became() {
  what=$1
  expected=$2
  seen=""
  i=0
  while [ $i -lt 100 ] && kill -0 "$pid" 2>/dev/null; do
    seen=$(windows)
    [ "$seen" = "$expected" ] && break
    sleep 0.1
    i=$((i + 1))
  done
  [ "$seen" != "main" ] || { sleep 1; seen=$(windows); }
  running=yes
  kill -0 "$pid" 2>/dev/null || running=no
  if [ "$seen" = "$expected" ] && [ $running = yes ]; then
    echo "started_with_file: ok: $what"
    return 0
  fi
  echo "started_with_file: FAIL: $what: shows \"$seen\", expected \"$expected\"; running: $running" >&2
  cat "$work/run.log" >&2
  status=1
  return 1
}

# shows WHAT EXPECTED ARGUMENT...: starts the program with the arguments and
# checks what it shows.
shows() {
  what=$1
  expected=$2
  shift 2
  start "$@"
  became "$what" "$expected" || true
  stop
}

shows "no file" main
shows "a sealed file" main "$sealed"
# Qt takes its own options out of the command line; they are never told as unknown.
shows "a sealed file after Qt's own options" main -style fusion "$sealed"
shows "a file whose key does not fit is told" "main message" "$other_key"
shows "two files are told" "main message" "$sealed" "$other_key"
shows "an unknown option is told" "main message" --verbose "$sealed"
shows "a file that is not there is told" "main message" "$work/无此文件.txt"

# Files dropped on the window through X's drag and drop, as a file manager
# drops them, by the drop helper of the end-to-end tests.
[ -n "$drop_helper" ] || exit $status
# drop EXPECTED_STATUS AT PATH...: drops the files at a point of the
# window's client area ("box": the content box; "window": bare window),
# and checks the helper's status: 0 taken, 1 refused.
drop() {
  expected=$1
  at=$2
  shift 2
  main=$(xwininfo -root -children | awk '/^ +0x/ { print $1 }' | while read -r id; do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && ! xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id' &&
      echo "$id"
  done | head -n 1)
  left=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ { print $4 }')
  top=$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ { print $4 }')
  case $at in
    box) x=$((left + 208)) y=$((top + 120)) ;;
    *) x=$((left + 10)) y=$((top + 300)) ;;
  esac
  got=0
  "$drop_helper" "$work/drop-status" "$x" "$y" "$@" 2>>"$work/run.log" || got=$?
  [ "$got" -eq "$expected" ] && return 0
  echo "started_with_file: FAIL: the drop helper said $got, expected $expected" >&2
  status=1
  return 1
}

start
drop 0 box "$sealed" && became "a sealed file dropped on the content box" main
stop
start
drop 0 window "$other_key" && became "a file whose key does not fit dropped on the window is told" "main message"
# A drop while the message is open is not taken.
drop 1 box "$sealed" && became "a drop while a message is open is not taken" "main message"
stop
start
drop 0 box "$sealed" "$other_key" && became "two files dropped are told" "main message"
stop
exit $status
