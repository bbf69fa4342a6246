#!/usr/bin/env bash
# The whole loop: a URL copied in the tray program goes as a request mail to a stand-in
# gateway (gateway.py), which fetches it from a web server on loopback and mails the file
# back into a Dovecot of the tests' own, UUencoded, split, out of order and with an
# unrelated mail between; the program, reading that mailbox (IMAP with STARTTLS, waiting
# with IDLE; then POP3 at its Check minutes), saves the file byte for byte and a notification
# names it. Runs on a session bus of its own (tests/qt/notifier_session.sh), where
# zorvik-test-notifications stands in for the desktop's notifications.
# Usage: mail_loop.sh BIN_DIR TEST_DOVECOT
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] ||
  { echo "FAIL: no session bus of its own: run it through tests/qt/notifier_session.sh" >&2; exit 1; }
e2e_setup "$1"
dovecot_bin="$2"

e2e_loop_dump() {
  local f
  for f in dovecot.out gateway.out web.out notifications.out; do
    if [ -s "$work/$f" ]; then
      echo "--- $f" >&2
      tail -n 20 "$work/$f" >&2
    fi
  done
  if [ -s "$work/notified" ]; then
    echo "--- notifications" >&2
    cat "$work/notified" >&2
  fi
  if [ -n "${dovecot_pid:-}" ] && kill -0 "$dovecot_pid" 2>/dev/null; then
    echo "--- Dovecot's log" >&2
    echo log >&4
    sleep 1
    sed -n '/^READY$/,$p' "$work/dovecot.out" | tail -n 30 >&2
  fi
}
loop_fail() {
  e2e_loop_dump
  fail "$@"
}

# The mailbox: zorvik-test-dovecot, its commands fed through a pipe the gateway writes too.
mkfifo "$work/dovecot.in"
"$dovecot_bin" <"$work/dovecot.in" >"$work/dovecot.out" 2>&1 &
dovecot_pid=$!
e2e_pids+=("$dovecot_pid")
exec 4>"$work/dovecot.in"  # held open: the helper ends only when the test does
wait_for 60 grep -qx READY "$work/dovecot.out" || loop_fail "Dovecot did not start"
field() { sed -n "s/^$1 //p" "$work/dovecot.out" | head -n 1; }
imap_port="$(field IMAP)"
pop3_port="$(field POP3)"
ca="$(field CA)"
user="$(field USER)"
password="$(field PASSWORD)"

# The web server, with a file no text could pass for.
mkdir -p "$work/www" "$work/outbox"
head -c 300000 /dev/urandom >"$work/www/loop.bin"
head -c 150000 /dev/urandom >"$work/www/second.bin"
/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" \
  >"$work/web.out" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -q 'port [0-9]' "$work/web.out" || loop_fail "the web server did not start"
web_port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/web.out" | head -n 1)"

# The gateway: takes the requests by SMTP, answers them some seconds later (after the check
# that follows a sent request: only the IDLE can hear of them in time).
/usr/bin/python3 "$e2e_src/tests/e2e/gateway.py" --deliver "$work/dovecot.in" \
  --outbox "$work/outbox" --delay 8 >"$work/gateway.out" 2>&1 &
e2e_pids+=($!)
wait_for 20 grep -q '^PORT ' "$work/gateway.out" || loop_fail "the gateway did not start"
gateway_port="$(sed -n 's/^PORT //p' "$work/gateway.out")"

e2e_notifications "$1" "$work/notified"

e2e_display

# A gateway of the user's own for files, in GetWeb's language, answering UUencoded.
gateway=files@gateway.localhost
cat >>"$prog/uservers.da2" <<EOT

[$gateway]
Type=320
Info=The tests' gateway for files
verbPagesHttp=GET
verbBinaryHttp=GET
fileBinaryHttpM=getweb-m.tpl
fileBinaryHttpU=getweb-u.tpl
verbSplit=SPLIT
NoChunk=SPLIT 20
ftp=same
EOT
sed -i "s/^HTTPBinary=.*/HTTPBinary=$gateway/" "$prog/Suggest.Ini"
e2e_settings me@example.net "127.0.0.1:$gateway_port"
tool settings set Servers HTTPBinary "$gateway" >/dev/null
tool settings set General prefBinaryFormat 0 >/dev/null
printf '#!/bin/sh\nprintf "%%s\\n" "%s"\n' "$password" >"$work/password"
chmod 700 "$work/password"
mailbox() {  # mailbox PROTOCOL PORT CHECK_MINUTES
  tool settings set Mailbox Server "127.0.0.1:$2" >/dev/null
  tool settings set Mailbox Protocol "$1" >/dev/null
  tool settings set Mailbox Security starttls >/dev/null
  tool settings set Mailbox User "$user" >/dev/null
  tool settings set Mailbox Trust "$ca" >/dev/null
  tool settings set Mailbox PasswordCommand "$work/password" >/dev/null
  tool settings set Mailbox Check "$3" >/dev/null
}
downloads="$prog/downloads"

# round NAME URL FILE SECONDS: the URL copied, the file saved and told within SECONDS.
round() {
  local name="$1" url="$2" file="$3" t
  e2e_copy "$url"
  wait_for 40 grep -q "^REQUEST $url " "$work/gateway.out" ||
    loop_fail "$name: the gateway answered no request for $url"
  wait_for "$4" test -f "$downloads/$file" ||
    loop_fail "$name: $file was not saved within $4 s (downloads: $(ls -A "$downloads" 2>&1))"
  # Saved whole before it is told: wait for the notice, then compare.
  for ((t = 0; t < 100; t++)); do
    grep -qF "File received: $file" "$work/notified" 2>/dev/null && break
    sleep 0.1
  done
  cmp "$work/www/$file" "$downloads/$file" || loop_fail "$name: $file is not the file served"
  grep -F "File received: $file" "$work/notified" | grep -F "Saved in $downloads" >/dev/null ||
    loop_fail "$name: no notification names $file in $downloads"
}

# IMAP: the Check minutes are far off, so the file in time shows the IDLE at work.
mailbox imap "$imap_port" 30
e2e_start /s
e2e_ready
round IMAP "http://127.0.0.1:$web_port/loop.bin" loop.bin 40
saved_only() {  # saved_only FILE...: the download folder holds these and nothing else
  [ "$(ls -A "$downloads")" = "$(printf '%s\n' "$@")" ] ||
    loop_fail "the download folder holds: $(ls -A "$downloads")"
  [ "$(log_count "Mailbox:")" = 0 ] ||
    loop_fail "the mailbox was reported: $(grep -F "Mailbox:" "$prog/DebugLog.Txt" | tr -d '\r')"
}
saved_only loop.bin
# The end does not wait on the IDLE.
start=$SECONDS
kill -s TERM "$zpid"
wait_exit "$zpid" 10 || loop_fail "no end on TERM while the IDLE waits"
[ "$e2e_status" = 0 ] || loop_fail "TERM: exit status $e2e_status"
((SECONDS - start <= 5)) || loop_fail "the end took $((SECONDS - start)) s"

# POP3: no IDLE there; the check after the request or the next Check minute finds it.
mailbox pop3 "$pop3_port" 1
e2e_start /s
e2e_ready
round POP3 "http://127.0.0.1:$web_port/second.bin" second.bin 120
saved_only loop.bin second.bin
e2e_done "mail loop"
