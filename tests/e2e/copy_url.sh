#!/usr/bin/env bash
# A URL that another program copies (an https:// one too) reaches the SMTP server as the request mail that
# zorvik-tool composes for it, from the user's address, and is in History.Dat at once; the
# first one also brings the one-time test message to the user's own address. Text selected
# with the mouse (PRIMARY) and copied text that is no URL send nothing.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display

rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"
e2e_start
e2e_ready

gateway=query@saildocs.com
url=http://www.example.com/page.html
e2e_copy "$url"
wait_mails "$rec" 2 30 || fail "expected the request and the test message, got $(mail_count "$rec")"
# History.Dat is written when the mail has gone, not only at the end.
grep -qF "$url via $gateway on " <<<"$(list_lines "$prog/History.Dat")" ||
  fail "History.Dat lacks the request: $(list_lines "$prog/History.Dat")"

first="$(mails find "$rec" "$gateway")"
[ "$first" = 1 ] || fail "the first mail is not the request (to the gateway: '$first')"
diff <(mails request "$rec" 1) <(tool compose "$url" | tr -d '\r') ||
  fail "the request mail differs from what zorvik-tool compose makes"
[ "$(mails sender "$rec" 1)" = me@example.net ] || fail "sender: $(mails sender "$rec" 1)"
[ "$(mails find "$rec" me@example.net)" = 2 ] || fail "no test message to the user's address"
grep -qx 'Subject: Test Message from your copy of Zorvik' <<<"$(mails request "$rec" 2)" ||
  fail "second mail: $(mails request "$rec" 2)"
[ -f "$prog/Test Message.Flg" ] || fail "no Test Message.Flg after the test message"

# Neither of these may send; a URL copied after them shows that they were handled first.
e2e_copy http://www.example.com/selected.html primary
e2e_copy_seen "just some text, no URL"
e2e_copy_seen "see http://www.example.com/inside.html"
last=http://www.example.com/last.html
e2e_copy "$last"
wait_mails "$rec" 3 30 || fail "the last URL was not sent"
[ "$(mail_count "$rec")" = 3 ] || fail "more mails than the two URLs and the test message"
grep -qxF "send $last" <<<"$(mails request "$rec" 3)" || fail "third mail: $(mails request "$rec" 3)"
history="$(list_lines "$prog/History.Dat")"
[ "$(echo "$history" | wc -l)" = 2 ] || fail "History.Dat: $history"
grep -qF "$last via $gateway" <<<"${history%%$'\n'*}" || fail "History.Dat order: $history"

# An https:// link, as nearly every one copied today is, goes as an http:// one does.
secure=HTTPS://www.example.com/secure.html
e2e_copy "$secure"
wait_mails "$rec" 4 30 || fail "the https URL was not sent"
mails request "$rec" 4 | grep -qxF "send $secure" || fail "fourth mail: $(mails request "$rec" 4)"
history="$(list_lines "$prog/History.Dat")"
[ "$(echo "$history" | wc -l)" = 3 ] || fail "History.Dat: $history"
echo "$history" | head -n 1 | grep -qF "$secure via $gateway" || fail "History.Dat order: $history"

# The lists are kept on a normal end too.
kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "no end on TERM"
[ "$e2e_status" = 0 ] || fail "TERM: exit status $e2e_status"
[ "$(list_lines "$prog/History.Dat")" = "$history" ] || fail "History.Dat changed at the end"
e2e_done "copy url"
