#!/usr/bin/env bash
# The real tray program under Xvfb: started through a symlink from a temporary program folder,
# it logs its start in the real folder, shows its tray icon, and ends normally on TERM, INT, HUP.
set -euo pipefail
bin_dir="$1"

work="$(mktemp -d /tmp/zorvik-e2e-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# In a sanitizer build: what Qt's libraries keep until exit is not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/../.." && pwd)/scripts/lsan.supp:${LSAN_OPTIONS:-}"

prog="$work/prog"
mkdir -p "$prog" "$work/links" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp -r "$bin_dir"/. "$prog"/
ln -s "$prog/zorvik" "$work/links/zorvik"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# A display of our own: Xvfb picks a free number and tells it on a pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 num <&3 || fail "Xvfb did not start"
export DISPLAY=":$num"
trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
  --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)

wait_for() {  # wait_for SECONDS COMMAND...
  local t=$(( $1 * 10 )); shift
  while (( t-- > 0 )); do "$@" && return 0; sleep 0.1; done
  return 1
}

for sig in TERM INT HUP; do
  # Each start trims the log, which drops its first line: that must not be the one we wait for.
  printf 'an earlier run\r\n' >"$prog/DebugLog.Txt"
  "$work/links/zorvik" >"$work/zorvik.log" 2>&1 &
  pid=$!
  wait_for 20 grep -q "Started Zorvik" "$prog/DebugLog.Txt" 2>/dev/null ||
    fail "no 'Started Zorvik' in the real program folder's log"
  [ ! -e "$work/links/DebugLog.Txt" ] || fail "log written beside the symlink"
  grep -qE '^[^:]+ [0-9:]+: Started Zorvik'$'\r''$' "$prog/DebugLog.Txt" ||
    fail "log line layout: $(cat -v "$prog/DebugLog.Txt")"
  if [ "$sig" = TERM ]; then
    wait_for 20 sh -c 'xdotool search --class zorvik >/dev/null 2>&1' || fail "no tray icon window"
  fi
  sleep 0.3  # the handler is installed before the log line, but let the loop start
  kill -s "$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "SIG$sig: exit status $status ($(cat "$work/zorvik.log"))"
  echo "SIG$sig: ended normally"
done
echo "tray start: ok"
