#!/usr/bin/env bash
# Peak resident memory of the loaders on hostile files: a mail, the list files and the server
# directory made of line feeds, of one-character lines, of tiny headers or records. Each load
# runs in a process of its own under /usr/bin/time; the table shows the peak against the size
# of the file, and what the process takes when it loads nothing.
# Run by hand: bench/memory/run.sh   (SIZE_MIB=20 by default; BUILD=folder to use another
# Release build; KEEP=1 keeps the files)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
size_mib="${SIZE_MIB:-20}"
build="${BUILD:-$root/build/bench-memory}"
gnutime=/usr/bin/time
py=/usr/bin/python3

# shellcheck source=../lib.sh
source "$root/bench/lib.sh"

bench_need "$gnutime" "$py"
bench_build "$build" OFF ON bench_memory
driver="$build/bench-bin/bench_memory"

work="$(mktemp -d "${TMPDIR:-/tmp}/zorvik-membench-XXXXXX")"
cleanup() {
  [ -z "${KEEP:-}" ] && rm -rf "$work"
  return 0
}
trap cleanup EXIT

# make_file NAME FILE HEAD UNIT: writes $work/NAME/FILE of SIZE_MIB MiB: HEAD once, then UNIT
# again and again ({n} in UNIT counts up, so that names differ).
make_file() {
  local dir="$work/$1"
  mkdir -p "$dir"
  "$py" - "$dir/$2" "$((size_mib << 20))" "$3" "$4" <<'PY'
import sys
path, size, head, unit = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
head = head.encode().decode("unicode_escape").encode("latin-1")
unit = unit.encode().decode("unicode_escape").encode("latin-1")
with open(path, "wb") as f:
    f.write(head)
    left = size - len(head)
    if b"{n}" not in unit:
        f.write(unit * max(0, left // len(unit)))
    else:
        n, parts = 0, []
        while True:
            piece = unit.replace(b"{n}", str(n).encode())
            if len(piece) > left:
                break
            parts.append(piece)
            left -= len(piece)
            n += 1
        f.write(b"".join(parts))
PY
}

# case NAME KIND FILE HEAD UNIT DESCRIPTION
cases=()
add_case() {
  make_file "$1" "$3" "$4" "$5"
  cases+=("$1|$2|$3|$6")
}

add_case mail-lf mail mail.eml '' '\n' "mail of line feeds"
add_case mail-short mail mail.eml '' 'a\n' "mail of one-character lines"
add_case mail-crlf mail mail.eml 'Subject: s\r\n\r\n' '\r\n' "headers, then CR LF lines"
add_case mail-headers mail mail.eml '' 'a:\n' "mail of tiny header lines"
add_case mail-to mail mail.eml 'To: ' 'a,' "one To header of tiny addresses"
add_case mail-blocks mail mail.eml '' 'begin 644 a\n`\n' "tiny empty UU blocks"
add_case queue-lf lists Queue.Dat '' '\n' "Queue.Dat of line feeds"
add_case queue-short lists Queue.Dat '' 'a\n' "Queue.Dat of one-character lines"
add_case history-lf lists History.Dat '' '\n' "History.Dat of line feeds"
add_case hot-crlf lists HotList.Dat '' '\r\n' "HotList.Dat of CR LF"
add_case servers-lf serverdir uservers.da2 '' '\n' "uservers.da2 of line feeds"
add_case servers-dup serverdir uservers.da2 '[x]\nType=320\n' '[x]\n' "one typed name, header repeated"
add_case servers-names serverdir uservers.da2 '' '[{n}]\nType=320\n' "typed records, names all differ"
add_case servers-keys serverdir uservers.da2 '[x]\nType=0\n' 'k{n}=\n' "one record of tiny keys"
# Two long records whose headers then alternate: each header asks of a long section again.
long_keys="$(printf 'k%d=v\\n' $(seq 1 5000))"
add_case servers-alt serverdir uservers.da2 "[a]\\n${long_keys}Type=0\\n[b]\\n${long_keys}Type=1\\n" \
  '[a]\n[b]\n' "two long records, headers alternate"

run() {  # run KIND PATH -> "peak_kib result"
  local out
  out="$("$gnutime" -f '%M %e' -o "$work/rss" "$driver" "$1" "$2")"
  echo "$(tail -1 "$work/rss") $(awk '{ print $6 }' <<<"$out")"
}

read -r base _ _ < <(run none "$work")
echo "== peak resident memory; $size_mib MiB files; the process alone: $((base / 1024)) MiB"
printf '%-13s %-36s %9s %10s %7s %7s  %s\n' case file "file MiB" "peak MiB" "x file" seconds "result"
for c in "${cases[@]}"; do
  IFS='|' read -r name kind file what <<<"$c"
  path="$work/$name"
  [ "$kind" = mail ] && path="$path/$file"
  bytes=$(stat -c %s "$work/$name/$file")
  if ! read -r kib seconds result < <(run "$kind" "$path"); then
    echo "run.sh: $name failed" >&2
    exit 1
  fi
  awk -v n="$name" -v w="$what" -v b="$bytes" -v k="$kib" -v base="$base" -v r="$result" \
    -v t="$seconds" 'BEGIN {
    printf "%-13s %-36s %9.1f %10.1f %7.2f %7.2f  %s\n", n, w, b / 1048576, k / 1024,
      (k - base) * 1024 / b, t, r }'
done
echo "   (x file: peak minus the process alone, over the file size; result: what was loaded)"
