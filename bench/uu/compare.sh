#!/usr/bin/env bash
# Times the mail reader's UU decoding (bench_uudecode: load the mail, save the attachment; and
# zorvik-tool decode, which writes the file as it decodes) against GNU uudecode (sharutils),
# uudeview and Python's binascii.a2b_uu (line by line), all file to file on one UUencoded file
# of random data, side by side in one run, with a plain copy (cp) of the mail beside them.
# Prints the best of RUNS runs of each (after a first run) as MB/s, the ratios to ours and to
# the copy, the processor time (user and system) of the best run and of the first run ("cold":
# a fresh process on a mail just written, so that nothing of it has been read yet; the page
# cache cannot be dropped here), and the peak resident memory. On a shared or virtual machine
# the figures move from run to run; compare the ratios of one run.
# Run by hand: bench/uu/compare.sh   (SIZE_MIB=64 RUNS=5 by default; KEEP=1 keeps the files;
# BUILD=folder builds there instead of build/bench-uu)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
size_mib="${SIZE_MIB:-64}"
runs="${RUNS:-5}"
py=/usr/bin/python3
gnutime=/usr/bin/time
build="${BUILD:-$root/build/bench-uu}"

# shellcheck source=../lib.sh
source "$root/bench/lib.sh"

bench_need /usr/bin/uuencode /usr/bin/uudecode /usr/bin/uudeview "$py" "$gnutime"
bench_build "$build" OFF ON bench_uudecode zorvik-tool
driver="$build/bench-bin/bench_uudecode"
ztool="$build/bin/zorvik-tool"

work="$(mktemp -d "${TMPDIR:-/tmp}/zorvik-uubench-XXXXXX")"
mem=""
cleanup() {
  if [ -z "${KEEP:-}" ]; then
    rm -rf "$work"
    [ -n "$mem" ] && rm -rf "$mem"
  fi
  return 0
}
trap cleanup EXIT

echo "== $size_mib MiB of random data, UUencoded by $(/usr/bin/uuencode --version | head -1)"
head -c "$((size_mib << 20))" /dev/urandom >"$work/data.bin"
/usr/bin/uuencode "$work/data.bin" data.bin >"$work/data.uu"
cat "$work/data.uu" >/dev/null  # every tool reads it from the page cache
decoded=$(stat -c %s "$work/data.bin")
encoded=$(stat -c %s "$work/data.uu")

cat >"$work/a2b.py" <<'EOF'
import binascii, sys
a2b = binascii.a2b_uu
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as dst:
    for line in src:
        if line.startswith(b"begin "):
            break
    write = dst.write
    for line in src:
        if line.startswith(b"end"):
            break
        write(a2b(line))
EOF

# command TOOL OUTDIR: sets cmd to the command line of TOOL writing OUTDIR/data.bin
command_of() {
  case "$1" in
    copy) cmd=(cp "$work/data.uu" "$2/data.uu") ;;
    ours) cmd=("$driver" "$work/data.uu" "$2") ;;
    tool) cmd=("$ztool" decode --out "$2" "$work/data.uu") ;;
    gnu) cmd=(/usr/bin/uudecode -o "$2/data.bin" "$work/data.uu") ;;
    uudeview) cmd=(/usr/bin/uudeview -i -o -q -p "$2/" "$work/data.uu") ;;
    python) cmd=("$py" "$work/a2b.py" "$work/data.uu" "$2/data.bin") ;;
  esac
}

tools=(copy ours tool gnu uudeview python)
declare -A label=([copy]="cp of the mail" [ours]="zorvik (bench_uudecode)"
  [tool]="zorvik-tool decode" [gnu]="GNU uudecode" [uudeview]="uudeview"
  [python]="python3 binascii.a2b_uu")

# table TITLE OUTBASE. Like hyperfine: each tool in turn, one warm-up run, then RUNS timed
# runs back to back; the best counts for time, the largest for memory.
table() {
  local title="$1" base="$2"
  declare -A best peak cpu cold
  local t r
  for t in "${tools[@]}"; do
    for ((r = 0; r <= runs; r++)); do
      local out="$base/$t"
      rm -rf "$out" && mkdir -p "$out"
      local t0 t1 us cmd
      command_of "$t" "$out"
      # The first run of each reads a mail just written: a fresh copy of it.
      [ "$r" -eq 0 ] && cp "$work/data.uu" "$work/data.uu.new" && mv "$work/data.uu.new" "$work/data.uu"
      t0=$(date +%s%N)
      if ! "$gnutime" -f '%M %U %S' -o "$work/rss" "${cmd[@]}" >"$work/stdout" 2>"$work/stderr"; then
        echo "compare.sh: $t failed:" >&2
        cat "$work/stderr" >&2
        exit 1
      fi
      t1=$(date +%s%N)
      us=$(((t1 - t0) / 1000))
      if [ "$t" != copy ] && ! cmp -s "$out/data.bin" "$work/data.bin"; then
        echo "compare.sh: $t wrote a file that differs from the original" >&2
        exit 1
      fi
      rm -rf "$out"
      local kib user sys ms
      read -r kib user sys <<<"$(tail -1 "$work/rss")"
      ms=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1000 }')
      if [ "$r" -eq 0 ]; then  # the first run: its processor time is the cold one
        cold[$t]=$ms
        continue
      fi
      if [ -z "${best[$t]:-}" ] || [ "$us" -lt "${best[$t]}" ]; then
        best[$t]=$us
        cpu[$t]=$ms
      fi
      if [ -z "${peak[$t]:-}" ] || [ "$kib" -gt "${peak[$t]}" ]; then peak[$t]=$kib; fi
    done
  done
  echo
  echo "== $title (best of $runs runs)"
  printf '%-26s %8s %9s %8s %8s %9s %9s %9s\n' tool seconds "MB/s in" "ours is" "x cp" \
    "cpu s" "cold cpu" "peak MiB"
  for t in "${tools[@]}"; do
    awk -v name="${label[$t]}" -v us="${best[$t]}" -v ours="${best[tool]}" -v enc="$encoded" \
      -v cp="${best[copy]}" -v kib="${peak[$t]}" -v cpu="${cpu[$t]}" -v cold="${cold[$t]}" 'BEGIN {
        s = us / 1e6
        printf "%-26s %8.3f %9.0f %7.2fx %7.2fx %9.3f %9.3f %9.1f\n", name, s, enc / s / 1e6,
          us / ours, us / cp, cpu / 1000, cold / 1000, kib / 1024 }'
  done
  # bench_uudecode's own view of its phases: one more run after a warm-up
  local phases
  for r in 1 2; do
    rm -rf "$base/ours" && mkdir -p "$base/ours"
    phases="$("$driver" "$work/data.uu" "$base/ours")"
  done
  echo "   bench_uudecode phases: $phases"
  rm -rf "$base/ours"
}

echo "   encoded $encoded bytes, decoded $decoded bytes"
echo "   (time includes process start; \"ours is\": the tool's time over zorvik-tool decode's;"
echo "    \"x cp\": the time over the copy's; \"cpu s\": user and system time of the best run,"
echo "    \"cold cpu\": of the first run, on a mail just written)"

# Output on a memory file system first, so that the disk does not decide the race.
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((3 * (size_mib << 10))) ]; then
  mem="$(mktemp -d /dev/shm/zorvik-uubench-XXXXXX)"
  table "output to tmpfs ($mem)" "$mem"
fi
# Then on the disk: our save is atomic and flushed to the disk (fsync) before it replaces the
# file; the other tools leave their output in the page cache.
table "output to disk ($work); ours is flushed to the disk before it replaces the file, the others stay in the page cache" "$work/out"
