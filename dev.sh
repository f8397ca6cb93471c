#!/usr/bin/env bash
# Sets up, builds and runs the hosts.
#   ./dev.sh demo      install what is missing, build, run the programs on examples/
#   ./dev.sh test      install what is missing, build, run the whole test suite
#   ./dev.sh asan      the same tests in an AddressSanitizer + UBSan build
#   ./dev.sh shared    the same tests with Lua linked as a shared library
#   ./dev.sh memcheck  the programs' normal cases and the unit tests under valgrind
#   ./dev.sh bench     instruction counts and peak memory, into bench/results.md
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config liblua5.1-0-dev lua5.1 libgtest-dev valgrind)

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

install_packages() {
  local missing
  if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
    for tool in g++ cmake pkg-config lua5.1 luac5.1; do
      command -v "$tool" >/dev/null && continue
      echo "dev.sh: no apt-get here; install these yourself, then run again:" >&2
      echo "  a C++17 compiler, CMake 3.20+, pkg-config, Lua 5.1 (library, headers," >&2
      echo "  lua5.1 and luac5.1) and GoogleTest" >&2
      exit 1
    done
    return 0
  fi
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "dev.sh: run as root, or install: $missing" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "dev.sh: installing $missing" >&2
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  # shellcheck disable=SC2086
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
}

werror=()
[ "${CI:-}" = true ] && werror=(-DHOST_WERROR=ON)

build() {
  local preset=$1
  cmake --preset "$preset" "${werror[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

case "${1:-}" in
  demo)
    install_packages "${packages[@]}"
    build default
    cd examples
    for program in sumhost meanhost; do
      echo "== $program (press Enter to go on)"
      "../build/bin/$program"
      echo
    done
    ;;
  test)
    install_packages "${packages[@]}"
    build default
    ctest --preset default -j "$(nproc)"
    ;;
  asan | shared)
    install_packages "${packages[@]}"
    build "$1"
    ctest --preset "$1" -j "$(nproc)"
    ;;
  memcheck)
    install_packages "${packages[@]}"
    build default
    memcheck="valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite"
    memcheck+=" --errors-for-leak-kinds=definite"
    # valgrind computes long double in double precision, which the oracle needs.
    $memcheck build/tests/unit_tests --gtest_brief=1 --gtest_filter=-*ExtendedPrecisionOracle*
    # Each program started by the black-box tests runs under valgrind; an
    # error or a definite leak changes its status and stderr, failing the case.
    HOST_TEST_WRAPPER="$memcheck" ctest --preset default -j "$(nproc)" \
      -R '^(Table/SumhostCase|Table/MeanhostCase|Sumhost\.|Meanhost\.|[A-Za-z]+Console\.)'
    ;;
  bench)
    install_packages "${packages[@]}" time gnuplot-nox
    bash bench/run.sh
    ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
