#!/usr/bin/env bash
# Runs the keyring test against a real Secret Service: gnome-keyring-daemon, unlocked with a
# test password, on a D-Bus session of its own, with every folder it writes in a temporary
# one. Exit 77 (skipped) when the packages are not installed.
set -euo pipefail
test_bin="$1"
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done
work="$(mktemp -d /tmp/zorvik-keyring-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" ZORVIK_KEYRING_TEST=secret-service
unset DISPLAY WAYLAND_DISPLAY
# The daemon ends with the session; its lines of environment are of no use here.
# shellcheck disable=SC2016  # the script is the inner shell's, its $0 the test binary
exec dbus-run-session -- bash -c '
  printf test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0" --gtest_filter="QtKeyringSecretService.*"' "$test_bin" 2> >(grep -v "fd limit\|transient service" >&2)
