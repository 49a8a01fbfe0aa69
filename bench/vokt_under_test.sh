# shellcheck shell=bash
# Sourced by the benchmarks: vokt_under_test [PATH] prints the absolute path of the program
# to measure: PATH, or the release build, which is made first when it is missing.
vokt_under_test() {
  local root vokt
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  vokt=$(realpath -m "${1:-$root/build/release/vokt}")
  if [ ! -x "$vokt" ]; then
    (cd "$root" && cmake --preset release >/dev/null &&
      cmake --build --preset release --target vokt >/dev/null) || return 1
  fi
  echo "$vokt"
}
