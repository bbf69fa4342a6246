#!/usr/bin/env bash
# The tray program with a long hot list, under Xvfb with trayer, in a Release build of its own:
#   - from exec to the event loop ("Log trimmed" in the debug log) with an empty hot list and
#     with one of LINES lines (1e6 by default); medians of RUNS runs (10), fastest, slowest;
#   - the resident memory 2 s after the main window came up over that hot list, against
#     bench_bare_list: a bare QListView over a QStringListModel holding the same lines.
# Run by hand: bench/lists/run.sh   (BUILD=folder to use another Release build)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${RUNS:-10}"
count="${LINES:-1000000}"
build="${BUILD:-$root/build/bench-lists}"

# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
bench_build "$build" OFF ON zorvik zorvik-tool bench_bare_list

# shellcheck source=../../tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
e2e_setup "$build/bin"
e2e_display
e2e_settings me@example.net 127.0.0.1:9
: >"$prog/Test Message.Flg"
measure() { /usr/bin/python3 "$root/bench/startup/measure.py" "$@"; }

hot="$work/hot.dat"
/usr/bin/python3 - "$hot" "$count" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as f:
    for i in range(count):
        f.write(b"Page %d of the example pages -> http://www.example.com/pages/%d.html\r\n" % (i, i))
PY
echo "hot list: $count lines, $(stat -c %s "$hot") bytes"

echo "== start to the event loop ($runs runs; median, min, max in ms) and idle resident memory"
echo "-- empty hot list"
: >"$prog/HotList.Dat"
(cd "$work" && measure start "$runs" "$prog/DebugLog.Txt" "Log trimmed" "$prog/zorvik")
echo "-- $count lines"
cp "$hot" "$prog/HotList.Dat"
(cd "$work" && measure start "$runs" "$prog/DebugLog.Txt" "Log trimmed" "$prog/zorvik")

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
echo "== resident memory with the list's window shown (KiB)"
echo "-- bench_bare_list"
"$build/bench-bin/bench_bare_list" "$hot" "$work/bare.ready" >/dev/null 2>&1 &
bare=$!
e2e_pids+=("$bare")
wait_for 60 test -s "$work/bare.ready" || fail "bench_bare_list did not come up"
sleep 2
echo "window_rss_kib $(rss_kib "$bare")"
kill "$bare"
echo "-- zorvik"
rm -f "$prog/DebugLog.Txt"
e2e_start
wait_log "Log trimmed" 1 60 || fail "zorvik did not start"
first="$zpid"
e2e_start  # a second start shows the first one's window
wait_exit "$zpid" 30 || fail "the second copy did not end"
wait_main_window 60 >/dev/null || fail "no main window"
sleep 2
echo "window_rss_kib $(rss_kib "$first")"
kill -s TERM "$first"
wait_exit "$first" 30 || fail "zorvik did not end"
