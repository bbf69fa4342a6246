#!/usr/bin/env bash
# How a run ends, seen in the lists it leaves. The program caps the history at 250 lines and
# writes both lists with CR LF when it ends, so seeded files of 300 LF lines show whether the
# end ran: a second start ends at once with status 0 and leaves them alone; Installer.Flg
# ends the running copy within a tick or two, with the lists saved, even with its window
# open; so does TERM; and kill -9 in the middle of a send loses no queued line, not the one
# in transit, not even one queued during that send.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display

rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"
: >"$prog/Test Message.Flg"  # no test message to wait for

seed() {
  local i
  for ((i = 1; i <= 300; i++)); do
    printf 'http://www.example.com/h%d.html via query@saildocs.com on 01/02/2026 10:00:%02d\n' \
      "$i" $((i % 60))
  done >"$prog/History.Dat"
  printf 'http://www.example.com/q1.html\nhttp://www.example.com/q2.html\n' >"$prog/Queue.Dat"
}
# saved: History.Dat holds the first 250 seeded lines and Queue.Dat the two, CR LF each.
saved() {
  local h q
  h="$(cat "$prog/History.Dat")"
  q="$(cat "$prog/Queue.Dat")"
  [ "$(printf '%s\n' "$h" | wc -l)" = 250 ] || fail "$1: History.Dat has $(wc -l <"$prog/History.Dat") lines"
  [ "$(printf '%s\n' "$h" | grep -c $'\r$')" = 250 ] || fail "$1: History.Dat not rewritten"
  grep -qF "/h1.html via" <<<"${h%%$'\n'*}" || fail "$1: History.Dat's first line"
  grep -qF "/h250.html via" <<<"${h##*$'\n'}" || fail "$1: History.Dat's last line"
  [ "$q" = $'http://www.example.com/q1.html\r\nhttp://www.example.com/q2.html\r' ] ||
    fail "$1: Queue.Dat: $(cat -A "$prog/Queue.Dat")"
}

# A second start: status 0 at once, the files as they were, the first copy running on.
seed
cp "$prog/History.Dat" "$work/h.before"
cp "$prog/Queue.Dat" "$work/q.before"
e2e_start
first="$zpid"
e2e_ready
started="$(log_count "Started Zorvik")"  # the first copy's trim may have dropped its own
e2e_start
second="$zpid"
wait_exit "$second" 15 || fail "the second copy did not end"
[ "$e2e_status" = 0 ] || fail "second copy: exit status $e2e_status"
[ "$(log_count "Started Zorvik")" = $((started + 1)) ] || fail "the second copy did not log its start"
kill -0 "$first" 2>/dev/null || fail "the first copy ended with the second"
[ "$(e2e_lock_pid)" = "$first" ] || fail "the lock is not the first copy's"
cmp -s "$prog/History.Dat" "$work/h.before" || fail "the second copy wrote History.Dat"
cmp -s "$prog/Queue.Dat" "$work/q.before" || fail "the second copy wrote Queue.Dat"
wait_main_window 20 >/dev/null || fail "the second start did not bring up the window"
echo "second start: ok"

# Installer.Flg: noticed by the 6-second tick, the window open or not.
: >"$prog/Installer.Flg"
wait_exit "$first" 20 || fail "Installer.Flg did not end the program"
[ "$e2e_status" = 0 ] || fail "Installer.Flg: exit status $e2e_status"
[ ! -e "$prog/Installer.Flg" ] || fail "Installer.Flg was left"
[ "$(log_count "Installer flag found")" = 1 ] || fail "the flag was not logged"
saved "Installer.Flg"
echo "installer flag: ok"

# TERM, with the window that /p shows at the first tick.
seed
e2e_start /p
e2e_ready
wait_main_window 20 >/dev/null || fail "/p did not show the window at the first tick"
kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "TERM did not end the program"
[ "$e2e_status" = 0 ] || fail "TERM: exit status $e2e_status"
saved "TERM"
echo "/p and TERM: ok"

# kill -9 while a mail waits for the server's answer: it is in Queue.Dat, and so is a URL
# copied meanwhile.
e2e_stop "$smtp_pid"
e2e_smtp stall "$rec"
tool settings set Servers SMTP "127.0.0.1:$smtp_port" >/dev/null
printf 'http://www.example.com/q1.html\r\nhttp://www.example.com/q2.html\r\n' >"$prog/Queue.Dat"
rm -f "$prog/History.Dat"
e2e_start
e2e_ready
sending="$(log_count Sending)"
e2e_copy http://www.example.com/stalled.html
wait_log Sending $((sending + 1)) 30 || fail "the send did not start"
e2e_copy http://www.example.com/meanwhile.html
wait_log "Request queued while another mail is in transit" 1 30 || fail "nothing queued meanwhile"
kill -9 "$zpid"
wait_exit "$zpid" 10 || fail "kill -9 did not end the program"
[ "$(list_lines "$prog/Queue.Dat")" = "$(printf '%s\n' http://www.example.com/q1.html \
  http://www.example.com/q2.html http://www.example.com/meanwhile.html \
  http://www.example.com/stalled.html)" ] ||
  fail "Queue.Dat after kill -9: $(cat -A "$prog/Queue.Dat")"
[ "$(mail_count "$rec")" = 0 ] || fail "the stalled mail was recorded"
echo "kill -9 during a send: ok"
e2e_done "lifecycle"
