#!/usr/bin/env bash
# Two requests wait in Queue.Dat while the SMTP server is down. The program is killed with
# SIGKILL between two of its own tries and started again; with the server back, each request
# arrives once, Queue.Dat is empty and History.Dat holds each once. The second run shows one
# notice that it keeps trying and, on a notification service of the test's own, one
# notification that the queue went out; no try opens a failure report.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display

# A session bus with the fake notification service on it.
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/dbus.out"
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p "$work/dbus.out")"
export DBUS_SESSION_BUS_ADDRESS
e2e_pids+=("$(sed -n 2p "$work/dbus.out")")
notes="$work/notifications.rec"
e2e_notifications "$1" "$notes"

rec="$work/mails.rec"
e2e_smtp accept "$rec"
port="$smtp_port"
e2e_stop "$smtp_pid"
e2e_settings me@example.net "127.0.0.1:$port"
tool settings set General chkSendByItself 1 >/dev/null
: >"$prog/Test Message.Flg"  # no test message to wait for
a=http://www.example.com/first.html
b=http://www.example.com/second.html
printf '%s\r\n' "$a" "$b" >"$prog/Queue.Dat"
# The waits are a tenth: 3 s, then 6 s.
export ZORVIK_RETRY_SCALE=0.1
e2e_start
wait_log "Zorvik will keep trying" 1 60 || fail "the first try did not fail"
kill -9 "$zpid"
wait "$zpid" 2>/dev/null || true
[ "$(log_count "Sending the queue by itself")" = 1 ] || fail "not killed between two tries"
[ "$(list_lines "$prog/Queue.Dat")" = "$a"$'\n'"$b" ] ||
  fail "the kill cost the queue: $(cat -A "$prog/Queue.Dat")"

e2e_start
wait_log "Zorvik will keep trying" 2 60 || fail "the second run did not try"
e2e_smtp accept "$rec" "$port"
wait_mails "$rec" 2 60 || fail "the queue did not send itself: $(mail_count "$rec") mails"
wait_for 10 sh -c "[ ! -s '$prog/Queue.Dat' ]" || fail "Queue.Dat: $(cat -A "$prog/Queue.Dat")"
wait_for 10 grep -qF "queued requests sent" "$notes" || fail "no notification: $(cat "$notes")"
sleep 7  # past the next wait: nothing more goes out
[ "$(mail_count "$rec")" = 2 ] || fail "mailed $(mail_count "$rec") times"
sent="$(for n in 1 2; do mails request "$rec" "$n" | grep -oE 'http://[^ ]+'; done | sort)"
[ "$sent" = "$(printf '%s\n' "$a" "$b" | sort)" ] || fail "the mails asked for: $sent"
history="$(list_lines "$prog/History.Dat")"
for url in "$a" "$b"; do
  [ "$(grep -cF "$url via " <<<"$history")" = 1 ] || fail "History.Dat: $history"
done
[ "$(log_count "Zorvik will keep trying")" = 2 ] || fail "more than one notice a run"
[ "$(log_count "Error in Request Failed")" = 0 ] || fail "a try opened the failure report"
[ "$(cat "$notes")" = "Zorvik | 2 queued requests sent | " ] ||
  fail "the notifications: $(cat "$notes")"
e2e_done autosend_kill
