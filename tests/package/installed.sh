#!/usr/bin/env bash
# The program as cmake --install lays it out, in a temporary root: its first start fills the
# user's folder ($XDG_DATA_HOME/zorvik/) from the installed data, a copied URL is mailed and
# lands in the history there, and an update file replaces the user's copy (never the installed
# one) and restarts the installed program, which mails by the new data.
# Usage: installed.sh SOURCE_DIR BUILD_DIR
source "$1/tests/e2e/lib.sh"
build="$2"
e2e_setup "$build/bin"
root="$work/root"
cmake --install "$build" --prefix "$root/usr" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
installed="$root/usr/bin/zorvik"
shipped="$root/usr/share/zorvik"
for f in "$installed" "$root/usr/bin/zorvik-tool" "$shipped/uservers.da2" \
  "$shipped/help/zorvik.html" "$root/usr/share/applications/org.zorvik.Zorvik.desktop" \
  "$root/usr/share/icons/hicolor/scalable/apps/zorvik.svg" \
  "$root/usr/share/icons/hicolor/256x256/apps/zorvik.png" \
  "$root/usr/share/metainfo/org.zorvik.Zorvik.metainfo.xml" \
  "$root/usr/share/man/man1/zorvik.1.gz" "$root/usr/share/man/man1/zorvik-tool.1.gz"; do
  [ -f "$f" ] || fail "not installed: ${f#"$root"/}"
done

# What the shared steps call the program folder is now the user's.
export XDG_DATA_HOME="$work/data" HOME="$work/home"
mkdir -p "$HOME"
prog="$XDG_DATA_HOME/zorvik"
tool() { "$root/usr/bin/zorvik-tool" "$@"; }
e2e_start() {
  (cd "$work" && exec "$installed" "$@") >>"$work/zorvik.out" 2>&1 &
  zpid=$!
  e2e_pids+=("$zpid")
}
e2e_lock_pid() {
  local lock="$XDG_RUNTIME_DIR/zorvik.lock" pid
  [ -f "$lock" ] || return 1
  pid="$(head -n 1 "$lock" 2>/dev/null)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$installed" ] || return 1
  echo "$pid"
}

e2e_display
e2e_accessibility
rec="$work/mails.rec"
e2e_smtp accept "$rec"
e2e_settings me@example.net "127.0.0.1:$smtp_port"
[ "$(tool --print-program-dir)" = "$prog/" ] || fail "the tool's folder: $(tool --print-program-dir)"
: >"$prog/Test Message.Flg"

e2e_start /s
first="$zpid"
e2e_ready
cmp -s "$shipped/uservers.da2" "$prog/uservers.da2" || fail "uservers.da2 was not seeded"
[ ! -e "$root/usr/bin/DebugLog.Txt" ] || fail "a debug log beside the installed program"
url=http://www.example.com/installed.html
e2e_copy "$url"
wait_mails "$rec" 1 30 || fail "nothing was mailed"
wait_for 10 grep -qF "$url" "$prog/History.Dat" || fail "the URL is not in the user's history"

fresh=query@fresh.home.arpa  # a gateway somebody runs: no placeholder
sed "s/^\[query@saildocs.com\]/[$fresh]/" "$shipped/uservers.da2" >"$work/uservers.da2"
update="$(
  printf 'Subject: fresh data for Zorvik\n\n'
  echo "---Begin Zorvik Update File---"
  (cd "$work" && uuencode uservers.da2 uservers.da2)
  echo "---End Zorvik Update File---"
)"
started="$(log_count "Started Zorvik")"
e2e_copy "$update"
box="$(wait_box Confirm 30)" || fail "no question before the install"
e2e_key "$box" Return
wait_log "Update file: installed uservers.da2" 1 20 || fail "the update was not installed"
cmp -s "$work/uservers.da2" "$prog/uservers.da2" || fail "the user's uservers.da2 is not the new one"
grep -qF "[query@saildocs.com]" "$shipped/uservers.da2" || fail "the installed copy was changed"
box="$(wait_box Zorvik 20)" || fail "no word of the restart"
e2e_key "$box" Return
wait_exit "$first" 20 || fail "the first copy did not end"
wait_log "Started Zorvik" $((started + 1)) 20 || fail "no new copy started"
wait_for 20 e2e_lock_pid >/dev/null || fail "the installed program does not hold the lock"
second="$(e2e_lock_pid)"
[ "$second" != "$first" ] || fail "the same PID holds the lock"

e2e_ready
url=http://www.example.com/after-update.html
e2e_copy "$url"
wait_mails "$rec" 2 30 || fail "the restarted copy mailed nothing"
[ "$(mails find "$rec" "$fresh")" = 2 ] || fail "the second mail did not go to the new gateway"
# A later start keeps what the update put there.
cmp -s "$work/uservers.da2" "$prog/uservers.da2" || fail "the restart put the shipped copy back"

kill -s TERM "$second"
wait_for 20 sh -c "! kill -0 $second 2>/dev/null" || fail "the new copy did not end on TERM"
e2e_done "installed"
