#!/usr/bin/env bash
# A request is kept until the server has taken it, and mailed once. Against an SMTP server of
# the test's own that stalls at a chosen step, the tray program is killed (-9) there, and
# started again:
# - the server has accepted the one-time test message and never answers its QUIT: Test
#   Message.Flg is there, and no second test message follows;
# - it has accepted a queued request and never answers its QUIT: Queue.Dat no longer holds
#   it, and it is not mailed again;
# - it never answers the end of a request's text: the request is in Queue.Dat, also after the
#   next start, and goes (once) with the queue after the next request that goes through.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display

url() { echo "http://www.example.com/$1.html"; }
first="$(url first)" queued="$(url queued)" second="$(url second)"
lost="$(url lost)" fourth="$(url fourth)" last="$(url last)"
test_subject="Test Message from your copy of Zorvik"

rec="$work/mails.rec"
: >"$rec"
out="$work/stall.out"
/usr/bin/python3 "$e2e_src/tests/e2e/stall_smtp.py" --record "$rec" \
  --stall-quit "$test_subject" --stall-quit "send $queued" --stall-data "send $lost" >"$out" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -q '^PORT ' "$out" || fail "the stalling SMTP server did not start: $(cat "$out")"
e2e_settings me@example.net "127.0.0.1:$(sed -n 's/^PORT //p' "$out")"
printf '%s\r\n' "$queued" >"$prog/Queue.Dat"  # waiting from an earlier run
rm -f "$prog/Test Message.Flg"

holding() { mails holding "$rec" "$1"; }
once() { [ "$(holding "$1")" = 1 ]; }
stalled() { grep -qxF "STALLED $1" "$out"; }
# kill_at STEP: waits until the server stalls there, then kills the program.
kill_at() {
  wait_for 60 stalled "$1" || fail "the server never stalled at: $1"
  kill -9 "$zpid"
  wait_exit "$zpid" 10 || fail "kill -9 did not end the program"
}
queue_is() {  # queue_is WHAT LINE...: Queue.Dat holds exactly these lines
  local what="$1"
  shift
  [ "$(list_lines "$prog/Queue.Dat")" = "$(printf '%s\n' "$@" | sed '/^$/d')" ] ||
    fail "$what: Queue.Dat holds: $(cat -A "$prog/Queue.Dat" 2>/dev/null)"
}

# The test message follows the first request; the server took it and stalls on its QUIT.
e2e_start
e2e_ready
e2e_copy "$first"
kill_at "QUIT $test_subject"
[ -f "$prog/Test Message.Flg" ] || fail "the accepted test message is not marked as sent"
queue_is "killed after the test message" "$queued"
[ "$(holding "send $first")" = 1 ] || fail "the first request was not mailed once"
echo "killed on the test message's QUIT: ok"

# The queue follows the next request; the server took the queued line and stalls on its QUIT.
e2e_start
e2e_ready
e2e_copy "$second"
kill_at "QUIT send $queued"
queue_is "killed on the queued request's QUIT"
grep -qF "$queued via query@saildocs.com" <<<"$(list_lines "$prog/History.Dat")" ||
  fail "the accepted queued request is not in History.Dat"
echo "killed on a queued request's QUIT: ok"

# Killed before the server has taken the text: the request is not lost.
e2e_start
e2e_ready
e2e_copy "$lost"
kill_at "DATA send $lost"
queue_is "killed before the text was taken" "$lost"
[ "$(holding "send $lost")" = 0 ] || fail "the unanswered request was recorded"
echo "killed before the server took the text: ok"

# The next start keeps it queued and sends it with the queue once a request goes through;
# the last request then shows that nothing else follows.
e2e_start
e2e_ready
queue_is "after the next start" "$lost"
e2e_copy "$fourth"
wait_for 60 once "send $lost" ||
  fail "the request found in the queue at the start was not sent with the queue"
e2e_copy "$last"
wait_for 60 once "send $last" ||
  fail "the last request was not mailed"
for u in "$first" "$queued" "$second" "$lost" "$fourth" "$last"; do
  [ "$(holding "send $u")" = 1 ] || fail "$u was mailed $(holding "send $u") times"
done
[ "$(holding "Subject: $test_subject")" = 1 ] ||
  fail "the test message went $(holding "Subject: $test_subject") times"
[ "$(mail_count "$rec")" = 7 ] || fail "$(mail_count "$rec") mails for six requests and the test message"
queue_is "at the end"
kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "no end on TERM"
[ "$e2e_status" = 0 ] || fail "TERM: exit status $e2e_status"
queue_is "after TERM"
e2e_done "durable"
