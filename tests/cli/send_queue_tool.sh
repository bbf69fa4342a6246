#!/usr/bin/env bash
# zorvik-tool send-queue against a real SMTP server on loopback: the queue's lines leave
# Queue.Dat for History.Dat as the server takes them, the exit status says whether any wait,
# and a run that holds the tray program's lock keeps a second one off the lists.
set -euo pipefail
bin_dir="$1"
src_dir="$2"

work="$(mktemp -d /tmp/zorvik-sendq-XXXXXX)"
server_pid=""
tool_pid=""
cleanup() {
  if [ -n "$tool_pid" ]; then kill -9 "$tool_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/prog" "$work/config/zorvik" "$work/run"
chmod 700 "$work/run"
cp -r "$bin_dir"/. "$work/prog"/
rm -f "$work/prog/Queue.Dat" "$work/prog/History.Dat"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
tool="$work/prog/zorvik-tool"
prog="$work/prog"

settings() {  # settings PORT
  printf '[General]\r\nEmail=me@example.net\r\n[Servers]\r\nSMTP=127.0.0.1:%s\r\n' "$1" \
    >"$work/config/zorvik/ZORVIK.INI"
}
queue() { printf '%s\r\n' "$@" >"$prog/Queue.Dat"; }
queued() { tr -d '\r' <"$prog/Queue.Dat" 2>/dev/null || true; }
start_server() {  # start_server MODE
  rm -f "$work/received.txt"
  coproc SERVER { exec /usr/bin/python3 "$src_dir/tests/mail/smtp_server.py" --mode "$1" --record "$work/received.txt" --host 127.0.0.1; }
  # shellcheck disable=SC2153  # SERVER_PID is set by coproc SERVER
  server_pid=$SERVER_PID
  read -r -t 15 word port <&"${SERVER[0]}" || fail "no SMTP server"
  [ "$word" = PORT ] || fail "server said $word"
  settings "$port"
}
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; server_pid=""; }
run() {  # run EXPECTED-STATUS ARGS...: output in $work/out and $work/err
  local want="$1" status=0
  shift
  "$tool" send-queue "$@" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq "$want" ] || fail "send-queue $*: exit $status, not $want: $(cat "$work/out" "$work/err")"
}

# Usage errors.
settings 1
run 2 --program-dir
run 2 --program-dir "$prog" extra
run 2 --bogus

# Nothing queued: nothing to do, and no server is needed for it.
run 0 --program-dir "$prog"
[ "$(cat "$work/out")" = "Waiting 0" ] || fail "empty queue: $(cat "$work/out")"

# Both lines go, in order, each into the history; the queue is left empty.
queue http://example.com/one.html http://example.com/two.html
start_server accept
run 0 --program-dir "$prog"
[ "$(cat "$work/out")" = $'Sent http://example.com/one.html\nSent http://example.com/two.html\nWaiting 0' ] ||
  fail "sent: $(cat "$work/out")"
[ -z "$(queued)" ] || fail "still queued: $(queued)"
[ "$(wc -l <"$work/received.txt")" -eq 2 ] || fail "mails: $(wc -l <"$work/received.txt")"
for page in one two; do
  grep -q "$page.html" "$prog/History.Dat" || fail "history: $(cat "$prog/History.Dat")"
done
stop_server
rm -f "$prog/History.Dat"

# A refused recipient: the reason on standard error, nothing sent, both still queued.
queue http://example.com/three.html http://example.com/four.html
start_server reject_rcpt
run 1 --program-dir "$prog"
[ "$(cat "$work/out")" = "Waiting 2" ] || fail "refused: $(cat "$work/out")"
grep -q '^zorvik-tool: .*550' "$work/err" || fail "refused reason: $(cat "$work/err")"
[ "$(queued)" = $'http://example.com/three.html\nhttp://example.com/four.html' ] ||
  fail "refused queue: $(queued)"
[ ! -e "$prog/History.Dat" ] || fail "refused went into the history"
stop_server

# No server listening: the same.
settings 1
run 1 --program-dir "$prog"
[ "$(cat "$work/out")" = "Waiting 2" ] || fail "closed port: $(cat "$work/out")"

# A run stuck in the middle of a mail holds the lock: a second one keeps off the lists. Killed
# there, it has lost nothing and doubled nothing, and the next run takes over its stale lock.
start_server stall
rm -f "$prog/DebugLog.Txt"
"$tool" send-queue --program-dir "$prog" >"$work/stuck.out" 2>"$work/stuck.err" &
tool_pid=$!
for _ in $(seq 100); do
  grep -q 'Sending' "$prog/DebugLog.Txt" 2>/dev/null && break
  sleep 0.1
done
sleep 0.3
run 1 --program-dir "$prog"
grep -q 'tray program is running' "$work/err" || fail "lock: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "second run printed: $(cat "$work/out")"
kill -9 "$tool_pid"
wait "$tool_pid" 2>/dev/null || true
tool_pid=""
stop_server
[ "$(queued)" = $'http://example.com/three.html\nhttp://example.com/four.html' ] ||
  fail "after the kill: $(queued)"
start_server accept
run 0 --program-dir "$prog"
[ "$(cat "$work/out")" = $'Sent http://example.com/three.html\nSent http://example.com/four.html\nWaiting 0' ] ||
  fail "after the kill, sent: $(cat "$work/out")"
[ "$(wc -l <"$work/received.txt")" -eq 2 ] || fail "after the kill, mails: $(wc -l <"$work/received.txt")"
stop_server
echo PASS
