#!/usr/bin/env bash
# The SMTP server is down when a URL is copied: the one failure report, then the program's
# own tries, with one notice that it keeps trying. With the server back on the same port the
# mail arrives without a click, Queue.Dat is empty and no second report was shown. A 550 is
# reported once, stays queued, and is not tried again by the program.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display

rec="$work/mails.rec"
e2e_smtp accept "$rec"
port="$smtp_port"
e2e_stop "$smtp_pid"
e2e_settings me@example.net "127.0.0.1:$port"
tool settings set General chkSendByItself 1 >/dev/null
: >"$prog/Test Message.Flg"  # no test message to wait for
# The first wait is 3 s instead of 30.
export ZORVIK_RETRY_SCALE=0.1
e2e_start
e2e_ready

url=http://www.example.com/byitself.html
e2e_copy "$url"
box="$(wait_box Warning 30)" || fail "no failure report on the screen"
e2e_key "$box" Return
wait_no_window "$box" 10 || fail "the report did not close on Return"
wait_log "The SMTP server cannot be reached; Zorvik will keep trying" 1 60 ||
  fail "no notice that Zorvik keeps trying"
tr -d '\r' <"$prog/Queue.Dat" | grep -qxF "$url" || fail "Queue.Dat: $(cat -A "$prog/Queue.Dat")"

e2e_smtp accept "$rec" "$port"
wait_mails "$rec" 1 60 || fail "the queue did not send itself"
diff <(mails request "$rec" 1) <(tool compose "$url" | tr -d '\r') || fail "the mail sent"
wait_for 10 sh -c "[ ! -s '$prog/Queue.Dat' ]" || fail "Queue.Dat: $(cat -A "$prog/Queue.Dat")"
grep -qF "$url via " <<<"$(list_lines "$prog/History.Dat")" || fail "not in History.Dat"
[ "$(log_count "Error in Request Failed")" = 1 ] || fail "a retry opened the failure report"
[ "$(log_count "Zorvik will keep trying")" = 1 ] || fail "more than one notice"
sleep 7
[ "$(mail_count "$rec")" = 1 ] || fail "mailed $(mail_count "$rec") times"

# A refusal for good: reported once, left queued, and not tried again by the program.
e2e_stop "$smtp_pid"
e2e_smtp reject_rcpt "$rec" "$port"
refused=http://www.example.com/refused.html
tries="$(log_count "Sending the queue by itself")"
e2e_copy "$refused"
box="$(wait_box Warning 30)" || fail "no report of the refusal"
e2e_key "$box" Return
wait_no_window "$box" 10 || fail "the refusal's report did not close on Return"
sleep 13  # past the first two waits of the shortened schedule
[ "$(log_count "Sending the queue by itself")" = "$tries" ] || fail "a refusal was tried again"
[ "$(log_count "Error in Request Failed")" = 2 ] || fail "the refusal was reported more than once"
tr -d '\r' <"$prog/Queue.Dat" | grep -qxF "$refused" || fail "Queue.Dat: $(cat -A "$prog/Queue.Dat")"
echo PASS
