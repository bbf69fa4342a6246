#!/usr/bin/env bash
# On a StatusNotifier tray (sni_tray.py's watcher on a session bus of the test's own, as
# GNOME's AppIndicator extension or Plasma would have one), the program registers its item,
# and the item's menu holds Open Zorvik, Enabled, Send Queue, Check Mail, UUDecoder..., Help, a
# separator and Unload, showing the state as it is each time it opens. Enabled switches the program off
# (dim icon, tool tip "(Zorvik)", the window's Enabled on "No", which its Ok stores) and on;
# Send Queue mails what waits and is greyed while nothing does; Unload ends the program.
if [ -z "${ZORVIK_SNI_BUS:-}" ]; then
  if ! command -v dbus-run-session >/dev/null; then
    echo "SKIP: dbus-run-session (Debian's dbus) is not installed"
    exit 77
  fi
  ZORVIK_SNI_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || {
  echo "SKIP: python3-dbus and python3-gi are not installed"
  exit 77
}
e2e_setup "$1"
e2e_display

sni() { timeout 20 /usr/bin/python3 "$e2e_src/tests/e2e/sni_tray.py" "$@"; }
sni_is() { [ "$(sni "$1" 2>/dev/null)" = "$2" ]; }
/usr/bin/python3 "$e2e_src/tests/e2e/sni_tray.py" watcher >"$work/watcher.out" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -qx READY "$work/watcher.out" || fail "the watcher did not start: $(cat "$work/watcher.out")"

rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"
# While switched off, a copied URL waits in the queue.
tool settings set General chkNotEnabled 1 >/dev/null
e2e_start
wait_for 20 sh -c "[ -n \"\$(timeout 20 /usr/bin/python3 '$e2e_src/tests/e2e/sni_tray.py' items)\" ]" ||
  fail "the program registered no item with the watcher"
e2e_ready

expected() {  # expected ENABLED SEND: the menu, Enabled checked or not, Send Queue greyed or not
  printf '%s\n' "_Open Zorvik" "_Enabled $1" "_Send Queue$2" "Check _Mail" "_UUDecoder..." "_Help" "---" "_Unload"
}
menu_is() { [ "$(sni menu 2>/dev/null)" = "$(expected "$1" "$2")" ]; }
wait_for 10 menu_is "[x]" " off" || fail "the menu at the start: $(sni menu)"
[ "$(sni tooltip)" = Zorvik ] || fail "tool tip while enabled: $(sni tooltip)"
bright="$(sni icon)"

sni click _Enabled
wait_for 10 sni_is tooltip "(Zorvik)" || fail "tool tip after Enabled: $(sni tooltip)"
[ "$(sni icon)" != "$bright" ] || fail "the icon is not dim while switched off"
wait_for 10 menu_is "[ ]" " off" || fail "the menu once switched off: $(sni menu)"

# Switched off, a copied URL waits; the menu then offers to send it.
url=http://www.example.com/waiting.html
e2e_copy_seen "$url"
wait_for 20 sh -c "tr -d '\r' <'$prog/Queue.Dat' 2>/dev/null | grep -qxF '$url'" ||
  fail "Queue.Dat: $(list_lines "$prog/Queue.Dat")"
[ "$(mail_count "$rec")" = 0 ] || fail "a URL was mailed while switched off"
# The "Request Queued" notice holds the program for two seconds; its end logs Requesting.
wait_log Requesting 1 20 || fail "the queued notice did not end"
wait_for 10 menu_is "[ ]" "" || fail "the menu with a queued URL: $(sni menu)"

# The window from the menu shows Enabled on No: its Ok stores that choice.
sni click "_Open Zorvik"
wait_main_window 20 >/dev/null || fail "Open Zorvik brought no window"
main_key alt+o
wait_for 20 no_main_window || fail "the window stayed open after Ok"
[ "$(tool settings get General Enabled)" = 1 ] ||
  fail "the window's Ok stored Enabled=$(tool settings get General Enabled), not No"

sni click _Enabled
wait_for 10 sni_is tooltip Zorvik || fail "tool tip once switched on again: $(sni tooltip)"
[ "$(sni icon)" = "$bright" ] || fail "the icon is not bright again"

sni click "_Send Queue"
wait_for 30 sh -c "[ -n \"\$(/usr/bin/python3 '$e2e_src/tests/e2e/mails.py' find '$rec' query@saildocs.com)\" ]" ||
  fail "Send Queue mailed nothing"
first="$(mails find "$rec" query@saildocs.com)"
first="${first%%$'\n'*}"
diff <(mails request "$rec" "$first") <(tool compose "$url" | tr -d '\r') || fail "the queued mail"
wait_for 10 sh -c "[ ! -s '$prog/Queue.Dat' ]" || fail "Queue.Dat after Send Queue: $(list_lines "$prog/Queue.Dat")"
wait_for 10 menu_is "[x]" " off" || fail "the menu once the queue has gone: $(sni menu)"

sni click _Unload
wait_exit "$zpid" 20 || fail "Unload did not end the program"
[ "$e2e_status" = 0 ] || fail "Unload: exit status $e2e_status"
e2e_done "sni menu"
