#!/usr/bin/env bash
# Sets up, builds and runs the hosts.
#   ./dev.sh demo      install what is missing, build, run the programs on examples/
#   ./dev.sh test      install what is missing, build, run the whole test suite
#   ./dev.sh setup     fetch and make what every other command needs, so that they
#                      then run offline
#   ./dev.sh asan      the same tests in an AddressSanitizer + UBSan build
#   ./dev.sh clang     the same tests, compiled by clang (clang-asan: with the sanitizers)
#   ./dev.sh shared    the same tests with Lua linked as a shared library
#   ./dev.sh apicheck  the same tests against a Lua built with its API checks
#   ./dev.sh memcheck  the unit tests and the programs' tests under valgrind
#   ./dev.sh bench [--record]  instruction counts and peak memory, into
#                      build-bench/results.md (--record: into bench/ too);
#                      fails when a budget is exceeded
#   ./dev.sh test-arch ARCH   the suite for ARCH, a Linux architecture of cmake/platforms.txt
#                      that this machine's Debian suite releases, in build-ARCH/
#   ./dev.sh test-windows [TARGET]  the programs for a Windows target of
#                      cmake/platforms.txt (the first by default), under Wine
#   ./dev.sh list test-arch|test-windows  what each of the two takes, one a line
#   ./dev.sh vectors   remake tests/conversion_vectors.txt from the 32-bit x86 library
#   ./dev.sh package   the source package and this machine's Debian packages built
#                      from it, into dist/, checked by lintian
#   ./dev.sh release   empties dist/ and makes the release there: the source package,
#                      the .debs built from it for each Linux architecture, a zip for
#                      each Windows target, SHA256SUMS
#   ./dev.sh release-test [PART...]  uses each file in dist/ the way its user gets it
#                      (PART: hardening, autopkgtest, piuparts, zips, source; all by
#                      default)
#   ./dev.sh reproduce makes the release again under Debian's reprotest, and compares
#   ./dev.sh lint      clang-format, clang-tidy, shellcheck and the man pages, all clean,
#                      and the exercises' check
#   ./dev.sh docs [--prove|--ran]  remake what the docs show of the suite's tables of
#                      cases and numbers (--prove: remake nothing, but change each
#                      numeral of the docs in turn, and the docs test must fail;
#                      --ran: every test the docs name passed, unskipped, in
#                      the last run of one build folder)
#   ./dev.sh exercises [PATCH...]  each patch of docs/exercises/ (or those named)
#                      in a scratch copy: the tests that fail must be those
#                      docs/exercises.md names
#   ./dev.sh prove-checks [--all]  plants the faults that the release's checks exist
#                      for, and each must fail (--all: those that build packages too)
set -euo pipefail
cd "$(dirname "$0")"
# The processors that builds and tests use.
jobs=$(nproc)
# The build machine's Debian architecture; empty where there is no dpkg.
build_arch=
if command -v dpkg >/dev/null; then build_arch=$(dpkg --print-architecture); fi

# The packages of each command, named once: each command installs what it
# needs of them, and setup all of them. Those of another architecture or
# Windows target follow from cmake/platforms.txt (dev/cross.sh, dev/windows.sh).
packages=(g++ cmake make pkg-config liblua5.1-0-dev lua5.1 libgtest-dev valgrind strace dpkg-dev)
# libclang-rt-dev: the sanitizer runtime of the distribution's default
# clang, by the name that Debian 12 and 13 both give it
clang_packages=(clang libclang-rt-dev)
lint_packages=(git clang-format clang-tidy shellcheck groff-base)
bench_packages=(time gnuplot-nox)
release_packages=(file lintian blhc devscripts dctrl-tools dpkg-dev sbuild mmdebstrap uidmap arch-test zip unzip
  gnupg git autopkgtest piuparts qemu-user-static)
reproduce_packages=(reprotest disorderfs faketime diffoscope-minimal git rsync)

# Commands to run when dev.sh ends, however it ends, such as removing a
# temporary folder.
at_exit=()
run_at_exit() {
  local command
  for command in "${at_exit[@]}"; do eval "$command" || true; done
}
trap run_at_exit EXIT

# temp_dir NAME [STEM]: a new temporary folder into the variable NAME,
# removed when dev.sh ends if it is still there: STEM.XXXXXX where STEM is
# given (a folder of /var/tmp, for one that an unshared root must enter),
# mktemp's default otherwise.
temp_dir() {
  # A name of its own: the caller's NAME may be any other, dir included.
  local temp_dir_made
  if [ $# -gt 1 ]; then temp_dir_made=$(mktemp -d "$2.XXXXXX"); else temp_dir_made=$(mktemp -d); fi || exit 1
  at_exit+=("rm -rf $(printf %q "$temp_dir_made")")
  printf -v "$1" %s "$temp_dir_made"
}

# as_root COMMAND...: runs it as root: as it is where dev.sh runs as root,
# through sudo otherwise, which must not ask for a password; fails with one
# line where there is neither.
as_root() {
  local uid
  uid=$(id -u) || exit 1
  if [ "$uid" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo -n "$@"
  else
    echo "dev.sh: $1 needs root: run as root, or as a user with sudo" >&2
    exit 1
  fi
}

# apt_get ARGS...: apt-get as root, waiting for another's install to end.
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# missing_packages PACKAGE[:ARCH]...: into the array missing, those not
# installed; without an architecture, the build machine's (or all) is meant.
missing_packages() {
  local p status native=$build_arch
  missing=()
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "$p" 2>/dev/null) || status=
    case $p in
      *:*) grep -x "$p install ok installed" <<<"$status" >/dev/null || missing+=("$p") ;;
      *) grep -x -e "$p:$native install ok installed" -e "$p:all install ok installed" \
        <<<"$status" >/dev/null || missing+=("$p") ;;
    esac
  done
}

install_packages() {
  local missing
  if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
    for tool in g++ cmake pkg-config lua5.1 luac5.1; do
      command -v "$tool" >/dev/null && continue
      echo "dev.sh: no apt-get here; install these yourself, then run again:" >&2
      echo "  a C++17 compiler, CMake 3.25+, pkg-config, Lua 5.1 (library, headers," >&2
      echo "  lua5.1 and luac5.1) and GoogleTest" >&2
      exit 1
    done
    return 0
  fi
  local missing
  missing_packages "$@"
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "dev.sh: installing ${missing[*]}" >&2
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# apt-get with lists and a cache of its own under $1, made from the
# machine's own sources as entries of type $2 (deb, or deb-src for source
# packages): it fetches packages of other architectures, or sources,
# without touching the machine's apt state.
private_apt() {
  local dir=$1 type=$2 f
  shift 2
  mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
    [ -e "$f" ] || continue
    sed -e "s/^Types: deb\$/Types: $type/" -e "s/^deb /$type /" "$f" >"$dir/parts/$(basename "$f")"
  done
  [ -e "$dir/parts/sources.list" ] && mv "$dir/parts/sources.list" "$dir/parts/machine.list"
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/parts" \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
    -o APT::Sandbox::User=root "$@"
}

# setup_place KIND [NAME]: the place of KIND in cmake/setup.txt, where
# set-up fetches and makes what builds need, for NAME, an architecture or a
# Windows target; fails where there is no such kind.
setup_place() {
  awk -v kind="$1" -v name="${2:-}" -v top="$PWD" '
    $1 == kind && NF == 2 { gsub(/NAME/, name, $2); print top "/" $2; found = 1 }
    END { exit !found }' cmake/setup.txt ||
    { echo "dev.sh: cmake/setup.txt names no place of the kind '$1'" >&2; return 1; }
}
setup=$(setup_place top) || exit 1

# lua_source: Debian's own source package of Lua 5.1 (5.1.5 with Debian's
# patches), fetched and unpacked into setup/lua-source once; sets
# lua_source_dir to its folder.
lua_source() {
  local top
  top=$(setup_place lua-source) || exit 1
  if [ ! -e "$top/.unpacked" ]; then
    install_packages dpkg-dev
    rm -rf "$top"
    mkdir -p "$top/source"
    private_apt "$top/apt" deb-src update >/dev/null
    (cd "$top/source" && private_apt "$top/apt" deb-src source lua5.1 >/dev/null)
    touch "$top/.unpacked"
  fi
  lua_source_dir=$(echo "$top"/source/lua5.1-*/)
  lua_source_dir=${lua_source_dir%/}
}

# lua_from_source DEST CC AR [CFLAGS...]: Lua 5.1's library, all of src/ but
# the stand-alone interpreter and compiler, built once from that source
# package into DEST/lib/liblua5.1.a, its headers into DEST/include.
lua_from_source() {
  local dest=$1 cc=$2 ar=$3
  shift 3
  [ -e "$dest/lib/liblua5.1.a" ] && return 0
  lua_source
  local src=$lua_source_dir obj sources
  temp_dir obj
  mkdir -p "$dest/lib" "$dest/include"
  sources=$(find "$src/src" -name '*.c' ! -name lua.c ! -name luac.c ! -name print.c) || exit 1
  mapfile -t sources <<<"$sources"
  [ -n "${sources[0]}" ] || { echo "dev.sh: no C source in $src/src" >&2; exit 1; }
  (cd "$obj" && "$cc" "$@" -c "${sources[@]}")
  "$ar" rcs "$dest/lib/liblua5.1.a.new" "$obj"/*.o
  cp "$src"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h} "$src/etc/lua.hpp" "$dest/include/"
  mv "$dest/lib/liblua5.1.a.new" "$dest/lib/liblua5.1.a"
  rm -rf "$obj"
}

# table [-DKEY=KEY] KIND: what cmake/platforms.cmake, the table's one
# reader, prints of cmake/platforms.txt: the keys of KIND, one a line, or
# the columns of KEY's row, a name, a tab and a value a line; exits with
# the reader's line where the table is wrong.
table() {
  local out kind=${*: -1}
  if ! out=$(cmake "${@:1:$#-1}" -DKIND="$kind" -P cmake/platforms.cmake 2>&1); then
    case $out in
      cmake/platforms.txt:*) echo "dev.sh: ${out%%$'\n'*}" >&2 ;;
      *) echo "dev.sh: cmake/platforms.cmake cannot read the table: $out" >&2 ;;
    esac
    exit 1
  fi
  [ -z "$out" ] || printf '%s\n' "$out"
}

# platform KIND KEY PREFIX: the row of cmake/platforms.txt of the KIND
# platform KEY, each column into the variable PREFIX_NAME, NAME being what
# the kind's heading line calls it; fails where there is no such row, and
# exits where the table is wrong.
platform() {
  local fields name value
  fields=$(table -DKEY="$2" "$1") || exit 1
  [ -n "$fields" ] || return 1
  while IFS=$'\t' read -r name value; do printf -v "$3_$name" %s "$value"; done <<<"$fields"
}

# platforms KIND: the keys of every KIND platform, one a line; exits where
# the table is wrong.
platforms() {
  table "$1" || exit 1
}

# memcheck BUILD_DIR: the unit tests and the programs' tests under valgrind.
memcheck() {
  local dir=$1 wrapper
  local memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite
    --errors-for-leak-kinds=definite)
  # valgrind computes x87 arithmetic in double precision, and both oracles
  # need its 64-bit significand: the x87 one, and the 32-bit library, whose
  # conversion goes through the x87 unit.
  "${memcheck[@]}" "$dir/tests/unit_tests" --gtest_brief=1 \
    --gtest_filter=-*ExtendedPrecisionOracle*:*AgreesWithTheLibraryOn32BitX86
  # Each program started by the black-box tests runs under valgrind; an
  # error or a definite leak changes its status and stderr, failing the case.
  # The wrapper's words are a CMake list, separated by semicolons.
  wrapper=$(IFS=';' && echo "${memcheck[*]}")
  HOST_TEST_WRAPPER=$wrapper ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L programs
}

# The other toolchains' setup: Linux architectures, and Windows; the release.
source dev/cross.sh
source dev/windows.sh
source dev/roots.sh
# What the release's commands use, sourced for those alone.
case "${1:-}" in
  package | release) source dev/changelog.sh && source dev/release.sh ;;
  release-test) source dev/changelog.sh && source dev/release-test.sh ;;
  reproduce) source dev/reproduce.sh ;;
  lint) source dev/changelog.sh ;;
  prove-checks) source dev/changelog.sh && source dev/release.sh && source dev/release-test.sh && source dev/reproduce.sh ;;
esac
source dev/prove.sh
source dev/exercises.sh

werror=()
[ "${CI:-}" = true ] && werror=(-DHOST_WERROR=ON)

# hardening_flags [ARCH]: into the array hardening, the cmake options that
# build the programs with the flags Debian builds its packages with on ARCH
# (the build machine's by default): dpkg-buildflags under hardening=+all,
# the preprocessor's flags with the compiler's, as debhelper hands them to
# CMake. Without dpkg-buildflags, none.
# shellcheck disable=SC2120  # ARCH is optional, and every caller now leaves it out
hardening_flags() {
  hardening=()
  command -v dpkg-buildflags >/dev/null || return 0
  local arch=${1:-} cppflags cxxflags ldflags
  [ -n "$arch" ] || arch=$build_arch
  local flags=(env DEB_HOST_ARCH="$arch" DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
  if ! cppflags=$("${flags[@]}" CPPFLAGS) || ! cxxflags=$("${flags[@]}" CXXFLAGS) ||
    ! ldflags=$("${flags[@]}" LDFLAGS); then
    echo "dev.sh: dpkg-buildflags gives no flags for $arch" >&2
    exit 1
  fi
  hardening=("-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags")
}

# Lua built with its API checks: every call of the library's C API
# asserts that its stack and indices are valid.
setup_apicheck() {
  install_packages "${packages[@]}"
  local place
  place=$(setup_place apicheck) || exit 1
  lua_from_source "$place" gcc ar -O2 -DLUA_USE_LINUX -DLUA_USE_APICHECK
}

# Everything that any command fetches: the packages of every stage, Lua's
# source and its builds, each architecture's and each Windows target's
# libraries, and the roots the release is built and tested in.
setup_all() {
  local arch target
  install_packages "${packages[@]}" "${clang_packages[@]}" "${lint_packages[@]}" \
    "${bench_packages[@]}" "${release_packages[@]}" "${reproduce_packages[@]}"
  setup_apicheck
  local archs targets list
  list=$(cross_archs) || exit 1
  mapfile -t archs <<<"$list"
  list=$(platforms windows) || exit 1
  mapfile -t targets <<<"$list"
  for arch in "${archs[@]}"; do setup_arch "$arch"; done
  for target in "${targets[@]}"; do
    windows_target "$target"
    windows_deps
  done
  setup_release
  echo "setup: done; every other command now runs offline"
}

# configure PRESET [CMAKE_OPTIONS...]: configures the preset's build folder,
# which build_dir then names.
configure() {
  local preset=$1 out
  shift
  out=$(cmake --preset "$preset" "${werror[@]}" "$@")
  build_dir=$(sed -n 's/^-- Build files have been written to: //p' <<<"$out")
}

# build PRESET [CMAKE_OPTIONS...]: configures and builds it.
build() {
  configure "$@"
  cmake --build "$build_dir" -j "$jobs"
}

# run_tests: the tests of the last build.
run_tests() {
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
}

# The commands that make or use the release read its platforms first.
case "${1:-}" in setup | package | release | release-test | reproduce | prove-checks) release_platforms ;; esac

case "${1:-}" in
  demo)
    install_packages "${packages[@]}"
    hardening_flags
    configure default "${hardening[@]}"
    cmake --build "$build_dir" -j "$jobs" --target sumhost meanhost
    cd examples
    for program in sumhost meanhost; do
      echo "== $program (press Enter to go on)"
      "$build_dir/bin/$program"
      echo
    done
    ;;
  test)
    install_packages "${packages[@]}"
    hardening_flags
    build default "${hardening[@]}"
    run_tests
    ;;
  asan | shared)
    install_packages "${packages[@]}"
    build "$1"
    run_tests
    ;;
  clang | clang-asan)
    install_packages "${packages[@]}" "${clang_packages[@]}"
    build "$1"
    run_tests
    ;;
  setup)
    setup_all
    ;;
  apicheck)
    setup_apicheck
    build apicheck
    run_tests
    ;;
  memcheck)
    install_packages "${packages[@]}"
    build default
    memcheck "$build_dir"
    ;;
  test-arch)
    if [ $# -ne 2 ]; then
      list=$(cross_archs) || exit 1
      echo "usage: ./dev.sh test-arch ${list//$'\n'/|}" >&2
      exit 2
    fi
    test_arch "$2"
    ;;
  test-windows)
    if [ $# -eq 1 ]; then
      list=$(platforms windows) || exit 1
      set -- "$1" "${list%%$'\n'*}"
    fi
    test_windows "$2"
    ;;
  list)
    case "${2:-}" in
      test-arch) cross_archs ;;
      test-windows) platforms windows ;;
      *) echo "usage: ./dev.sh list test-arch|test-windows" >&2; exit 2 ;;
    esac
    ;;
  vectors)
    setup_arch i386
    HOST_ARCH=i386 configure cross
    cmake --build "$build_dir" --target make_vectors
    "$build_dir/bin/make_vectors" >tests/conversion_vectors.txt.new
    mv tests/conversion_vectors.txt.new tests/conversion_vectors.txt
    wc -l tests/conversion_vectors.txt
    ;;
  package)
    release_environment
    setup_release
    source_package
    release_deb "$build_arch"
    ;;
  release)
    release
    ;;
  release-test)
    shift
    release_test "$@"
    ;;
  reproduce)
    reproduce
    ;;
  lint)
    install_packages "${packages[@]}" "${lint_packages[@]}"
    list=$(git ls-files '*.cpp' '*.h')
    mapfile -t sources <<<"$list"
    units=()
    for source in "${sources[@]}"; do
      case $source in *.cpp) units+=("$source") ;; esac
    done
    [ ${#units[@]} -gt 0 ] || { echo "lint: no C++ source to check" >&2; exit 1; }
    configure default  # compile_commands.json for clang-tidy
    clang-format --dry-run -Werror "${sources[@]}"
    # g++ needs no -std flag for C++17, so the compile commands carry none.
    tidy=; temp_dir tidy
    printf '%s\n' "${units[@]}" >"$tidy/units"
    status=0
    xargs -P "$jobs" -n 4 clang-tidy -p "$build_dir" --quiet --extra-arg=-std=c++17 <"$tidy/units" \
      2>"$tidy/stderr" || status=$?
    grep -v "warnings generated" "$tidy/stderr" >&2 || true
    [ "$status" -eq 0 ] || { echo "lint: clang-tidy finds faults, or cannot check" >&2; exit 1; }
    lint_shell
    lint_man
    release_facts
    lint_readme
    check_exercises
    echo "lint: clean"
    ;;
  prove-checks) prove_checks "${@:2}" ;;
  exercises)
    install_packages "${packages[@]}"
    check_exercises "${@:2}"
    ;;
  docs)
    [ $# -eq 1 ] || [ "$*" = "docs --prove" ] || [ "$*" = "docs --ran" ] ||
      { echo "usage: ./dev.sh docs [--prove|--ran]" >&2; exit 2; }
    install_packages "${packages[@]}"
    configure default
    if [ $# -eq 1 ]; then
      cmake --build "$build_dir" --target make_docs
      "$build_dir/bin/make_docs" "$PWD"
    elif [ "$2" = --ran ]; then
      cmake --build "$build_dir" --target make_docs
      bash dev/tests_ran.sh "$build_dir/bin/make_docs"
    else
      cmake --build "$build_dir" -j "$jobs" --target make_docs program_tests
      bash dev/numerals.sh "$build_dir"
    fi
    ;;
  bench)
    [ $# -eq 1 ] || [ "$*" = "bench --record" ] || { echo "usage: ./dev.sh bench [--record]" >&2; exit 2; }
    install_packages "${packages[@]}" "${bench_packages[@]}"
    hardening_flags
    bash bench/run.sh "${@:2}" "${hardening[@]}"
    ;;
  *)
    # The usage: the comment at the top, up to the first line of code.
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0" >&2
    exit 2
    ;;
esac
