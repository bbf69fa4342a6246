#!/usr/bin/env bash
# The real tray program under Xvfb: started through a symlink from a temporary program folder,
# it logs its start in the real folder, shows its tray icon, and ends normally on TERM, INT, HUP.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$work/links"
ln -s "$prog/zorvik" "$work/links/zorvik"
e2e_display

has_own_window() { xdotool search --class zorvik >/dev/null 2>&1; }

for sig in TERM INT HUP; do
  # Each start trims the log, which drops its first line: that must not be the one we wait for.
  printf 'an earlier run\r\n' >"$prog/DebugLog.Txt"
  "$work/links/zorvik" >"$work/zorvik.out" 2>&1 &
  pid=$!
  e2e_pids+=("$pid")
  wait_log "Started Zorvik" 1 20 || fail "no 'Started Zorvik' in the real program folder's log"
  [ ! -e "$work/links/DebugLog.Txt" ] || fail "log written beside the symlink"
  grep -qE '^[^:]+ [0-9:]+: Started Zorvik'$'\r''$' "$prog/DebugLog.Txt" ||
    fail "log line layout: $(cat -v "$prog/DebugLog.Txt")"
  if [ "$sig" = TERM ]; then
    wait_for 20 has_own_window || fail "no tray icon window"
  fi
  # The handler is installed before the log line, but heard in the event loop: the start-up
  # that the loop runs first logs the command line.
  wait_log "Cmd:" 1 20 || fail "SIG$sig: the event loop did not start"
  kill -s "$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "SIG$sig: exit status $status"
  echo "SIG$sig: ended normally"
done
echo "tray start: ok"
