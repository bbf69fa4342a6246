#!/usr/bin/env bash
# Peak resident memory (and times) of zorvik-tool decode and join beside GNU uudecode and
# uudeview on the same files, in one run, and of the mailbox intake (bench_memory reply) on
# the same mails: one mail with SINGLE_MIB of random data UUencoded;
# SIZE_MIB in PARTS UU mails (headers, a greeting and a signature around each part's lines);
# SIZE_MIB as a MIME message/partial series of PARTS mails, handed over in a shuffled order.
# Each run is a process of its own under /usr/bin/time; every written file is compared with
# the original.
# Run by hand: bench/flat/run.sh   (SINGLE_MIB=256 SIZE_MIB=64 PARTS=30 by default; BUILD=folder
# to use another Release build; KEEP=1 keeps the files)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
single_mib="${SINGLE_MIB:-256}"
size_mib="${SIZE_MIB:-64}"
parts="${PARTS:-30}"
build="${BUILD:-$root/build/bench-flat}"
gnutime=/usr/bin/time

# shellcheck source=../lib.sh
source "$root/bench/lib.sh"

bench_need "$gnutime" /usr/bin/python3 /usr/bin/uuencode /usr/bin/uudecode /usr/bin/uudeview \
  /usr/bin/cmp
bench_build "$build" OFF ON zorvik-tool bench_memory
tool="$build/bin/zorvik-tool"
intake="$build/bench-bin/bench_memory"

work="$(mktemp -d "${TMPDIR:-/tmp}/zorvik-flatbench-XXXXXX")"
cleanup() {
  [ -z "${KEEP:-}" ] && rm -rf "$work"
  return 0
}
trap cleanup EXIT

echo "== files in $work"
head -c "$((single_mib << 20))" /dev/urandom >"$work/big.bin"
{
  printf 'From: ftpmail@gateway.example\nSubject: big.bin\n\n'
  /usr/bin/uuencode "$work/big.bin" big.bin
} >"$work/big.eml"
head -c "$((size_mib << 20))" /dev/urandom >"$work/data.bin"
/usr/bin/uuencode "$work/data.bin" data.bin >"$work/data.uu"

/usr/bin/python3 "$root/bench/split_mails.py" "$work" "$parts"

# measure LABEL OUTFILE ORIGINAL CMD...: one run under /usr/bin/time; prints peak RSS and times.
# OUTFILE: the file written, in @OUT@ (the folder CMD is given) or a path of its own
measure() {
  local label="$1" outfile="$2" original="$3"
  shift 3
  local out="$work/out"
  rm -rf "$out" && mkdir -p "$out"
  local cmd=("${@//@OUT@/$out}")
  if ! "$gnutime" -f '%M %e %U %S' -o "$work/time" "${cmd[@]}" >"$work/stdout" 2>"$work/stderr"; then
    printf '%-34s failed: %s\n' "$label" "$(head -c 200 "$work/stderr")"
    return 0
  fi
  [ "${outfile#/}" = "$outfile" ] && outfile="$out/$outfile"  # a path of its own, or in out
  if ! cmp -s "$outfile" "$original"; then
    printf '%-34s wrote a file that differs from the original\n' "$label"
    return 0
  fi
  read -r kib wall user sys <"$work/time"
  awk -v l="$label" -v k="$kib" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-34s %10.1f %8.2f %8.2f %8.2f\n", l, k / 1024, w, u, s }'
  rm -rf "$out"
}

header() {
  echo
  echo "== $1"
  printf '%-34s %10s %8s %8s %8s\n' run "peak MiB" wall user sys
}

header "one mail, $single_mib MiB UUencoded"
measure "zorvik-tool decode" big.bin "$work/big.bin" "$tool" decode --out @OUT@ "$work/big.eml"
measure "GNU uudecode" big.bin "$work/big.bin" /usr/bin/uudecode -o @OUT@/big.bin "$work/big.eml"
measure "uudeview" big.bin "$work/big.bin" /usr/bin/uudeview -i -o -q -p @OUT@/ "$work/big.eml"
mkdir -p "$work/reply-one" && mv "$work/big.eml" "$work/reply-one/"
measure "mailbox intake (one reply)" "$work/reply-one/saved/big.bin" "$work/big.bin" "$intake" reply "$work/reply-one"
rm -rf "$work/reply-one" "$work/big.bin"

header "$size_mib MiB in $parts UU mails"
uu=("$work"/uu/part*.txt)
measure "zorvik-tool join" data.bin "$work/data.bin" "$tool" join --out @OUT@ "${uu[@]}"
measure "uudeview" data.bin "$work/data.bin" /usr/bin/uudeview -i -o -q -p @OUT@/ "${uu[@]}"
cp -r "$work/uu" "$work/reply-parts"
measure "mailbox intake (the parts)" "$work/reply-parts/saved/data.bin" "$work/data.bin" "$intake" reply \
  "$work/reply-parts"
rm -rf "$work/reply-parts"

header "$size_mib MiB as MIME message/partial, shuffled"
partial=("$work"/partial/part*.txt)
measure "zorvik-tool join" data.bin "$work/data.bin" "$tool" join --out @OUT@ "${partial[@]}"
measure "uudeview" data.bin "$work/data.bin" /usr/bin/uudeview -i -o -q -p @OUT@/ "${partial[@]}"
