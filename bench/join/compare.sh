#!/usr/bin/env bash
# Times zorvik-tool join against uudeview on one file split over many mails, side by side in
# one run: SIZE_MIB of random data, UUencoded, its lines shared out over PARTS mails, each
# with headers, a greeting and a signature around its data (as a by-mail gateway sends them),
# once with LF line ends (a mailbox's) and once with CR LF (saved mails); then as a MIME
# message/partial series of PARTS mails in a shuffled order. Both tools read the
# PARTS files and write the decoded file; a plain copy (cp) of the mails run together is timed
# beside them. Prints the best of RUNS runs of each (after a warm-up run) with the throughput
# over the mails' size and how they compare. On a shared or virtual machine the figures move
# from run to run (memory that is touched for the first time is dear on some); compare the
# ratios of one run.
# Run by hand: bench/join/compare.sh   (SIZE_MIB=64 PARTS=30 RUNS=5 by default; KEEP=1 keeps
# the files; BUILD=folder builds there instead of build/bench-join)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
size_mib="${SIZE_MIB:-64}"
parts="${PARTS:-30}"
runs="${RUNS:-5}"
build="${BUILD:-$root/build/bench-join}"
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"

bench_need /usr/bin/uuencode /usr/bin/uudeview /usr/bin/python3 /usr/bin/cmp
bench_build "$build" OFF OFF zorvik-tool
tool="$build/bin/zorvik-tool"

# Everything on a memory file system when there is room, so that the disk does not decide.
base="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((8 * (size_mib << 10))) ]; then
  base=/dev/shm
fi
work="$(mktemp -d "$base/zorvik-joinbench-XXXXXX")"
cleanup() {
  [ -z "${KEEP:-}" ] && rm -rf "$work"
  return 0
}
trap cleanup EXIT
echo "== $size_mib MiB of random data in $parts mails, in $work"
head -c "$((size_mib << 20))" /dev/urandom >"$work/data.bin"
/usr/bin/uuencode "$work/data.bin" data.bin >"$work/data.uu"

/usr/bin/python3 "$root/bench/split_mails.py" "$work" "$parts"

# command TOOL SET OUT: sets cmd to TOOL's command line over the mails of SET, writing OUT
command_of() {
  local files=("$work/$2"/part*.txt)
  case "$1" in
    zorvik) cmd=("$tool" join --out "$3" "${files[@]}") ;;
    uudeview) cmd=(/usr/bin/uudeview -i -o -q -p "$3/" "${files[@]}") ;;
    copy) cmd=(cp "$work/$2.joined" "$3/joined") ;;
  esac
}

tools=(copy zorvik uudeview)
declare -A label=([copy]="cp of the mails run together" [zorvik]="zorvik-tool join"
  [uudeview]="uudeview")

table() {
  local set="$1"
  cat "$work/$set"/part*.txt >"$work/$set.joined"
  local bytes
  bytes=$(stat -c %s "$work/$set.joined")
  declare -A best
  local t r out t0 t1 us cmd
  for t in "${tools[@]}"; do
    for ((r = 0; r <= runs; r++)); do
      out="$work/out-$t"
      rm -rf "$out" && mkdir -p "$out"
      command_of "$t" "$set" "$out"
      t0=$(date +%s%N)
      if ! "${cmd[@]}" >"$work/stdout" 2>"$work/stderr"; then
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
      [ "$r" -eq 0 ] && continue  # the warm-up
      if [ -z "${best[$t]:-}" ] || [ "$us" -lt "${best[$t]}" ]; then best[$t]=$us; fi
    done
  done
  echo
  echo "== $parts mails ($set), $bytes bytes (best of $runs runs)"
  printf '%-30s %9s %9s %14s %12s\n' tool seconds "MB/s" "x uudeview's" "x the copy"
  for t in "${tools[@]}"; do
    awk -v name="${label[$t]}" -v us="${best[$t]}" -v uu="${best[uudeview]}" \
      -v cp="${best[copy]}" -v bytes="$bytes" 'BEGIN {
        s = us / 1e6
        printf "%-30s %9.3f %9.0f %13.1fx %11.2fx\n", name, s, bytes / s / 1e6, uu / us, us / cp }'
  done
  rm -f "$work/$set.joined"
}

echo "   (times include process start; \"x uudeview's\": throughput over uudeview's;"
echo "    \"x the copy\": time over the plain copy's)"
table uu
table uu-crlf
table partial
