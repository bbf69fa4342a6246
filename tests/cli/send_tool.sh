#!/usr/bin/env bash
# zorvik-tool send against a real SMTP server on loopback: the status words as they come,
# the mail the server got, and the failure report; the tray program's lists, settings and
# suggestion file stay untouched.
set -euo pipefail
bin_dir="$1"
src_dir="$2"

work="$(mktemp -d /tmp/zorvik-send-XXXXXX)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/prog" "$work/config/zorvik"
cp -r "$bin_dir"/. "$work/prog"/
export XDG_CONFIG_HOME="$work/config"
# The values keep a pasted blank (the quotes hold it); it is no part of them.
printf '[General]\r\nEmail="me@example.net "\r\n[Servers]\r\nSMTP="127.0.0.1:1 "\r\n' >"$work/config/zorvik/ZORVIK.INI"
cp "$work/config/zorvik/ZORVIK.INI" "$work/settings.before"
cp "$work/prog/Suggest.Ini" "$work/suggest.before"  # shipped without its "used" mark

start_server() {  # start_server MODE [SERVER OPTIONS...]
  rm -f "$work/received.txt" "$work/received.txt.auth"
  coproc SERVER { exec /usr/bin/python3 "$src_dir/tests/mail/smtp_server.py" --mode "$@" --record "$work/received.txt" --host 127.0.0.1; }
  # shellcheck disable=SC2153  # SERVER_PID is set by coproc SERVER
  server_pid=$SERVER_PID
  read -r -t 15 word port <&"${SERVER[0]}" || fail "no SMTP server"
  [ "$word" = PORT ] || fail "server said $word"
}
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; server_pid=""; }

tool="$work/prog/zorvik-tool"

# Delivered: the page request for the first page gateway, from the settings' address.
start_server accept
out="$("$tool" send --smtp "127.0.0.1:$port" --program-dir "$work/prog" 'http://example.com/page.html')" ||
  fail "send failed: $out"
expected=$'Openning\nConnection Open\nPreparing\nSending\nProgress\nSent\nClosing\nClose'
[ "$out" = "$expected" ] || fail "status words: $out"
/usr/bin/python3 - "$work/received.txt" <<'PY' || fail "received mail"
import base64, sys
f, t, data = open(sys.argv[1]).read().split()
f, t, data = (base64.b64decode(x) for x in (f, t, data))
assert f == b"me@example.net", f
assert t == b"query@saildocs.com", t
assert b"\r\nsend http://example.com/page.html\r\n" in data, data
assert b"\r\nFrom: me@example.net\r\n" in data or data.startswith(b"From: me@example.net\r\n"), data
PY
[[ ! -e "$work/prog/History.Dat" && ! -e "$work/prog/Queue.Dat" ]] || fail "lists written"
stop_server

# Blanks around --from, --smtp and the text, as a paste leaves them, are no part of them.
start_server accept
out="$("$tool" send --smtp "127.0.0.1:$port " --from ' me@example.net ' --program-dir "$work/prog" \
  $' http://example.com/blank.html \t')" || fail "send with blanks failed: $out"
/usr/bin/python3 - "$work/received.txt" <<'PY' || fail "received mail with blanks"
import base64, sys
f, t, data = (base64.b64decode(x) for x in open(sys.argv[1]).read().split())
assert f == b"me@example.net", f
assert b"\r\nsend http://example.com/blank.html\r\n" in data, data
PY
stop_server

# "-" takes the text from standard input, less its last line end: here a mail-server request,
# whose 0x9F bytes a terminal will not pass as an argument.
start_server accept
out="$(printf 'mailserver:robot@example.org\237Fetch\237send http://example.com/in.html\r\n' |
  "$tool" send --smtp "127.0.0.1:$port" --program-dir "$work/prog" -)" || fail "send - failed: $out"
/usr/bin/python3 - "$work/received.txt" <<'PY' || fail "received mail from standard input"
import base64, sys
f, t, data = (base64.b64decode(x) for x in open(sys.argv[1]).read().split())
assert t == b"robot@example.org", t
assert b"\r\nSubject: Fetch\r\n" in data, data
assert data.endswith(b"\r\n\r\nsend http://example.com/in.html\r\n"), data
PY
stop_server

# A --from of blanks only is no address: nothing is sent.
status=0
"$tool" send --smtp 127.0.0.1:1 --from ' ' --program-dir "$work/prog" 'http://example.com/' \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "blank --from: exit $status, $(cat "$work/err")"
grep -q 'no reply address' "$work/err" || fail "blank --from: $(cat "$work/err")"
! grep -q Openning "$work/out" || fail "blank --from connected"

# Refused recipient: the failure report on standard error, exit 1.
start_server reject_rcpt
status=0
"$tool" send --smtp "127.0.0.1:$port" --from other@example.net --program-dir "$work/prog" \
  'http://example.com/' >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit $status after a refused recipient"
report="$(grep -E '^Error in Request Failed\.[0-9]+ with The last successful operation was <Close>$' "$work/err")" ||
  fail "report: $(cat "$work/err")"
# The program's own report routine: the same line, with its step marker, in the debug log.
grep -qF ": $report"$'\r' "$work/prog/DebugLog.Txt" || fail "report not logged: $report"
grep -q '^zorvik-tool: .*550' "$work/err" || fail "reason: $(cat "$work/err")"
stop_server

# The settings' server (a closed port) is used when --smtp is not given.
status=0
"$tool" send --program-dir "$work/prog" 'http://example.com/' >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit $status on a closed port"
grep -q 'operation was <Openning>' "$work/err" || fail "report: $(cat "$work/err")"

# No request at all: nothing on standard output.
status=0
"$tool" send --program-dir "$work/prog" 'just words' >"$work/out" 2>"$work/err" || status=$?
[[ "$status" -eq 1 && ! -s "$work/out" ]] || fail "non-request: exit $status, $(cat "$work/out")"

# No gateway in the list the text needs: the reason, exit 1, nothing sent and nothing queued.
mkdir -p "$work/noserver"
cp -r "$work/prog"/. "$work/noserver"/
printf '[p@x]\r\nType=0\r\nverbPagesHttp=GET\r\n' >"$work/noserver/uservers.da2"
status=0
"$tool" send --program-dir "$work/noserver" 'http://example.com/a.zip' >"$work/out" 2>"$work/err" || status=$?
[[ "$status" -eq 1 && ! -s "$work/out" ]] || fail "no server: exit $status, $(cat "$work/out")"
[ "$(cat "$work/err")" = "zorvik-tool: no request: No binary server selected: choose one on the Servers page" ] ||
  fail "no server: $(cat "$work/err")"
[ ! -e "$work/noserver/Queue.Dat" ] || fail "no server: queued"

# The shipped binary and FTP gateways are placeholders: none is chosen, one chosen is never
# mailed, and nothing is even opened (the server would take the mail).
start_server accept
mkdir -p "$work/placeholder/zorvik"
printf '[General]\r\nEmail=me@example.net\r\n[Servers]\r\nFTP=ftpmail-a@gateway.example\r\n' \
  >"$work/placeholder/zorvik/ZORVIK.INI"
while read -r text reason; do
  status=0
  XDG_CONFIG_HOME="$work/placeholder" "$tool" send --smtp "127.0.0.1:$port" --program-dir "$work/prog" \
    "$text" >"$work/out" 2>"$work/err" || status=$?
  [[ "$status" -eq 1 && ! -s "$work/out" ]] || fail "placeholder $text: exit $status, $(cat "$work/out")"
  [ "$(cat "$work/err")" = "zorvik-tool: no request: $reason: choose one on the Servers page" ] ||
    fail "placeholder $text: $(cat "$work/err")"
done <<'CASES'
http://example.com/a.zip No binary server selected
ftp://example.com/pub/a.zip The FTP server ftpmail-a@gateway.example is a placeholder, which no mail reaches
CASES
[ ! -s "$work/received.txt" ] || fail "a placeholder's request was mailed"
stop_server

# The tray program's settings and suggestion file are as they were.
cmp -s "$work/config/zorvik/ZORVIK.INI" "$work/settings.before" || fail "settings changed"
cmp -s "$work/prog/Suggest.Ini" "$work/suggest.before" || fail "Suggest.Ini changed"
[[ ! -e "$work/prog/History.Dat" && ! -e "$work/prog/Queue.Dat" ]] || fail "lists written"

# Usage errors.
status=0
"$tool" send --smtp >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "usage exit $status"
for bad in "--security ssl" "--security ''" "--trust sha256:abc" "--password-command ' '"; do
  status=0
  eval "\"\$tool\" send $bad --program-dir \"\$work/prog\" http://example.com/" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "$bad: exit $status"
done

# Through a mail provider: STARTTLS or TLS, a login, the certificate checked.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout "$work/key.pem" -out "$work/cert.pem" -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null || fail "openssl"
pin="sha256:$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//')"
password='pa55 w0rd'
# The password command's arguments are split at blanks and never given to a shell.
# shellcheck disable=SC2016  # the $1 and $2 are the password command's own
printf '#!/bin/sh\n[ "$1" = first ] && [ "$2" = "x;touch" ] || exit 3\nprintf "%%s\\n%%s\\n" "%s" second-line\n' \
  "$password" >"$work/pw.sh"
chmod +x "$work/pw.sh"
login=(--user me@example.net --password-command "$work/pw.sh first x;touch $work/pwned")
tls_server() {  # tls_server starttls|implicit [MORE OPTIONS...]
  local kind="$1"
  shift
  start_server accept --tls "$kind" --cert "$work/cert.pem" --key "$work/key.pem" \
    --auth "me@example.net:$password" "$@"
}
delivered() {  # delivered TEXT: one mail holding TEXT, and the login was taken
  /usr/bin/python3 - "$work/received.txt" "$1" <<'PY'
import base64, sys
lines = open(sys.argv[1]).read().split("\n")[:-1]
assert len(lines) == 1, lines
data = base64.b64decode(lines[0].split()[2])
assert ("send " + sys.argv[2]).encode() in data, data
PY
  grep -qx "$(printf me@example.net | base64) ok" "$work/received.txt.auth" || fail "login: $(cat "$work/received.txt.auth")"
}

tls_server starttls
out="$("$tool" send --smtp "127.0.0.1:$port" --security starttls --trust "$pin" "${login[@]}" \
  --program-dir "$work/prog" 'http://example.com/starttls.html')" || fail "STARTTLS send: $out"
delivered http://example.com/starttls.html || fail "STARTTLS mail"
[ ! -e "$work/pwned" ] || fail "the password command went through a shell"
stop_server

# TLS from the first byte, AUTH LOGIN, the settings file's own keys.
tls_server implicit --auth-mechs LOGIN
mkdir -p "$work/config2/zorvik"
printf '[General]\r\nEmail=me@example.net\r\n[Servers]\r\nSMTP=127.0.0.1:%s\r\nSMTPSecurity=tls\r\nSMTPUser=me@example.net\r\nSMTPTrust=%s\r\n' \
  "$port" "$pin" >"$work/config2/zorvik/ZORVIK.INI"
out="$(XDG_CONFIG_HOME="$work/config2" "$tool" send --password-command "$work/pw.sh first x;touch" \
  --program-dir "$work/prog" 'http://example.com/tls.html')" || fail "TLS send: $out"
delivered http://example.com/tls.html || fail "TLS mail"
stop_server

# The settings' PasswordCommand gives the password as the option does, with the same limit.
tls_server implicit
mkdir -p "$work/config3/zorvik"
with_command() {  # with_command CMD: the settings file of config3 with that PasswordCommand
  printf '[General]\r\nEmail=me@example.net\r\n[Servers]\r\nSMTP=127.0.0.1:%s\r\nSMTPSecurity=tls\r\nSMTPUser=me@example.net\r\nSMTPTrust=%s\r\nPasswordCommand=%s\r\n' \
    "$port" "$pin" "$1" >"$work/config3/zorvik/ZORVIK.INI"
}
with_command "$work/pw.sh first x;touch"
out="$(XDG_CONFIG_HOME="$work/config3" "$tool" send --program-dir "$work/prog" \
  'http://example.com/setting.html')" || fail "PasswordCommand send: $out"
delivered http://example.com/setting.html || fail "PasswordCommand mail"
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 60\n' "$work/slow2.pid" >"$work/slow2.sh"
chmod +x "$work/slow2.sh"
with_command "$work/slow2.sh"
rm -f "$work/received.txt"
began=$SECONDS
status=0
XDG_CONFIG_HOME="$work/config3" "$tool" send --program-dir "$work/prog" \
  'http://example.com/slow.html' >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "slow PasswordCommand: exit $status"
grep -q '^zorvik-tool: the password command .*slow2.sh did not finish within 10 seconds$' "$work/err" ||
  fail "slow PasswordCommand: $(cat "$work/err")"
((SECONDS - began < 20)) || fail "the slow PasswordCommand held the send $((SECONDS - began)) s"
! kill -0 "$(cat "$work/slow2.pid")" 2>/dev/null || fail "the slow PasswordCommand runs on"
[ ! -s "$work/received.txt" ] || fail "mailed without a password"
stop_server

# Refused before any mail: a wrong password, a pin of another certificate, no STARTTLS, a
# password command that fails. The password is in no file the tool writes.
refused() {  # refused REASON ARGS...: exit 1, REASON on stderr, nothing delivered
  local reason="$1"
  shift
  status=0
  "$tool" send --smtp "127.0.0.1:$port" --program-dir "$work/prog" "$@" \
    'http://example.com/refused.html' >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$reason: exit $status"
  grep -q "$reason" "$work/err" || fail "$reason: $(cat "$work/err")"
  [ ! -s "$work/received.txt" ] || fail "$reason: delivered"
}
tls_server starttls
printf '#!/bin/sh\necho guess\n' >"$work/guess.sh"
chmod +x "$work/guess.sh"
refused 'The login was refused: 535' --security starttls --trust "$pin" --user me@example.net \
  --password-command "$work/guess.sh"
refused 'not the pinned one' --security starttls --trust "sha256:$(printf '%064d' 0)" "${login[@]}"
refused 'failed with exit status 3' --security starttls --trust "$pin" --user me@example.net \
  --password-command "$work/pw.sh wrong"
# One that does not end is ended at 10 seconds, not left running.
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 60\n' "$work/slow.pid" >"$work/slow.sh"
chmod +x "$work/slow.sh"
began=$SECONDS
refused 'did not finish within 10 seconds' --security starttls --trust "$pin" \
  --user me@example.net --password-command "$work/slow.sh"
((SECONDS - began < 20)) || fail "the slow password command held the send $((SECONDS - began)) s"
! kill -0 "$(cat "$work/slow.pid")" 2>/dev/null || fail "the slow password command runs on"
stop_server
start_server accept --auth "me@example.net:$password" --auth-in-clear
refused 'does not offer STARTTLS' --security starttls "${login[@]}"
[ ! -s "$work/received.txt.auth" ] || fail "a login went to a server without STARTTLS"
stop_server
! grep -qF "$password" "$work/prog/DebugLog.Txt" || fail "password in the debug log"

# The password from the desktop's keyring: a Secret Service of its own on a D-Bus session
# of its own, when the packages are there.
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null &&
  command -v secret-tool >/dev/null; then
  tls_server starttls
  mkdir -m 700 "$work/run"
  status=0
  HOME="$work" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
    dbus-run-session -- bash -s "$tool" "$port" "$pin" "$work" "$password" <<'SH' 2>"$work/keyring.err" || status=$?
set -eu
tool="$1" port="$2" pin="$3" work="$4" password="$5"
printf test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
send() { "$tool" send --smtp "127.0.0.1:$port" --security starttls --trust "$pin" \
  --user me@example.net --program-dir "$work/prog" "$1" >"$work/out" 2>"$work/err"; }
if send http://example.com/nokey.html; then echo "sent without a password" >&2; exit 1; fi
grep -q '^zorvik-tool: no password for me@example.net@127.0.0.1 in the keyring$' "$work/err" ||
  { cat "$work/err" >&2; exit 1; }
[ ! -s "$work/received.txt" ] || { echo "delivered without a password" >&2; exit 1; }
# Stored as the tray program's Password... button stores it (QtKeychain's attributes).
printf %s "$password" | secret-tool store --label=Zorvik server Zorvik user me@example.net@127.0.0.1 \
  type plaintext xdg:schema org.qt.keychain
send http://example.com/keyring.html || { cat "$work/err" >&2; exit 1; }
SH
  [ "$status" -eq 0 ] || fail "keyring: $(grep -v 'fd limit\|transient service' "$work/keyring.err")"
  delivered http://example.com/keyring.html || fail "keyring mail"
  stop_server
else
  echo "send tool: keyring cases skipped (no gnome-keyring, secret-tool or dbus-run-session)"
fi
echo "send tool: ok"
