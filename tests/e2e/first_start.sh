#!/usr/bin/env bash
# The first start, without a settings file: an error box about the empty address, the window's
# General page behind it, then the window, centred, on the My Details page with the address
# field to type into. No newsletter question comes (this build has no newsletter mailbox). The
# user types the address, presses Ok, is told the SMTP server is empty too, types it and
# presses Ok: both are stored, the window goes, and a copied URL is mailed. (/s keeps the tip
# of the day out of the way.)
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display
e2e_accessibility

rec="$work/mails.rec"
e2e_smtp accept "$rec"
[ ! -e "$ini" ] || fail "a settings file before the first start"
e2e_start /s

box="$(wait_box Error 30)" || fail "no error box at the first start"
text="$(wait_alert Error 20)" || fail "the error box says nothing readable"
[ "$text" = "The required field, Address is empty" ] || fail "the error box says: $text"
ui_is page "General" || fail "the page behind the error box is $(ui page)"
e2e_key "$box" Return
wait_no_window "$box" 10 || fail "the error box did not close on Return"

# No newsletter question: without a mailbox its promise could not be kept.
wait_for 10 sh -c "grep -q NewsLetterRequest=0 '$ini'" ||
  fail "the start did not end: $(cat "$ini" 2>/dev/null)"
! e2e_has_box Zorvik || fail "a question came: $(wait_alert Zorvik 5)"

main="$(main_window)" || fail "the window is not shown"
read -r x y w h < <(xwininfo -id "$main" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
       /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}')
((w <= 1024 && h <= 768)) || fail "larger than the screen: ${w}x$h"
((x - (1024 - w) / 2 <= 1 && (1024 - w) / 2 - x <= 1)) || fail "not centred across: x=$x w=$w"
((y - (768 - h) / 2 <= 1 && (768 - h) / 2 - y <= 1)) || fail "not centred down: y=$y h=$h"

ui_is page "My Details" || fail "the page shown is $(ui page)"
main_focus
wait_for 10 ui_is focused "text:Address" || fail "the focus is on $(ui focused)"
main_type me@example.net
main_key alt+o
box="$(wait_box Error 20)" || fail "no error box for the empty SMTP server"
text="$(wait_alert Error 20)" || fail "the second error box says nothing readable"
[ "$text" = "The required field, SMTP server address is empty" ] || fail "the error box says: $text"
e2e_key "$box" Return
wait_no_window "$box" 10 || fail "the second error box did not close"
main_focus
wait_for 10 ui_is focused "text:SMTP server address" || fail "the focus is on $(ui focused)"
main_type "127.0.0.1:$smtp_port"
main_key alt+o
wait_for 20 sh -c "grep -q '^Email=me@example.net' '$ini' && grep -q '^SMTP=127.0.0.1:$smtp_port' '$ini'" ||
  fail "the details were not stored: $(cat "$ini")"
wait_for 10 no_main_window || fail "the window stayed open after Ok"

url=http://www.example.com/first.html
e2e_copy "$url"
wait_mails "$rec" 1 30 || fail "the copied URL was not mailed"
diff <(mails request "$rec" 1) <(tool compose "$url" | tr -d '\r') || fail "request mail"

kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "no end on TERM"
[ "$e2e_status" = 0 ] || fail "exit status $e2e_status"
e2e_done "first start"
