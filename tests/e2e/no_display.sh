#!/usr/bin/env bash
# Without any display to show on, the program says which variables it missed, on standard
# error and nothing else, and ends with status 1, before it writes anything.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

status=0
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog/zorvik") \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "exit status $status"
[ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
expected="zorvik: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)"
[ "$(cat "$work/err")" = "$expected" ] || fail "standard error: $(cat -A "$work/err")"
[ "$(wc -l <"$work/err")" = 1 ] || fail "standard error is not one line"
[ ! -e "$prog/DebugLog.Txt" ] || fail "a debug log was written: $(cat "$prog/DebugLog.Txt")"
[ ! -e "$XDG_RUNTIME_DIR/zorvik.lock" ] || fail "the single-instance lock was taken"
e2e_done "no display"
