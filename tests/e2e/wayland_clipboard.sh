#!/usr/bin/env bash
# On a Wayland desktop: a headless sway (run as an unprivileged user, as sway requires) with
# XWayland, and a StatusNotifier tray (sni_tray.py's watcher, as a panel such as waybar has).
#
# With wl-clipboard, a URL that another Wayland program copies (wl-copy) reaches the SMTP
# server as the request mail that zorvik-tool composes for it, while one copied to PRIMARY
# (wl-copy --primary) and a text that is no URL send nothing. The watch is the program's own
# child, wl-paste --watch; killed, it comes back once; and it ends with the program, also
# when that is killed outright. The icon is on the panel's tray, with its menu.
#
# The same where Qt runs on XWayland (QT_QPA_PLATFORM=xcb, or no Qt Wayland platform): the
# windows that a send shows bring no clipboard notices of their own.
#
# Without wl-clipboard, the program goes through XWayland (its windows are X11 windows), says
# once that Wayland copies may go unseen, and still takes what X11 programs copy; a Wayland
# copy made while its message box has the focus is sent once, and a duplicate is told once.
if [ -z "${ZORVIK_WAYLAND_SESSION:-}" ]; then
  for need in sway Xwayland wl-copy wl-paste dbus-run-session setpriv xclip xdotool; do
    if ! command -v "$need" >/dev/null; then
      echo "SKIP: $need is not installed (sway, xwayland, wl-clipboard, dbus, xclip, xdotool)"
      exit 77
    fi
  done
  /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || {
    echo "SKIP: python3-dbus and python3-gi are not installed"
    exit 77
  }
  export ZORVIK_WAYLAND_SESSION=1
  if [ "$(id -u)" != 0 ]; then exec dbus-run-session -- bash "$0" "$@"; fi
  # sway will not run as root: the whole session is an unprivileged user's, who may not be
  # allowed into the build or the source tree, so what the test uses is copied for it.
  here="$(cd "$(dirname "$0")" && pwd)"
  stage="$(mktemp -d /tmp/zorvik-wayland-XXXXXX)"
  mkdir -p "$stage/src/tests/e2e" "$stage/src/tests/mail" "$stage/src/scripts" "$stage/bin"
  cp "$here"/*.sh "$here"/*.py "$stage/src/tests/e2e/"
  cp "$here/../mail/smtp_server.py" "$stage/src/tests/mail/"
  cp "$here/../../scripts/lsan.supp" "$stage/src/scripts/"
  cp -r "$1"/. "$stage/bin/"
  chown -R 65534:65534 "$stage"
  export ZORVIK_WAYLAND_STAGE="$stage" HOME=/tmp
  exec setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    dbus-run-session -- bash "$stage/src/tests/e2e/wayland_clipboard.sh" "$stage/bin"
fi
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
if [ -n "${ZORVIK_WAYLAND_STAGE:-}" ]; then trap 'e2e_cleanup; rm -rf "$ZORVIK_WAYLAND_STAGE"' EXIT; fi
export HOME="$work"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# The compositor, told where its XWayland display is by a command it runs at its start.
printf 'xwayland enable\nexec printenv DISPLAY >%s/x-display\n' "$work" >"$work/sway.cfg"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$work/sway.cfg" >"$work/sway.log" 2>&1 &
e2e_pids+=($!)
sway_socket() {  # the name of the compositor's socket (wayland-N, not its .lock)
  local s
  for s in "$XDG_RUNTIME_DIR"/wayland-*; do
    [[ "${s##*/}" =~ ^wayland-[0-9]+$ ]] && echo "${s##*/}" && return 0
  done
  return 1
}
wait_for 20 sway_socket >/dev/null || fail "sway did not start: $(tail -n 5 "$work/sway.log")"
wait_for 20 test -s "$work/x-display" || fail "sway named no XWayland display"
WAYLAND_DISPLAY="$(sway_socket)"
DISPLAY="$(cat "$work/x-display")"
export WAYLAND_DISPLAY DISPLAY XDG_SESSION_TYPE=wayland

/usr/bin/python3 "$e2e_src/tests/e2e/sni_tray.py" watcher >"$work/watcher.out" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -qx READY "$work/watcher.out" || fail "the watcher did not start: $(cat "$work/watcher.out")"

rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"

# What the Wayland programs copy: wl-copy stays in the background serving its text until the
# next copy (it ends with the compositor at the latest).
wl_copy() { wl-copy "$@" </dev/null >/dev/null 2>&1; }
wl_copy_seen() {  # wl_copy_seen TEXT: copied, and looked at by the program
  local seen
  seen="$(log_count "CB change detected")"
  wl_copy "$1"
  wait_log "CB change detected" $((seen + 1)) 20 || fail "no clipboard notice for: $1"
}
wl_ready() {  # the watch runs once a copy is seen
  local seen i
  seen="$(log_count "CB change detected")"
  for ((i = 0; i < 60; i++)); do
    wl_copy "ready probe $i"
    wait_for 1 log_at_least "CB change detected" $((seen + 1)) && return 0
  done
  fail "the program never saw a Wayland copy"
}
watch_pid() {  # the program's wl-paste --watch child
  ps -o pid=,args= --ppid "$zpid" 2>/dev/null | awk '$2 ~ /wl-paste$/ && $3 == "--watch" {print $1}'
}
has_watch() { [ -n "$(watch_pid)" ]; }
watch_other_than() { [ -n "$(watch_pid)" ] && [ "$(watch_pid)" != "$1" ]; }

# --- With wl-clipboard ----------------------------------------------------------------------
# A URL that was on the clipboard before the start is no copy made while the program runs.
wl_copy http://www.example.com/before-the-start.html
e2e_start
wait_for 20 has_watch || fail "no wl-paste --watch child: $(ps -o args= --ppid "$zpid")"
grep -qE '^/[^ ]*/wl-paste --watch /[^ ]*/wc -c$' <<<"$(ps -o args= -p "$(watch_pid)")" ||
  fail "the watch: $(ps -o args= -p "$(watch_pid)")"
wl_ready
[ "$(mail_count "$rec")" = 0 ] || fail "the URL copied before the start was mailed"
# The icon is on the panel's tray, with its menu.
sni() { timeout 20 /usr/bin/python3 "$e2e_src/tests/e2e/sni_tray.py" "$@"; }
[ -n "$(sni items)" ] || fail "no item on the StatusNotifier tray"
[ "$(sni menu | head -n 2)" = "$(printf '%s\n' "_Open Zorvik" "_Enabled [x]")" ] ||
  fail "the item's menu: $(sni menu)"

gateway=query@saildocs.com
url=http://www.example.com/page.html
wl_copy "$url"
wait_mails "$rec" 2 30 || fail "expected the request and the test message, got $(mail_count "$rec")"
[ "$(mails find "$rec" "$gateway")" = 1 ] || fail "the first mail is not the request"
diff <(mails request "$rec" 1) <(tool compose "$url" | tr -d '\r') ||
  fail "the request mail differs from what zorvik-tool compose makes"

# Neither of these may send; the URL copied after them shows that they were passed by.
wl_copy --primary http://www.example.com/selected.html
wl_copy_seen "just some text, no URL"
last=http://www.example.com/last.html
wl_copy "$last"
wait_mails "$rec" 3 30 || fail "the last URL was not sent"
[ "$(mail_count "$rec")" = 3 ] || fail "more mails than the two URLs and the test message"
grep -qxF "send $last" <<<"$(mails request "$rec" 3)" || fail "third mail: $(mails request "$rec" 3)"

# A watch that dies is started again, once.
first_watch="$(watch_pid)"
kill "$first_watch"
wait_for 20 watch_other_than "$first_watch" || fail "the watch was not started again"
again=http://www.example.com/after-the-restart.html
wl_copy "$again"
wait_mails "$rec" 4 30 || fail "a URL copied after the restart was not sent"
grep -qxF "send $again" <<<"$(mails request "$rec" 4)" || fail "fourth mail: $(mails request "$rec" 4)"

# Killed outright, the program takes its watch along.
second_watch="$(watch_pid)"
kill -9 "$zpid"
wait_exit "$zpid" 20 || fail "no end on KILL"
wait_for 20 sh -c "! kill -0 $second_watch 2>/dev/null" || fail "the watch outlived the program"
[ "$(log_count "not watched")" = 0 ] || fail "the loss of a watch was told while one ran"

# --- With wl-clipboard, the program on XWayland (Qt without its Wayland platform) -----------
QT_QPA_PLATFORM=xcb e2e_start
wait_for 20 has_watch || fail "xcb: no wl-paste --watch child"
wl_ready
seen="$(log_count "CB change detected")"
xcb=http://www.example.com/through-xwayland.html
wl_copy "$xcb"
wait_mails "$rec" 5 30 || fail "xcb: the URL was not sent"
grep -qxF "send $xcb" <<<"$(mails request "$rec" 5)" || fail "fifth mail: $(mails request "$rec" 5)"
wl_copy_seen "the end of it"
# Only the two copies: the windows that sending shows bring no notices of their own.
[ "$(log_count "CB change detected")" = $((seen + 2)) ] ||
  fail "xcb: $(($(log_count "CB change detected") - seen)) notices for two copies"
kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "xcb: no end on TERM"
[ "$e2e_status" = 0 ] || fail "xcb: TERM: exit status $e2e_status"

# --- Without wl-clipboard: through XWayland -------------------------------------------------
# Nothing of the Wayland programs' to pass on to X11.
wl-copy --clear
mkdir -p "$work/no-tools"
PATH="$work/no-tools" e2e_start
wait_log "Clipboard of Wayland programs not watched: wl-paste and wl-copy (wl-clipboard) are not installed" 1 20 ||
  fail "the missing watch was not logged"
# Its message box is an X11 window: the program went through XWayland.
wait_box Zorvik 20 >/dev/null || fail "no message box on the X11 display"
[ -z "$(watch_pid)" ] || fail "a watch runs without wl-clipboard"
x11=http://www.example.com/from-an-x11-program.html
e2e_copy "$x11"
wait_mails "$rec" 6 30 || fail "a URL copied in an X11 program was not sent"
grep -qxF "send $x11" <<<"$(mails request "$rec" 6)" || fail "sixth mail: $(mails request "$rec" 6)"
[ "$(log_count "not watched")" = 1 ] || fail "told more than once"
# While an X11 window of ours has the focus (the message box), Wayland copies reach X11 too.
# Each X11 window that sway focuses makes XWayland own the clipboard anew, told as a new copy:
# the windows of a send (its progress, the notice of a duplicate) must not take the focus, or
# each would bring the next notice and the send would never end.
seen="$(log_count "CB change detected")"
fallback=http://www.example.com/from-a-wayland-program.html
wl_copy "$fallback"
wait_mails "$rec" 7 30 || fail "a Wayland copy through XWayland was not sent"
grep -qxF "send $fallback" <<<"$(mails request "$rec" 7)" || fail "seventh mail: $(mails request "$rec" 7)"
wl_copy_seen "$fallback"  # copied again: seen, and its duplicate notice shown
wl_copy_seen "the very end"
[ "$(log_count "CB change detected")" = $((seen + 3)) ] ||
  fail "$(($(log_count "CB change detected") - seen)) notices for three copies"
[ "$(mail_count "$rec")" = 7 ] || fail "the duplicate was mailed"
kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "no end on TERM"
[ "$e2e_status" = 0 ] || fail "TERM: exit status $e2e_status"
e2e_done "wayland clipboard"
