#!/usr/bin/env bash
# Times zorvik-tool fetch against a peer pipeline in one run, over the same mailbox: MAILS
# reply mails (mails.py: files UUencoded in five parts each, some MIME) delivered into the
# tests' Dovecot (zorvik-test-dovecot), then read over IMAP with TLS, the certificate checked
# against the same CA and the password read from the same command:
#   zorvik-tool fetch            reads, joins and saves the files
#   getmail (getmail6), then uudeview   into a Maildir, then decoded from it
# Each side starts from nothing each round (a fresh program folder; a fresh Maildir and
# getmail state, read_all on). Prints the best of RUNS rounds of wall time, CPU time (user
# and system) and peak memory (/usr/bin/time), and the ratios; every saved file is compared
# with the one sent. Installs getmail6 and uudeview when missing (apt-get, as root or through
# sudo). Not part of the tests.
# Run by hand: bench/fetch/compare.sh   (MAILS=200 RUNS=3 by default; BUILD=folder builds
# there instead of build/bench-fetch)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
mails="${MAILS:-200}"
runs="${RUNS:-3}"
build="${BUILD:-$root/build/bench-fetch}"

# shellcheck source=../lib.sh
source "$root/bench/lib.sh"

bench_apt getmail getmail6
bench_apt uudeview uudeview
bench_apt /usr/bin/time time
bench_need /usr/bin/python3 getmail uudeview /usr/bin/time dovecot
bench_build "$build" ON OFF zorvik-tool zorvik-test-dovecot

work="$(mktemp -d /tmp/zorvik-fetchbench-XXXXXX)"
dovecot_pid=""
cleanup() {
  exec 4>&- 2>/dev/null || true
  [ -n "$dovecot_pid" ] && kill "$dovecot_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/dovecot.in"
"$build/tests-bin/zorvik-test-dovecot" <"$work/dovecot.in" >"$work/dovecot.out" 2>&1 &
dovecot_pid=$!
exec 4>"$work/dovecot.in"
for ((t = 0; t < 300; t++)); do
  grep -qx READY "$work/dovecot.out" && break
  kill -0 "$dovecot_pid" 2>/dev/null || { cat "$work/dovecot.out" >&2; exit 1; }
  sleep 0.1
done
grep -qx READY "$work/dovecot.out" || { echo "Dovecot did not start" >&2; exit 1; }
field() { sed -n "s/^$1 //p" "$work/dovecot.out" | head -n 1; }
port="$(field IMAPS)"
ca="$(field CA)"
user="$(field USER)"
field PASSWORD >"$work/password"

/usr/bin/python3 "$root/bench/fetch/mails.py" "$work/set" "$mails" | sed 's/^/== /'
for f in "$work"/set/mails/*.eml; do echo "deliver $f" >&4; done
for ((t = 0; t < 600; t++)); do
  (($(grep -c '^DELIVERED ' "$work/dovecot.out") >= mails)) && break
  sleep 0.1
done
(($(grep -c '^DELIVERED ' "$work/dovecot.out") >= mails)) ||
  { echo "not every mail was delivered" >&2; exit 1; }

# measure NAME COMMAND...: appends "NAME wall user system peakKiB" to the round's lines.
measure() {
  local name="$1"
  shift
  /usr/bin/time -f "$name %e %U %S %M" -o "$work/time.$name" "$@" >"$work/out.$name" 2>&1 ||
    { echo "$name failed:" >&2; tail -n 20 "$work/out.$name" >&2; exit 1; }
  cat "$work/time.$name"
}
# same DIR: every file of the set is in DIR, byte for byte.
same() {
  local f bad=0
  for f in "$work"/set/files/*; do
    cmp -s "$f" "$1/${f##*/}" || bad=$((bad + 1))
  done
  echo "$bad"
}

zorvik_round() {
  rm -rf "$work/z"
  mkdir -p "$work/z/prog" "$work/z/config" "$work/z/out"
  cp -r "$build/bin/." "$work/z/prog/"
  XDG_CONFIG_HOME="$work/z/config" measure zorvik-tool "$work/z/prog/zorvik-tool" fetch \
    --program-dir "$work/z/prog" --out "$work/z/out" --server "127.0.0.1:$port" \
    --security tls --user "$user" --trust "$ca" --password-command "cat $work/password"
  bad="$(same "$work/z/out")"
  [ "$bad" = 0 ] || { echo "zorvik-tool: $bad files missing or wrong" >&2; exit 1; }
}
# getmail refuses to deliver as root: the peers run as nobody then, on copies of their own.
peer=()
if [ "$(id -u)" -eq 0 ]; then
  peer=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 711 "$work"
fi
peer_round() {
  rm -rf "$work/p"
  mkdir -p "$work/p/state" "$work/p/Maildir/"{cur,new,tmp} "$work/p/out"
  cp "$ca" "$work/p/ca.pem"
  cp "$work/password" "$work/p/password"
  chmod 600 "$work/p/password"
  [ ${#peer[@]} -eq 0 ] || chown -R 65534:65534 "$work/p"
  cat >"$work/p/getmailrc" <<RC
[retriever]
type = SimpleIMAPSSLRetriever
server = 127.0.0.1
port = $port
username = $user
password_command = ("cat", "$work/p/password")
ca_certs = $work/p/ca.pem
mailboxes = ("INBOX",)
use_peek = true

[destination]
type = Maildir
path = $work/p/Maildir/

[options]
read_all = true
delete = false
verbose = 0
RC
  [ ${#peer[@]} -eq 0 ] || chown 65534:65534 "$work/p/getmailrc"
  measure getmail "${peer[@]}" getmail --getmaildir "$work/p/state" --rcfile "$work/p/getmailrc"
  measure uudeview "${peer[@]}" uudeview -i -q -p "$work/p/out/" "$work"/p/Maildir/new/*
  bad="$(same "$work/p/out")"
  [ "$bad" = 0 ] || { echo "getmail + uudeview: $bad files missing or wrong" >&2; exit 1; }
}

: >"$work/results"
for ((r = 1; r <= runs; r++)); do
  echo "== round $r of $runs"
  zorvik_round >>"$work/results"
  peer_round >>"$work/results"
done

# The best round of each: the least wall time of zorvik-tool, and of the pipeline's sum.
/usr/bin/python3 - "$work/results" "$mails" <<'PY'
import collections
import sys

rounds = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, wall, user, system, peak = line.split()
    rounds[name].append((float(wall), float(user) + float(system), int(peak)))
z = min(rounds["zorvik-tool"])
pipeline = min((g[0] + u[0], g[1] + u[1], max(g[2], u[2]))
               for g, u in zip(rounds["getmail"], rounds["uudeview"]))
print(f"== {sys.argv[2]} reply mails over IMAP with TLS, best of {len(rounds['zorvik-tool'])} rounds")
print(f"{'':22} {'wall s':>8} {'CPU s':>8} {'peak MiB':>9}")
rows = [("zorvik-tool fetch", z)]
for name in ("getmail", "uudeview"):
    rows.append((f"  {name}", min(rounds[name])))
rows.append(("getmail + uudeview", pipeline))
for name, (wall, cpu, peak) in rows:
    print(f"{name:22} {wall:8.2f} {cpu:8.2f} {peak / 1024:9.1f}")
ratio = lambda a, b: a / b if b else float("nan")
print(f"{'zorvik-tool / peers':22} {ratio(z[0], pipeline[0]):8.2f} {ratio(z[1], pipeline[1]):8.2f}"
      f" {ratio(z[2], pipeline[2]):9.2f}")
PY
