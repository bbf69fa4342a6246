#!/usr/bin/env bash
# Runs the network watch's test on a D-Bus bus of its own, which it takes for the system bus
# (where NetworkManager would be). Exit 77 (skipped) without dbus-run-session.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null; then
  echo "skipped: dbus-run-session is not installed"
  exit 77
fi
unset DISPLAY WAYLAND_DISPLAY
# shellcheck disable=SC2016 # expanded by the inner shell, inside the new session
exec dbus-run-session -- bash -c 'DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS exec "$0"' "$1" \
  2> >(grep -v "fd limit" >&2)
