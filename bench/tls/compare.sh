#!/usr/bin/env bash
# Times zorvik-tool send against msmtp, side by side in one run: MAILS request mails each,
# one process a mail, through STARTTLS and AUTH PLAIN to the same local aiosmtpd server
# (tests/mail/smtp_server.py), the server's certificate checked by both against the same
# PEM file and the password read by both from the same command. Prints the best of RUNS
# rounds of each (after a warm-up mail of each), per mail and in all, and how they compare.
# Installs msmtp when it is missing (apt-get, as root or through sudo).
# Run by hand: bench/tls/compare.sh   (MAILS=20 RUNS=5 by default; BUILD=folder builds there
# instead of build/bench-tls)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
mails="${MAILS:-20}"
runs="${RUNS:-5}"
build="${BUILD:-$root/build/bench-tls}"
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"

bench_apt msmtp msmtp
bench_need /usr/bin/python3 openssl msmtp
bench_build "$build" OFF OFF zorvik-tool

work="$(mktemp -d /tmp/zorvik-tlsbench-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

bench_tool_folder "$build" "$work"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout "$work/key.pem" -out "$work/cert.pem" -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null
printf 'bench-password\n' >"$work/password"

coproc SERVER { exec /usr/bin/python3 "$root/tests/mail/smtp_server.py" --mode accept \
  --record "$work/received.txt" --host 127.0.0.1 --tls starttls --cert "$work/cert.pem" \
  --key "$work/key.pem" --auth me@example.net:bench-password; }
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
tls on
tls_starttls on
tls_trust_file $work/cert.pem
auth plain
user me@example.net
passwordeval cat $work/password
from me@example.net
logfile
account default : bench
RC
chmod 600 "$work/msmtprc"

zorvik_one() {  # zorvik_one N
  "$work/prog/zorvik-tool" send --smtp "127.0.0.1:$port" --security starttls \
    --trust "$work/cert.pem" --user me@example.net --password-command "cat $work/password" \
    --program-dir "$work/prog" "http://example.com/page-$1.html" >/dev/null
}
msmtp_one() {  # msmtp_one N: the same request, as zorvik-tool compose writes it
  printf 'From: me@example.net\nTo: query@saildocs.com\nSubject: Zorvik request\n\nsend http://example.com/page-%s.html\nquit\n' "$1" |
    msmtp -C "$work/msmtprc" query@saildocs.com
}
round() {  # round FUNCTION: seconds for MAILS mails, one after the other
  local start end
  start=$(date +%s%N)
  for ((i = 1; i <= mails; i++)); do "$1" "$i"; done
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

zorvik_one 0 && msmtp_one 0  # warm-up: the files are read once before the clock runs
best_z="" best_m=""
for ((r = 1; r <= runs; r++)); do
  z=$(round zorvik_one)
  m=$(round msmtp_one)
  [ -z "$best_z" ] || [ "$z" -lt "$best_z" ] && best_z=$z
  [ -z "$best_m" ] || [ "$m" -lt "$best_m" ] && best_m=$m
done
got=$(wc -l <"$work/received.txt")
want=$((2 * (mails * runs + 1)))
[ "$got" -eq "$want" ] || { echo "the server took $got mails, not $want" >&2; exit 1; }

echo "== $mails mails through STARTTLS and AUTH PLAIN, best of $runs rounds"
printf '%-14s %12s %12s\n' tool "ms in all" "ms a mail"
printf '%-14s %12.1f %12.2f\n' zorvik-tool "$(echo "$best_z / 1000" | bc -l)" "$(echo "$best_z / 1000 / $mails" | bc -l)"
printf '%-14s %12.1f %12.2f\n' msmtp "$(echo "$best_m / 1000" | bc -l)" "$(echo "$best_m / 1000 / $mails" | bc -l)"
printf 'zorvik-tool takes %.2f times the time of msmtp\n' "$(echo "$best_z / $best_m" | bc -l)"
