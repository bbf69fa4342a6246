#!/usr/bin/env bash
# Runs a test (the notifier test, or a command with its arguments) on a D-Bus session of its
# own. Exit 77 (skipped) without dbus-run-session.
set -euo pipefail
if ! command -v dbus-run-session >/dev/null; then
  echo "skipped: dbus-run-session is not installed"
  exit 77
fi
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- "$@" 2> >(grep -v "fd limit" >&2)
