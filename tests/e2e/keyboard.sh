#!/usr/bin/env bash
# The windows read over the accessibility bus, as a screen reader reads them, and driven by
# keys alone. On each page of the main window, in the tip and part-joiner windows and in a
# message box: no control that takes the focus is without a name, no accelerator is there
# twice, and in the program's own windows every button has one. Ctrl+PageDown walks the
# pages round, Ctrl+Tab from the Cancel button goes to the next page and Ctrl+Shift+Tab and
# Ctrl+PageUp back. On a history line Shift+F10 and the menu key open its menu, whose Show
# Detail and Delete then work by key. The hot list reads without the 0x9F marks of its
# mail-server lines. Then at QT_SCALE_FACTOR=2 on a 1280x1024 screen the window fits, each tab
# is as wide as with room for all of them (its caption whole), and the tabs scroll to the one
# on show.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display 1280x1024
e2e_accessibility

lines=("http://www.example.com/one.html via query@saildocs.com on 01/02/2026 07:03:55"
  "http://www.example.com/two.html via query@saildocs.com on 02/02/2026 08:04:56")
printf '%s\r\n' "${lines[@]}" >"$prog/History.Dat"
printf '%s\r\n' "http://www.example.com/queued.html" >"$prog/Queue.Dat"  # Send Queue enabled
# Nothing is mailed here: a server where none listens.
e2e_settings me@example.net 127.0.0.1:9

# The program, and its main window brought up by a second start.
window_up() {
  e2e_start
  e2e_ready
  first="$zpid"
  e2e_start
  wait_exit "$zpid" 15 || fail "the second copy did not end"
  wait_main_window 20 >/dev/null || fail "the second start did not bring up the window"
  wait_for 10 ui_is page General || fail "the first page shown is $(ui page)"
}
program_end() {
  kill -s TERM "$first"
  wait_exit "$first" 20 || fail "no end on TERM"
  [ "$e2e_status" = 0 ] || fail "TERM: exit status $e2e_status"
}
# audit TITLE [--buttons]: what ui.py's audit finds, as a failure (typed keys take a moment to
# enable what they enable).
audit() {
  local found t=20
  until found="$(ui audit "$@")"; do
    ((t-- > 0)) || fail "$1 ($(ui page 2>/dev/null)): $found"
    sleep 0.5
  done
}
about_seen() { ui tabs | grep -q $'^About\t.*\tseen$'; }
# An open menu: a window of the program's the size of a message box but, unlike one, without a
# WM_NAME (so xdotool's search by name does not see it). It has the keyboard to itself.
menu_shown() {
  local w size
  for w in $(xdotool search --onlyvisible --class '^zorvik$' 2>/dev/null); do
    [ "$(xprop -id "$w" WM_NAME 2>/dev/null)" = 'WM_NAME(STRING) = ' ] || continue
    size="$(e2e_size "$w")"
    ((${size%x*} >= 100 && ${size%x*} * ${size#*x} < 600 * 300)) && return 0
  done
  return 1
}
menu_key() { xdotool key --delay 50 "$@"; }
history_is() { [ "$(list_lines "$prog/History.Dat")" = "$1" ]; }

# A file the mailbox gave, for the Received page's buttons.
mkdir -p "$prog/downloads" "$prog/incoming"
printf 'tides\n' >"$prog/downloads/tides.txt"
printf 'S\tmail a\t%s\t%s\n' "$prog/downloads/tides.txt" "$(date +%s)" >"$prog/incoming/index"

window_up
ui tabs >"$work/tabs.1" || fail "no tabs"
! grep -qv $'\tseen$' "$work/tabs.1" || fail "with room for all, tabs out of sight: $(cat "$work/tabs.1")"

# Every page, Ctrl+PageDown from one to the next and round to the first. A disabled button
# tells no accelerator: on the pages that have them, what enables them is typed first.
pages=(General "My Details" Servers History "Queued Requests" "Hot List" Received Preferences Friend
  About)
for page in "${pages[@]}"; do
  wait_for 10 ui_is page "$page" || fail "after Ctrl+PageDown the page is $(ui page), not $page"
  case "$page" in
    "Hot List")
      main_key alt+l
      main_type news
      main_key alt+s  # the first line that holds it, which enables Request
      hot="$(ui items "Hot List")" || fail "the hot list is not read"
      grep -qF mailserver: <<<"$hot" || fail "the hot list reads no mail-server line: $hot"
      ;;
    Received)
      main_key alt+v Down  # the saved file, which enables Open and Delete
      ;;
    Friend)
      main_key alt+f
      main_type "Pat Friend"
      main_key alt+m
      main_type pat@example.net
      main_key alt+y
      main_type Me
      ;;
  esac
  audit Zorvik --buttons
  main_key ctrl+Next
done
wait_for 10 ui_is page General || fail "Ctrl+PageDown on the last page went to $(ui page)"

# From the button row, where Qt's notebook hears nothing.
ui focus "push button" Cancel || fail "the Cancel button did not take the focus"
wait_for 10 ui_is focused "push button:Cancel" || fail "the focus is on $(ui focused)"
main_key ctrl+Tab
wait_for 10 ui_is page "My Details" || fail "Ctrl+Tab from Cancel: the page is $(ui page)"
ui_is focused "push button:Cancel" || fail "Ctrl+Tab moved the focus to $(ui focused)"
main_key ctrl+shift+Tab
wait_for 10 ui_is page General || fail "Ctrl+Shift+Tab: the page is $(ui page)"
main_key ctrl+Prior
wait_for 10 ui_is page About || fail "Ctrl+PageUp on the first page: the page is $(ui page)"

# The tip of the day and the part joiner, from the General page and the button row.
main_key ctrl+Next
main_key alt+w
tip="$(wait_window "Zorvik - Tip of the Day" 20)" || fail "Alt+W showed no tip"
e2e_key "$tip" alt+s  # "Show these tips" by its accelerator; Now shows tips either way
wait_for 10 grep -q '^TipEnabled=1' "$ini" || fail "Alt+S in the tip window stored nothing"
e2e_key "$tip" alt+s  # and off again: no tip at the next start
wait_for 10 grep -q '^TipEnabled=0' "$ini" || fail "the second Alt+S in the tip window stored nothing"
audit "Zorvik - Tip of the Day" --buttons
e2e_key "$tip" Escape
wait_no_window "$tip" 10 || fail "the tip window stayed"
main_key alt+e
joiner="$(wait_window "Zorvik - UUDecoder" 20)" || fail "Alt+E opened no part joiner"
audit "Zorvik - UUDecoder" --buttons
e2e_key "$joiner" Escape
wait_no_window "$joiner" 10 || fail "the part joiner stayed"

# The history menu by key: into the list from its tab, the second line, then the menu.
main_key ctrl+Next ctrl+Next ctrl+Next
wait_for 10 ui_is page History || fail "not on History but $(ui page)"
ui focus "page tab list" History || fail "the tabs did not take the focus"
main_key Tab Down
wait_for 10 ui_is focused "list item:${lines[1]}" || fail "the focus is on $(ui focused)"
main_key Menu
wait_for 10 menu_shown || fail "the menu key opened no menu"
menu_key s  # Show Detail
text="$(wait_alert Zorvik 20)" || fail "Show Detail showed nothing readable"
grep -qxF "Date/Time: 02/02/2026 08:04:56" <<<"$text" || fail "Show Detail says: $text"
box="$(wait_box Zorvik 10)" || fail "no detail box"
xdotool windowfocus --sync "$box"  # as a window manager would
audit Zorvik
e2e_key "$box" Return
wait_no_window "$box" 10 || fail "the detail box did not close"
main_focus
wait_for 10 ui_is focused "list item:${lines[1]}" || fail "after the box the focus is on $(ui focused)"
main_key shift+F10
wait_for 10 menu_shown || fail "Shift+F10 opened no menu"
menu_key d  # Delete from History
wait_for 10 history_is "${lines[0]}" ||
  fail "History.Dat after Delete: $(list_lines "$prog/History.Dat")"
[ "$(ui items History)" = "${lines[0]}" ] || fail "the list after Delete: $(ui items History)"
program_end

# Twice as large, on a screen with room for the window only when the tabs scroll.
export QT_SCALE_FACTOR=2
window_up
main="$(main_window)"
read -r x y w h < <(xwininfo -id "$main" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
       /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 1024)) ||
  fail "at scale 2 the window is ${w}x$h at $x,$y on a 1280x1024 screen"
ui tabs >"$work/tabs.2" || fail "no tabs at scale 2"
diff <(cut -f1,2 "$work/tabs.1") <(cut -f1,2 "$work/tabs.2") >&2 ||
  fail "at scale 2 the tabs are not as wide as their captions (above: room for all, then scale 2)"
grep -q $'\thidden$' "$work/tabs.2" || fail "at scale 2 every tab is in sight: nothing to scroll?"
main_key ctrl+Prior
wait_for 10 ui_is page About || fail "Ctrl+PageUp: the page is $(ui page)"
wait_for 10 about_seen || fail "the last tab is not scrolled into sight: $(ui tabs)"
audit Zorvik --buttons
program_end
# Last, as it needs the hot list's readable separator: its 0x9F marks are not read out.
! grep -q -e $'\xc5\xb8' -e $'\xc2\x9f' <<<"$hot" || fail "the hot list reads its marks: $hot"
e2e_done "keyboard"
