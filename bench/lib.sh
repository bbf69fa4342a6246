# shellcheck shell=bash
# What the benchmark scripts share; sourced after they set root (the project's folder).

# bench_apt COMMAND PACKAGE...: installs the packages when COMMAND is not there (the peers the
# tests do not need), as root or through sudo.
bench_apt() {
  command -v "$1" >/dev/null && return 0
  shift
  echo "== installing $*"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" \
    >/dev/null
}

# bench_need TOOL...: ends the script when one of them is not there.
bench_need() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null ||
      { echo "$(basename "$0"): $t is missing (scripts/install-deps installs it)" >&2; exit 1; }
  done
}

# bench_build BUILD TESTS BENCH TARGET...: a Release build of its own in BUILD (TESTS, BENCH: ON
# or OFF), of the targets named.
bench_build() {
  local build="$1" tests="$2" bench="$3"
  shift 3
  echo "== building $* (Release) in $build"
  cmake -S "${root:?}" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_BUILD_TESTS="$tests" \
    -DZORVIK_BUILD_BENCH="$bench" >/dev/null
  cmake --build "$build" -j4 --target "$@" >/dev/null
}

# bench_tool_folder BUILD WORK: the build's program folder copied into WORK/prog, with a
# settings file of WORK's own that names the reply address.
bench_tool_folder() {
  mkdir -p "$2/prog" "$2/config/zorvik"
  cp -r "$1/bin/." "$2/prog/"
  export XDG_CONFIG_HOME="$2/config"
  printf '[General]\r\nEmail=me@example.net\r\n' >"$2/config/zorvik/ZORVIK.INI"
}
