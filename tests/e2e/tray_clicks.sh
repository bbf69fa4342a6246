#!/usr/bin/env bash
# The tray icon: a left click switches the program off (the icon dims, a copied URL is not
# mailed) and the next one on again (the icon as it was, a copied URL mailed); a double click
# leaves it on; a right click brings up the window, centred, and Esc puts it away.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display

rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"
: >"$prog/Test Message.Flg"
e2e_start
e2e_ready

tray_icon() {  # the program's icon in the tray: its small window (named only for EWMH)
  local w size
  for w in $(xdotool search --onlyvisible --class '^zorvik$' 2>/dev/null); do
    size="$(e2e_size "$w")"
    ((${size%x*} < 100)) && echo "$w" && return 0
  done
  return 1
}
wait_for 20 tray_icon >/dev/null || fail "no tray icon"
icon="$(tray_icon)"
picture() { import -window "$icon" "$1"; }
looks_like() {  # looks_like FILE: the icon shows what FILE shows
  picture "$work/now.png"
  [ "$(compare -metric AE "$work/now.png" "$1" null: 2>&1)" = 0 ]
}
looks_unlike() { ! looks_like "$1"; }
click() {  # click BUTTON
  xdotool mousemove --window "$icon" 8 8 click "$1"
  clicked="$EPOCHREALTIME"
}
# A click within Qt's double-click interval (400 ms) of the one before would be a double click.
past_double_click() {
  local now="${EPOCHREALTIME//[!0-9]/}" then="${clicked//[!0-9]/}"
  ((now - then >= 500000))
}

wait_for 10 e2e_painted "$icon" || fail "the icon was never painted"
picture "$work/bright.png"
click 1
wait_for 10 looks_unlike "$work/bright.png" || fail "the icon did not change on a left click"
picture "$work/dim.png"
e2e_copy_seen http://www.example.com/while-off.html
wait_for 2 past_double_click || fail "the time since the first click did not pass"
click 1
wait_for 10 looks_like "$work/bright.png" || fail "the second left click did not bring the icon back"
url=http://www.example.com/back-on.html
e2e_copy "$url"
wait_mails "$rec" 1 30 || fail "nothing mailed once switched on again"
[ "$(mail_count "$rec")" = 1 ] || fail "the URL copied while off was mailed too"
grep -qxF "send $url" <<<"$(mails request "$rec" 1)" || fail "mailed: $(mails request "$rec" 1)"

# A double click (Qt reports a click and then the double click) leaves Zorvik switched on.
wait_for 2 past_double_click || fail "the time since the last click did not pass"
xdotool mousemove --window "$icon" 8 8 click --repeat 2 --delay 80 1
clicked="$EPOCHREALTIME"
sleep 1
looks_like "$work/bright.png" || fail "a double click left the icon dim"
url=http://www.example.com/after-double-click.html
e2e_copy "$url"
wait_mails "$rec" 2 30 || fail "nothing mailed after a double click"
grep -qxF "send $url" <<<"$(mails request "$rec" 2)" || fail "mailed: $(mails request "$rec" 2)"

click 3
main="$(wait_main_window 20)" || fail "a right click did not bring up the window"
read -r x y w h < <(xwininfo -id "$main" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
       /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
((x - (1024 - w) / 2 <= 1 && (1024 - w) / 2 - x <= 1 && y - (768 - h) / 2 <= 1 &&
  (768 - h) / 2 - y <= 1)) || fail "the window is not centred: ${w}x$h+$x+$y"
main_key Escape
wait_for 10 no_main_window || fail "Esc did not put the window away"
kill -0 "$zpid" || fail "the program ended with its window"

kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "no end on TERM"
[ "$e2e_status" = 0 ] || fail "TERM: exit status $e2e_status"
e2e_done "tray clicks"
