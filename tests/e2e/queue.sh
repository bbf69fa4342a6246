#!/usr/bin/env bash
# The SMTP server is down: a copied URL brings the one failure report and waits in Queue.Dat.
# With the server back, the window (brought up by starting a second copy) sends the queue
# from its Queued Requests page with Alt+S: the mail arrives, Queue.Dat is empty, and the
# request is in History.Dat.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display
e2e_accessibility

# A port where nothing listens: a server's, stopped.
rec="$work/mails.rec"
e2e_smtp accept "$rec"
port="$smtp_port"
e2e_stop "$smtp_pid"
e2e_settings me@example.net "127.0.0.1:$port"
e2e_start
e2e_ready

url=http://www.example.com/queued.html
e2e_copy "$url"
wait_log "Error in Request Failed" 1 60 || fail "no failure report in the log"
grep -qF "The last successful operation was" <<<"$(grep -F "Error in Request Failed" "$prog/DebugLog.Txt" | tr -d '\r')" ||
  fail "the report does not name the last step"
box="$(wait_box Warning 20)" || fail "no failure report on the screen"
text="$(wait_alert Warning 20)" || fail "the failure report says nothing readable"
logged="$(tr -d '\r' <"$prog/DebugLog.Txt" | sed -n 's/.*\(Error in Request Failed.*\)/\1/p')"
grep -qxF "$logged" <<<"$text" || fail "the report on the screen ($text) is not the one logged ($logged)"
# Below it, why: the reason the command line prints too.
grep -qx "Could not connect to the SMTP server 127.0.0.1:$port: .*" <<<"$text" ||
  fail "the report does not say why: $text"
e2e_key "$box" Return
wait_no_window "$box" 10 || fail "the report did not close on Return"
wait_for 10 sh -c "tr -d '\r' <'$prog/Queue.Dat' | grep -qxF '$url'" ||
  fail "Queue.Dat: $(cat -A "$prog/Queue.Dat" 2>/dev/null)"
[ "$(log_count "Error in Request Failed")" = 1 ] || fail "more than one failure report"
# The "Request Queued" notice holds the program for two seconds; its end logs Requesting.
wait_log Requesting 2 20 || fail "the queued notice did not end"
[ ! -e "$prog/History.Dat" ] || ! grep -qF "$url" "$prog/History.Dat" ||
  fail "a failed request is in the history"

# The server back where the settings say; the window from a second start.
e2e_smtp accept "$rec" "$port"
first="$zpid"
e2e_start
wait_exit "$zpid" 15 || fail "the second copy did not end"
[ "$e2e_status" = 0 ] || fail "second copy: exit status $e2e_status"
wait_main_window 20 >/dev/null || fail "the second start did not bring up the window"
# General is the first page after the start; Queued Requests is the fifth.
main_key ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
wait_for 10 ui_is page "Queued Requests" || fail "the page shown is $(ui page)"
main_key alt+s
wait_mails "$rec" 1 30 || fail "Send Queue mailed nothing"
diff <(mails request "$rec" 1) <(tool compose "$url" | tr -d '\r') || fail "the queued mail"
wait_for 10 sh -c "[ ! -s '$prog/Queue.Dat' ]" ||
  fail "Queue.Dat after Send Queue: $(cat -A "$prog/Queue.Dat")"
grep -qF "$url via query@saildocs.com" <<<"$(list_lines "$prog/History.Dat")" ||
  fail "History.Dat after Send Queue: $(list_lines "$prog/History.Dat")"
[ "$(mail_count "$rec")" = 1 ] || fail "Send Queue mailed more than the request"

kill -s TERM "$first"
wait_exit "$first" 20 || fail "no end on TERM"
[ "$e2e_status" = 0 ] || fail "TERM: exit status $e2e_status"
e2e_done "queue"
