#!/usr/bin/env bash
# An update file copied to the clipboard, confirmed with Return, installs a new server
# directory and restarts the program: a new copy with a new PID logs its start, holds the
# single-instance lock, and mails the next copied URL to the gateway of the new directory.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display
e2e_accessibility

rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"
: >"$prog/Test Message.Flg"
e2e_start
first="$zpid"
e2e_ready
[ "$(e2e_lock_pid)" = "$first" ] || fail "the lock is not the first copy's"
# With the window open, which must not keep the old copy alive.
e2e_start
wait_exit "$zpid" 15 || fail "the second copy did not end"
wait_main_window 20 >/dev/null || fail "the second start did not bring up the window"

# The directory that ships, its page gateway under a new address: no stored choice, so the
# restarted copy takes the first page gateway, the new one.
fresh=query@fresh.home.arpa  # a gateway somebody runs: no placeholder
sed "s/^\[query@saildocs.com\]/[$fresh]/" "$prog/uservers.da2" >"$work/uservers.da2"
grep -qF "[$fresh]" "$work/uservers.da2" || fail "could not make the new directory"
update="$(
  printf 'Subject: fresh data for Zorvik\n\nCopy all of this mail.\n'
  echo "---Begin Zorvik Update File---"
  (cd "$work" && uuencode uservers.da2 uservers.da2)
  echo "---End Zorvik Update File---"
  printf -- '-- \nThe Zorvik team\n'
)"
started="$(log_count "Started Zorvik")"
e2e_copy "$update"
box="$(wait_box Confirm 30)" || fail "no question before the install"
text="$(wait_alert Confirm 20)" || fail "the question says nothing readable"
grep -qF "replaces these files of Zorvik" <<<"$text" || fail "not the question of an update: $text"
grep -qw "uservers.da2" <<<"$text" || fail "the question does not name the file: $text"
e2e_key "$box" Return  # OK
wait_log "Update file: installed uservers.da2" 1 20 || fail "the update was not installed"
cmp -s "$work/uservers.da2" "$prog/uservers.da2" || fail "uservers.da2 is not the new one"
box="$(wait_box Zorvik 20)" || fail "no word of the restart"
[ "$(wait_alert Zorvik 20)" = "Zorvik will restart with fresh data" ] ||
  fail "the box before the restart says: $(ui alert Zorvik)"
e2e_key "$box" Return
wait_exit "$first" 20 || fail "the first copy did not end"
[ "$e2e_status" = 0 ] || fail "first copy: exit status $e2e_status"
wait_log "Started Zorvik" $((started + 1)) 20 || fail "no new copy started"
wait_for 20 e2e_lock_pid >/dev/null || fail "no copy holds the lock"
second="$(e2e_lock_pid)"
[ "$second" != "$first" ] || fail "the same PID holds the lock"
[ ! -e "$prog/AllowDuplicateInstance.Flg" ] || fail "the restart's flag file was left"

e2e_ready
url=http://www.example.com/after-update.html
e2e_copy "$url"
wait_mails "$rec" 1 30 || fail "the restarted copy mailed nothing"
[ "$(mails find "$rec" "$fresh")" = 1 ] || fail "not mailed to the new gateway: $(mails request "$rec" 1)"
diff <(mails request "$rec" 1) <(tool compose "$url" | tr -d '\r') || fail "the request mail"

kill -s TERM "$second"
wait_for 20 sh -c "! kill -0 $second 2>/dev/null" || fail "the new copy did not end on TERM"
e2e_done "update restart"
