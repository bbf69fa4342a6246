# shellcheck shell=bash
# Shared by the whole-program tests (sourced): a temporary program folder with its own
# settings and runtime folders, a display of our own with a tray, the loopback SMTP server,
# the real program, and waiting for what they say. Everything started here is stopped by its
# PID when the script ends; E2E_KEEP=1 keeps the folder for a look afterwards.
set -euo pipefail

e2e_src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
e2e_pids=()
zpid=""

e2e_dump() {
  [ -n "${prog:-}" ] || return 0
  if [ -f "$prog/DebugLog.Txt" ]; then
    echo "--- last lines of DebugLog.Txt" >&2
    tail -n 25 "$prog/DebugLog.Txt" | tr -d '\r' >&2
  fi
  if [ -s "$work/zorvik.out" ]; then
    echo "--- zorvik's output" >&2
    tail -n 25 "$work/zorvik.out" >&2
  fi
  # What the tray host said, if anything: a tray that failed leaves the icon nowhere to go.
  if [ -s "${work:-}/trayer.log" ]; then
    echo "--- trayer's output" >&2
    tail -n 25 "$work/trayer.log" >&2
  fi
  echo "--- windows shown" >&2
  e2e_windows >&2 || true
}

fail() {
  echo "FAIL: $*" >&2
  e2e_dump
  exit 1
}

# A copy started by a restart is no child of ours: the single-instance lock names it, and it
# is ours only when it runs our temporary binary.
e2e_lock_pid() {
  local lock="$XDG_RUNTIME_DIR/zorvik.lock" pid
  [ -f "$lock" ] || return 1
  pid="$(head -n 1 "$lock" 2>/dev/null)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$prog/zorvik" ] || return 1
  echo "$pid"
}

e2e_descendants() {  # e2e_descendants PID: its children, theirs, ...
  local c
  for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$c"
    e2e_descendants "$c"
  done
}

e2e_cleanup() {
  local p
  set +e
  if p="$(e2e_lock_pid)"; then kill -9 "$p" 2>/dev/null; fi
  # The accessibility bus launcher leaves its bus and what that started when it ends.
  if [ -n "${e2e_atspi_pid:-}" ]; then
    for p in $(e2e_descendants "$e2e_atspi_pid"); do kill "$p" 2>/dev/null; done
  fi
  for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ "${E2E_KEEP:-0}" = 1 ]; then
    echo "kept $work" >&2
  else
    rm -rf "$work"
  fi
}

wait_for() {  # wait_for SECONDS COMMAND...: polls every 0.1 s
  local t=$(($1 * 10))
  shift
  while ((t-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# e2e_setup BIN_DIR: the build's program folder copied into a fresh one; settings and the
# runtime folder (the single-instance lock) of our own. Sets work, prog, ini.
# e2e_notifications BIN_DIR RECORD: the tests' notification service on the session bus of
# the moment, each notification appended to RECORD ("SUMMARY | BODY | ACTIONS").
e2e_notifications() {
  "$1/../tests-bin/zorvik-test-notifications" "$2" >"$work/notifications.out" 2>&1 &
  e2e_pids+=($!)
  wait_for 20 grep -qx READY "$work/notifications.out" ||
    fail "no notification service: $(cat "$work/notifications.out")"
}

e2e_setup() {
  work="$(mktemp -d /tmp/zorvik-e2e-XXXXXX)"
  trap e2e_cleanup EXIT
  # A test ended from outside (a time-out, a closed pipe) still stops what it started.
  trap 'exit 1' INT TERM HUP PIPE
  prog="$work/prog"
  mkdir -p "$prog" "$work/config" "$work/runtime"
  chmod 700 "$work/runtime"
  cp -r "$1"/. "$prog"/
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  # In a sanitizer build: what Qt's libraries keep until exit is not ours.
  export LSAN_OPTIONS="suppressions=$e2e_src/scripts/lsan.supp:${LSAN_OPTIONS:-}"
  # shellcheck disable=SC2034  # for the scripts that source this file
  ini="$XDG_CONFIG_HOME/zorvik/ZORVIK.INI"
}

# e2e_display [WIDTHxHEIGHT]: a display of our own (Xvfb picks a free number and tells it on
# a pipe), 1024x768 unless told, with trayer as the tray host. Sets DISPLAY.
e2e_display() {
  local num
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  e2e_pids+=($!)
  read -r -t 20 num <&3 || fail "Xvfb did not start: $(tail -n 25 "$work/xvfb.log")"
  exec 3>&-
  export DISPLAY=":$num"
  wait_for 10 xwininfo -root >/dev/null 2>&1 ||
    fail "Xvfb on $DISPLAY does not answer: $(tail -n 25 "$work/xvfb.log")"
  # On a busy machine trayer has been seen to miss a display that answers a moment later:
  # a second start, never more.
  local try
  for try in 1 2; do
    e2e_start_trayer
    wait_for 20 e2e_has_window panel && return 0
    local state="it runs, without its panel"
    if ! kill -0 "$e2e_trayer_pid" 2>/dev/null; then
      local status=0
      wait "$e2e_trayer_pid" 2>/dev/null || status=$?
      state="it ended with status $status"
      [ "$try" -eq 1 ] && continue
    fi
    fail "trayer did not start: $state"
  done
}
e2e_start_trayer() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false >>"$work/trayer.log" 2>&1 &
  e2e_trayer_pid=$!
  e2e_pids+=("$e2e_trayer_pid")
}

# A session bus and the accessibility bus on it, with Qt's bridge on for the program: what
# its windows say can then be read with ui.py (the texts of a message box, the page shown,
# the focused control). Call after e2e_display and before e2e_start.
e2e_accessibility() {
  local out="$work/dbus.out"
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$out"
  DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$out")"
  export DBUS_SESSION_BUS_ADDRESS
  e2e_pids+=("$(sed -n 2p "$out")")
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
  e2e_atspi_pid=$!
  e2e_pids+=("$e2e_atspi_pid")
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset NO_AT_BRIDGE
}
ui() { timeout 20 /usr/bin/python3 "$e2e_src/tests/e2e/ui.py" "$@"; }
# wait_alert TITLE SECONDS: waits for the message box and prints its texts.
wait_alert() {
  wait_for "$2" e2e_has_box "$1" || return 1
  local t=$(($2 * 2))
  while ((t-- > 0)); do
    ui alert "$1" 2>/dev/null && return 0
    sleep 0.5
  done
  return 1
}
ui_is() {  # ui_is WHAT EXPECTED: ui WHAT prints EXPECTED
  [ "$(ui "$1" 2>/dev/null)" = "$2" ]
}

# e2e_smtp MODE RECORD [PORT]: the loopback SMTP server of the SMTP tests (modes there).
# Sets smtp_pid and smtp_port.
e2e_smtp() {
  local out="$work/smtp.$RANDOM.out"
  /usr/bin/python3 "$e2e_src/tests/mail/smtp_server.py" --mode "$1" --record "$2" \
    --port "${3:-0}" >"$out" 2>&1 &
  smtp_pid=$!
  e2e_pids+=("$smtp_pid")
  wait_for 20 grep -q '^PORT ' "$out" || fail "SMTP server did not start: $(cat "$out")"
  # shellcheck disable=SC2034  # for the scripts that source this file
  smtp_port="$(sed -n 's/^PORT //p' "$out")"
}

e2e_stop() {  # e2e_stop PID: ends one of our processes and waits for it
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

tool() { "$prog/zorvik-tool" "$@"; }

# Settings that send at once: the address and server, no newsletter question and no tip at
# start-up (each would be a box to answer first), no confirmation.
e2e_settings() {  # e2e_settings EMAIL SMTP
  tool settings set General Email "$1" >/dev/null
  tool settings set Servers SMTP "$2" >/dev/null
  tool settings set General NewsLetterRequest 1 >/dev/null
  tool settings set General TipEnabled 0 >/dev/null
  tool settings set General Confirm 2 >/dev/null
  # The queue waits for Send Queue, unless a test turns the program's own tries on.
  tool settings set General chkSendByItself 0 >/dev/null
}

# e2e_start [ARGS...]: the program from the temporary folder, run in the work folder. Sets zpid.
e2e_start() {
  (cd "$work" && exec "$prog/zorvik" "$@") >>"$work/zorvik.out" 2>&1 &
  zpid=$!
  e2e_pids+=("$zpid")
}

# log_count TEXT: how many lines of the debug log hold TEXT.
log_count() {
  local n
  n="$(grep -c -F -- "$1" "$prog/DebugLog.Txt" 2>/dev/null)" || true
  echo "${n:-0}"
}
log_at_least() { (($(log_count "$1") >= $2)); }
wait_log() {  # wait_log TEXT COUNT SECONDS
  wait_for "$3" log_at_least "$1" "$2"
}

# e2e_copy TEXT [SELECTION]: another program owns the selection (clipboard by default) with
# TEXT until something else is copied.
e2e_copy() {
  printf '%s' "$1" | xclip -quiet -selection "${2:-clipboard}" -i >/dev/null 2>&1 &
  e2e_pids+=($!)
}

# The program's clipboard watch has joined once a copied text is seen; until then copied texts
# are not looked at, so copy again until one is.
e2e_ready() {
  local seen i
  seen="$(log_count "CB change detected")"
  for ((i = 0; i < 60; i++)); do
    e2e_copy "ready probe $i"
    wait_for 1 log_at_least "CB change detected" $((seen + 1)) && return 0
  done
  fail "the program never saw a copied text"
}

# e2e_copy_seen TEXT: copies TEXT and waits until the program has looked at it.
e2e_copy_seen() {
  local seen
  seen="$(log_count "CB change detected")"
  e2e_copy "$1" "${2:-clipboard}"
  wait_log "CB change detected" $((seen + 1)) 20 || fail "no clipboard notice for: $1"
}

mails() { /usr/bin/python3 "$e2e_src/tests/e2e/mails.py" "$@"; }
mail_count() { mails count "$1"; }
mails_at_least() { (($(mail_count "$1") >= $2)); }
wait_mails() {  # wait_mails RECORD COUNT SECONDS
  wait_for "$3" mails_at_least "$1" "$2"
}

# Windows: the mapped ones with their names, and those of one exact name.
e2e_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "$w $(xdotool getwindowname "$w" 2>/dev/null) $(xwininfo -id "$w" 2>/dev/null |
      sed -n 's/^ *-geometry //p')"
  done
}
e2e_window_ids() {  # e2e_window_ids NAME: visible windows named exactly NAME
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null
}
e2e_has_window() { [ -n "$(e2e_window_ids "$1")" ]; }
wait_window() {  # wait_window NAME SECONDS: prints the newest window's id
  wait_for "$2" e2e_has_window "$1" || return 1
  e2e_window_ids "$1" | tail -n 1
}
wait_no_window() {  # wait_no_window ID SECONDS
  wait_for "$2" e2e_not_viewable "$1"
}
e2e_not_viewable() {  # e2e_not_viewable ID: unmapped, or gone
  [[ "$(xwininfo -id "$1" 2>/dev/null)" != *IsViewable* ]]
}
# e2e_key ID KEYS...: keys typed into a window (focused first: there is no window manager).
e2e_key() {
  local w="$1"
  shift
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  xdotool key --delay 50 "$@"
}
# e2e_painted ID: the window shows more than the one colour of an empty one.
e2e_painted() {
  local colours
  colours="$(import -window "$1" -format %k info:- 2>/dev/null)" || return 1
  ((${colours:-0} > 1))
}
e2e_size() {  # e2e_size ID: WIDTHxHEIGHT
  xwininfo -id "$1" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}'
}

# Message boxes: visible windows named NAME, larger than a tray icon, smaller than the main
# window (all three may be named Zorvik).
e2e_boxes() {
  local w size
  for w in $(e2e_window_ids "$1"); do
    size="$(e2e_size "$w")"
    ((${size%x*} >= 100 && ${size%x*} * ${size#*x} < 600 * 300)) && echo "$w"
  done
  return 0
}
e2e_has_box() { [ -n "$(e2e_boxes "$1")" ]; }
wait_box() {  # wait_box NAME SECONDS: prints the newest box's id
  wait_for "$2" e2e_has_box "$1" || return 1
  e2e_boxes "$1" | tail -n 1
}

# The main window: the largest visible window named Zorvik (message boxes share the name), and
# only when it has its full size.
main_window() {
  local w best="" area=0 a
  for w in $(e2e_window_ids Zorvik); do
    a="$(xwininfo -id "$w" 2>/dev/null | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w*h}')"
    if ((${a:-0} > area)); then best="$w" area=$a; fi
  done
  [ -n "$best" ] && ((area >= 600 * 300)) && echo "$best"
}
no_main_window() { ! main_window >/dev/null; }
wait_main_window() {  # wait_main_window SECONDS: prints its id
  wait_for "$1" main_window >/dev/null || return 1
  main_window
}

# main_key KEYS...: keys typed into the main window, found anew each time (a change of its
# stay-on-top flag gives it a new X window).
main_key() {
  local w
  w="$(wait_main_window 20)" || fail "no main window to type into"
  e2e_key "$w" "$@"
}
# With no window manager, a closed message box gives the focus back to nobody: the main
# window is given it as a window manager would, and keeps its own focused control.
main_focus() {
  local w
  w="$(wait_main_window 20)" || fail "no main window to focus"
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
}
main_type() {  # main_type TEXT
  main_focus
  xdotool type --delay 20 "$1"
}

# Ends when the process with PID is gone; its status lands in e2e_status.
wait_exit() {  # wait_exit PID SECONDS
  local t=$(($2 * 10))
  while ((t-- > 0)); do
    # shellcheck disable=SC2034  # for the scripts that source this file
    if ! kill -0 "$1" 2>/dev/null; then
      e2e_status=0
      wait "$1" 2>/dev/null || e2e_status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# e2e_done NAME: the end of a test that passed, once no copy of the program has reported a
# sanitizer finding or a Qt warning about its own code (a restarted copy's status is never
# seen: this is where its faults show).
e2e_done() {
  if [ -f "$work/zorvik.out" ] &&
    grep -E 'Sanitizer|runtime error:|QObject::|QWidget::|QLayout:' "$work/zorvik.out" >&2; then
    fail "the program reported the lines above"
  fi
  echo "$1: ok"
}

# A list file as lines without their CR.
list_lines() {
  if [ -f "$1" ]; then tr -d '\r' <"$1" || true; fi
}
