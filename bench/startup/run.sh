#!/usr/bin/env bash
# Start-up and round-trip timings of the tray program under Xvfb with trayer, in a Release
# build of its own:
#   - from exec to the event loop (zorvik: its last start-up step, "Log trimmed" in the debug
#     log; the bare Qt tray program bench_bare_tray: a line it writes from its event loop),
#     and the resident memory after 2 s idle;
#   - from a URL copied by another program to the loopback SMTP server's acceptance of its
#     request mail, against `zorvik-tool send` of the same URL (its start included).
# Medians of RUNS runs (20 by default), with the fastest and slowest.
# Run by hand: bench/startup/run.sh   (BUILD=folder to use another Release build)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${RUNS:-20}"
build="${BUILD:-$root/build/bench-startup}"

# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
bench_build "$build" OFF ON zorvik zorvik-tool bench_bare_tray

# shellcheck source=../../tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
e2e_setup "$build/bin"
e2e_display
rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"
: >"$prog/Test Message.Flg"
measure() { /usr/bin/python3 "$root/bench/startup/measure.py" "$@"; }

echo "== start to the event loop ($runs runs; median, min, max in ms) and idle resident memory"
echo "-- bench_bare_tray"
measure start "$runs" "$work/bare.ready" ready "$build/bench-bin/bench_bare_tray" "$work/bare.ready"
echo "-- zorvik"
(cd "$work" && measure start "$runs" "$prog/DebugLog.Txt" "Log trimmed" "$prog/zorvik")

echo "== URL to the server's acceptance ($runs runs; median, min, max in ms)"
echo "-- copied while zorvik runs"
e2e_start
e2e_ready
measure copy "$runs" "$rec" http://www.example.com/bench.html
kill -s TERM "$zpid"
wait_exit "$zpid" 20 || fail "zorvik did not end"
echo "-- zorvik-tool send"
measure send "$runs" "$rec" http://www.example.com/bench.html "$prog/zorvik-tool" send
