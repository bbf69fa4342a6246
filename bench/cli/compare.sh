#!/usr/bin/env bash
# Times what one zorvik-tool process costs against small C tools, side by side in one run:
# ROUNDS rounds of `true`, `zorvik-tool url`, `zorvik-tool compose`, and a plain send (no TLS,
# no login) of the same request mail by `zorvik-tool send` and by msmtp to the same local
# aiosmtpd server (tests/mail/smtp_server.py). Prints the medians of each process's processor
# time (user and system) and the medians of the paired ratios, round by round, to `true` and
# of the two sends. Installs msmtp when it is missing (apt-get, as root or through sudo).
# Run by hand: bench/cli/compare.sh   (ROUNDS=200 by default; BUILD=folder builds there
# instead of build/bench-cli)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
rounds="${ROUNDS:-200}"
build="${BUILD:-$root/build/bench-cli}"
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"

bench_apt msmtp msmtp
bench_need /usr/bin/python3 msmtp
bench_build "$build" OFF OFF zorvik-tool

work="$(mktemp -d /tmp/zorvik-clibench-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

bench_tool_folder "$build" "$work"

coproc SERVER { exec /usr/bin/python3 "$root/tests/mail/smtp_server.py" --mode accept \
  --record "$work/received.txt" --host 127.0.0.1; }
# shellcheck disable=SC2153  # SERVER_PID is set by coproc SERVER
server_pid=$SERVER_PID
if ! read -r -t 15 word port <&"${SERVER[0]}" || [ "$word" != PORT ]; then
  echo "no server" >&2
  exit 1
fi

cat >"$work/msmtprc" <<RC
account bench
host 127.0.0.1
port $port
tls off
auth off
from me@example.net
logfile
account default : bench
RC
chmod 600 "$work/msmtprc"

url="http://example.com/page.html"
tool="$work/prog/zorvik-tool"
# The same request as zorvik-tool compose writes it.
printf 'From: me@example.net\nTo: query@saildocs.com\nSubject: Zorvik request\n\nsend %s\nquit\n' \
  "$url" >"$work/mail.txt"

"$tool" send --smtp "127.0.0.1:$port" --security none --program-dir "$work/prog" "$url" >/dev/null
msmtp -C "$work/msmtprc" query@saildocs.com <"$work/mail.txt"  # warm-up: files read once

echo "== $rounds rounds; processor time (user + system) of one process"
/usr/bin/python3 "$root/bench/cli/cputime.py" "$rounds" \
  "true=/bin/true" \
  "zorvik-tool url=$tool url $url" \
  "zorvik-tool compose=$tool compose --program-dir $work/prog $url" \
  "msmtp=msmtp -C $work/msmtprc query@saildocs.com <$work/mail.txt" \
  "zorvik-tool send=$tool send --smtp 127.0.0.1:$port --security none --program-dir $work/prog $url"

got=$(wc -l <"$work/received.txt")
want=$((2 * (rounds + 1)))
[ "$got" -eq "$want" ] || { echo "the server took $got mails, not $want" >&2; exit 1; }
