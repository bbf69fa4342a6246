#!/usr/bin/env bash
# The Debian package, built from this build folder with scripts/package: its menu entry,
# metainfo and manual pages pass their checkers, lintian finds no error, and the package
# unpacked into a temporary root runs zorvik-tool compose on a per-user folder seeded from the
# package's own data, keeping what the user changed there.
# Usage: package.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src="$1"
build="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/zorvik-package-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli man lintian dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

desktop-file-validate "$src/packaging/org.zorvik.Zorvik.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$src/packaging/org.zorvik.Zorvik.metainfo.xml" >"$work/as" 2>&1 ||
  fail "metainfo: $(cat "$work/as")"
for page in zorvik.1 zorvik-tool.1; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$src/packaging/$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$page: $warnings"
done

deb="$("$src/scripts/package" --build-dir "$build" --no-build --out "$work/deb" 2>"$work/lintian")"
status=$?
cat "$work/lintian" >&2
[ "$status" = 0 ] || { echo "FAIL: scripts/package ended with status $status" >&2; exit 1; }
[ -f "$deb" ] || { echo "FAIL: no package at '$deb'" >&2; exit 1; }

dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' ||
  fail "the dependencies name no Qt: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' >"$work/contents"
for path in usr/bin/zorvik usr/bin/zorvik-tool \
  usr/share/applications/org.zorvik.Zorvik.desktop usr/share/metainfo/org.zorvik.Zorvik.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/zorvik.svg usr/share/icons/hicolor/48x48/apps/zorvik.png \
  usr/share/man/man1/zorvik.1.gz usr/share/man/man1/zorvik-tool.1.gz \
  usr/share/doc/zorvik/copyright usr/share/zorvik/uservers.da2 usr/share/zorvik/saildocs.tpl \
  usr/share/zorvik/help/zorvik.html usr/libexec/zorvik/zorvik-tool-qt.so; do
  grep -qxF "$path" "$work/contents" || fail "the package holds no $path"
done

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
tool="$root/usr/bin/zorvik-tool"
user="$work/data/zorvik"

dir="$("$tool" --print-program-dir)" || fail "--print-program-dir ended with status $?"
[ "$dir" = "$user/" ] || fail "program folder '$dir', not $user/"

# The body as the shipped template writes it: lines ended CR LF, the last as the tool ends it.
printf 'To: query@saildocs.com\nSubject: Zorvik request\n\nsend http://www.example.com/\r\nquit\n' \
  >"$work/expected"
(cd "$work" && "$tool" compose http://www.example.com/) >"$work/out" 2>"$work/err" ||
  fail "compose ended with status $?: $(cat "$work/err")"
cmp -s "$work/expected" "$work/out" || fail "compose printed: $(cat -A "$work/out")"
[ ! -s "$work/err" ] || fail "compose said: $(cat "$work/err")"

# A locale the tool's own table lacks is read by Qt, in the module unpacked beside the tool.
(cd "$work" && LC_ALL=en_US.ISO-8859-1 "$tool" compose http://www.example.com/) >"$work/out" \
  2>"$work/err" || fail "compose through the Qt module ended with status $?: $(cat "$work/err")"
cmp -s "$work/expected" "$work/out" || fail "compose through the Qt module printed: $(cat -A "$work/out")"
grep -q '^[0-9]*/[0-9]*/[0-9][0-9] [0-9:]* [AP]M: Subject: Zorvik request' "$user/DebugLog.Txt" ||
  fail "no debug line in that locale's layout: $(tail -n 3 "$user/DebugLog.Txt")"

for shipped in "$root/usr/share/zorvik"/*; do
  [ -f "$shipped" ] || continue
  name="$(basename "$shipped")"
  cmp -s "$shipped" "$user/$name" || fail "$name was not seeded as shipped"
done
[ ! -e "$user/help" ] || fail "the help folder was copied into the per-user folder"
[ -f "$user/DebugLog.Txt" ] || fail "no debug log in the per-user folder"
[ "$(stat -c %a "$user")" = 700 ] || fail "the per-user folder has mode $(stat -c %a "$user")"
[ ! -e "$root/usr/bin/DebugLog.Txt" ] || fail "a debug log beside the installed tool"

# What the user changed stays; what went missing comes back.
printf 'my own list\r\n' >"$user/HotList.Dat"
rm "$user/tips.dat"
(cd "$work" && "$tool" compose http://www.example.com/) >"$work/out" 2>"$work/err" ||
  fail "the second compose ended with status $?: $(cat "$work/err")"
[ "$(cat "$user/HotList.Dat")" = "$(printf 'my own list\r')" ] || fail "HotList.Dat was overwritten"
cmp -s "$root/usr/share/zorvik/tips.dat" "$user/tips.dat" || fail "tips.dat did not come back"

if [ "$failures" -ne 0 ]; then
  echo "package: $failures check(s) failed" >&2
  exit 1
fi
echo "package: all checks passed"
