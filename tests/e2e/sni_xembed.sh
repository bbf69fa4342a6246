#!/usr/bin/env bash
# Where no StatusNotifier tray is (no watcher on the session bus, or sni_tray.py's watcher
# with no tray behind it, which Qt passes over too), the icon sits in the XEmbed tray
# (trayer) and its clicks keep their meaning: the left click switches the program off (dim
# icon) and the right click brings the main window centred, and no menu pops up over it; the
# window's Ok then stores Enabled as No.
if [ -z "${ZORVIK_SNI_BUS:-}" ]; then
  if ! command -v dbus-run-session >/dev/null; then
    echo "SKIP: dbus-run-session (Debian's dbus) is not installed"
    exit 77
  fi
  ZORVIK_SNI_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_display

# The program's visible windows (its class is the binary's name): WIDTHxHEIGHT+X+Y each.
own_windows() {
  local w
  for w in $(xdotool search --onlyvisible --class zorvik 2>/dev/null); do
    echo "$w $(xwininfo -id "$w" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
      /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h "+" x "+" y}')"
  done
}
# The first small one; awk reads on to the end, so that no writer meets a closed pipe.
tray_icon() { own_windows | awk '{split($2, s, "x")} !found && s[1] <= 64 && s[2] <= 64 {print $1; found = 1}'; }
has_tray_icon() { [ -n "$(tray_icon)" ]; }
picture() { import -window "$1" rgba:- 2>/dev/null | md5sum; }
picture_is_not() { [ "$(picture "$1")" != "$2" ]; }  # picture_is_not ICON PICTURE
# xev has selected the root's events once it tells of a window made after it started (the
# unmapped one of a request for the SECONDARY selection, which nothing here owns or watches).
xev_listens() {
  xclip -o -selection secondary >/dev/null 2>&1 || true
  grep -q '^CreateNotify' "$1"
}
click() {  # click ICON BUTTON (no --sync: a pointer already there would not move)
  xdotool mousemove --window "$1" 4 4 click "$2"
}

e2e_settings me@example.net 127.0.0.1:25
for watcher in none without-host; do
  if [ "$watcher" = without-host ]; then
    /usr/bin/python3 "$e2e_src/tests/e2e/sni_tray.py" watcher --no-host >"$work/watcher.out" 2>&1 &
    e2e_pids+=($!)
    wait_for 20 grep -qx READY "$work/watcher.out" ||
      fail "the watcher did not start: $(cat "$work/watcher.out")"
  fi
  tool settings set General Enabled 0 >/dev/null
  e2e_start
  wait_for 20 has_tray_icon || fail "$watcher: no icon in the XEmbed tray"
  icon="$(tray_icon)"
  wait_for 10 e2e_painted "$icon" || fail "$watcher: the icon was never painted"
  bright="$(picture "$icon")"

  click "$icon" 1
  wait_for 10 picture_is_not "$icon" "$bright" ||
    fail "$watcher: the left click left the icon bright"

  # What is mapped meanwhile: a menu would pop up on the press, before the window.
  xev -root -event substructure >"$work/xev.$watcher" 2>&1 &
  xev_pid=$!
  e2e_pids+=("$xev_pid")
  wait_for 10 xev_listens "$work/xev.$watcher" || fail "$watcher: xev did not start"
  click "$icon" 3
  main="$(wait_main_window 20)" || fail "$watcher: the right click brought no window"
  e2e_stop "$xev_pid"
  # A popup (menu or tool tip) is mapped with override-redirect; the pointer has not moved
  # since the left click, so no tool tip is due.
  ! grep -q 'override YES' <<<"$(grep -A 1 '^MapNotify' "$work/xev.$watcher")" ||
    fail "$watcher: a menu popped up on the right click"
  geometry="$(own_windows | awk -v w="$main" '$1 == w {print $2}')"
  size="${geometry%%+*}" at="${geometry#*+}"
  width="${size%x*}" height="${size#*x}" x="${at%+*}" y="${at#*+}"
  # Halves rounded to even: within a pixel of the middle.
  (( (2 * x - (1024 - width)) ** 2 <= 1 && (2 * y - (768 - height)) ** 2 <= 1 )) ||
    fail "$watcher: the window is at $geometry, not centred"
  [ "$(own_windows | wc -l)" = 2 ] || fail "$watcher: more than the icon and the window: $(own_windows)"

  main_key alt+o
  wait_for 20 no_main_window || fail "$watcher: the window stayed open after Ok"
  [ "$(tool settings get General Enabled)" = 1 ] ||
    fail "$watcher: Ok stored Enabled=$(tool settings get General Enabled), not No"

  kill -s TERM "$zpid"
  wait_exit "$zpid" 20 || fail "$watcher: no end on TERM"
  [ "$e2e_status" = 0 ] || fail "$watcher: TERM: exit status $e2e_status"
done
e2e_done "sni xembed"
