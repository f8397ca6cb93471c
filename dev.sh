#!/usr/bin/env bash
# Sets up, builds and runs the hosts.
#   ./dev.sh demo | test    build, then run the programs on examples/ | the suite
#   ./dev.sh setup          fetch and make what every other command needs, which then run offline
#   ./dev.sh asan | clang | clang-asan | shared | apicheck
#                           the suite under the sanitizers, by clang, with Lua as a shared
#                           library, or against a Lua built with its API checks
#   ./dev.sh memcheck       the unit tests and the programs' tests under valgrind
#   ./dev.sh bench [--record]  instruction counts and peak memory against their budgets
#   ./dev.sh test-arch ARCH     the suite for another Linux architecture of cmake/platforms.txt
#   ./dev.sh test-windows [TARGET]  the suite for a Windows target of it, under Wine
#   ./dev.sh list test-arch|test-windows  what each of the two takes, one a line
#   ./dev.sh vectors        remake tests/conversion_vectors.txt from the 32-bit x86 library
#   ./dev.sh package        the source package and this machine's .debs, into dist/
#   ./dev.sh release        the release in dist/: source package, .debs, zips, SHA256SUMS
#   ./dev.sh release-test [PART...]  each file in dist/ used the way its user gets it
#   ./dev.sh reproduce      the release made again under reprotest, and compared
#   ./dev.sh lint           formatter, clang-tidy, shellcheck, man pages, facts, exercises
#   ./dev.sh docs [--prove|--ran]  remake the docs' tables (--prove: each numeral changed
#                           must fail the docs test; --ran: each test they name ran)
#   ./dev.sh exercises [PATCH...]  each patch of docs/exercises/ fails the tests it names
#   ./dev.sh prove-checks [--all]  the plants of dev/plants, each a fault a check must catch
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
jobs=$(nproc)
build_arch=$(dpkg --print-architecture)

# What the commands need beside debian/control's build dependencies, which
# install_packages installs first: each list named once. Those of another
# architecture or Windows target follow from cmake/platforms.txt.
packages=(valgrind)
# libclang-rt-dev: the sanitizer runtime of the distribution's default clang
clang_packages=(clang libclang-rt-dev)
lint_packages=(git clang-format clang-tidy shellcheck groff-base)
bench_packages=(time gnuplot-nox)
plant_packages=(bats bats-assert)
release_packages=(file lintian blhc devscripts dctrl-tools sbuild mmdebstrap uidmap arch-test zip unzip llvm
  gnupg git autopkgtest piuparts qemu-user-static)
reproduce_packages=(reprotest disorderfs faketime locales-all diffoscope-minimal git)

# Commands to run when dev.sh ends, however it ends.
at_exit=()
run_at_exit() {
  local command
  for command in "${at_exit[@]}"; do eval "$command" || true; done
}
trap run_at_exit EXIT

# temp_dir NAME [STEM]: a new temporary folder into the variable NAME,
# removed when dev.sh ends: STEM.XXXXXX where STEM is given (a folder of
# /var/tmp, for one that an unshared root must enter), mktemp's otherwise.
temp_dir() {
  local temp_dir_made
  if [ $# -gt 1 ]; then temp_dir_made=$(mktemp -d "$2.XXXXXX"); else temp_dir_made=$(mktemp -d); fi || exit 1
  at_exit+=("rm -rf $(printf %q "$temp_dir_made")")
  printf -v "$1" %s "$temp_dir_made"
}

# as_root COMMAND...: as it is where dev.sh runs as root, through sudo
# otherwise, which must not ask for a password.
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
  local p status
  missing=()
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "$p" 2>/dev/null) || status=
    case $p in
      *:*) grep -x "$p install ok installed" <<<"$status" >/dev/null || missing+=("$p") ;;
      *) grep -x -e "$p:$build_arch install ok installed" -e "$p:all install ok installed" \
        <<<"$status" >/dev/null || missing+=("$p") ;;
    esac
  done
}

# apt_install COMMAND ARGS...: apt-get's install or build-dep, after apt's
# lists are made again, once a run: a new machine may have none yet.
apt_install() {
  if [ -z "${apt_updated:-}" ]; then
    apt_get update -q
    apt_updated=yes
  fi
  apt_get "$1" -y -q --no-install-recommends "${@:2}"
}

# install_packages PACKAGE...: debian/control's build dependencies, where
# dpkg-checkbuilddeps finds them unmet (once a run), then those of the
# packages that are missing.
install_packages() {
  local missing
  if [ -z "${build_deps_met:-}" ]; then
    missing_packages dpkg-dev
    [ ${#missing[@]} -eq 0 ] || apt_install install dpkg-dev
    if ! dpkg-checkbuilddeps debian/control; then
      echo "dev.sh: installing debian/control's build dependencies" >&2
      apt_install build-dep "$PWD"
    fi
    build_deps_met=yes
  fi
  missing_packages "$@"
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "dev.sh: installing ${missing[*]}" >&2
  apt_install install "${missing[@]}"
}

# add_arch ARCH: dpkg told of ARCH, where it is another than the build
# machine's and dpkg does not know it yet, and apt's lists made again.
add_arch() {
  local foreign
  foreign=$(dpkg --print-foreign-architectures) || exit 1
  [ "$1" = "$build_arch" ] || grep -x "$1" <<<"$foreign" >/dev/null && return 0
  as_root dpkg --add-architecture "$1"
  apt_get update -q
}

# apt_sources: the machine's apt source files that hold something, one a line.
apt_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ ! -s "$f" ] || echo "$f"
  done
}

# private_apt DIR TYPE ARGS...: apt-get with lists and a cache of its own
# under DIR, from the machine's sources as entries of TYPE (deb, or deb-src),
# for packages of other architectures, or sources, without touching the
# machine's apt state.
private_apt() {
  local dir=$1 type=$2 f list
  shift 2
  mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
  list=$(apt_sources) || exit 1
  for f in $list; do
    sed -e "s/^Types: deb\$/Types: $type/" -e "s/^deb /$type /" "$f" >"$dir/parts/$(basename "$f")"
  done
  [ -e "$dir/parts/sources.list" ] && mv "$dir/parts/sources.list" "$dir/parts/machine.list"
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/parts" \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
    -o APT::Sandbox::User=root "$@"
}

# setup_place KIND [NAME]: the place of KIND in cmake/setup.txt, as
# cmake/setup.cmake, its one reader, gives it, for NAME (an architecture or
# a Windows target).
setup_place() {
  cmake -DKIND="$1" -DNAME="${2:-}" -P cmake/setup.cmake 2>/dev/null ||
    { echo "dev.sh: cmake/setup.txt names no place of the kind '$1'" >&2; return 1; }
}
# Every command reads cmake/setup.txt through CMake first: where it is
# missing, as on a new machine, it is installed before anything else.
command -v cmake >/dev/null || install_packages cmake
setup=$(setup_place top) || exit 1

# inputs FACT...: what a cache of set-up is made from, one fact a line,
# for stamp: each FACT holding an '=' as it is; sources, the machine's apt
# source files and suite; build-deps and test-deps, the dependencies that
# debian/control and debian/tests/control declare; lua, the version of
# Debian's Lua source, which lua_source has set up.
inputs() {
  local fact list f sum files
  for fact in "$@"; do
    case $fact in
      *=*) list=$fact ;;
      sources)
        list=$(machine_codename) || exit 1
        list="suite=$list"
        files=$(apt_sources) || exit 1
        for f in $files; do
          sum=$(sha256sum <"$f") || exit 1
          list+=$'\n'"apt source ${f##*/}=${sum%% *}"
        done ;;
      build-deps)
        list=$(grep-dctrl -n -s Build-Depends,Build-Depends-Arch,Build-Depends-Indep -F Source -r . debian/control) ||
          { echo "dev.sh: debian/control declares no build dependency" >&2; exit 1; }
        list=$(awk -F, '{ for (i = 1; i <= NF; i++) { d = $i; gsub(/^[ \t]+|[ \t]+$/, "", d)
          if (d != "") print "build-dep=" d } }' <<<"$list") || exit 1 ;;
      test-deps) list=$(test_deps) || exit 1; list=test-dep=${list//$'\n'/$'\n'test-dep=} ;;
      lua)
        list=$(echo "${lua_source_dir:?}"/../*.dsc) || exit 1
        [ -e "$list" ] || { echo "dev.sh: no one source package of Lua in $lua_source_dir/.." >&2; exit 1; }
        list="lua-source=${list##*/}" ;;
      *) echo "dev.sh: no such input of a cache: $fact" >&2; exit 1 ;;
    esac
    printf '%s\n' "$list"
  done
}

# stamp CACHE FACTS [write]: with write, FACTS (what inputs printed) into
# CACHE.made, CACHE's record, written once CACHE is whole. Without, succeeds
# where CACHE is there and its record holds FACTS. Otherwise it says in one
# line why, and fails, for its caller to make CACHE, where CACHE is not
# there or ./dev.sh setup runs; a stale CACHE (made of other FACTS, or with
# no record) stops any other command.
stamp() {
  local old='' line now='' was='' why
  if [ "${3:-}" = write ]; then printf '%s\n' "$2" >"$1.made"; return 0; fi
  [ ! -e "$1.made" ] || old=$(<"$1.made")
  [ -e "$1" ] && [ -n "$old" ] && [ "$old" = "$2" ] && return 0
  if [ ! -e "$1" ]; then
    why="it is not there"
  elif [ -z "$old" ]; then
    why="it has no record of what it was made from"
  else
    while IFS= read -r line; do grep -qxF -- "$line" <<<"$old" || now+=", $line"; done <<<"$2"
    while IFS= read -r line; do grep -qxF -- "$line" <<<"$2" || was+=", $line"; done <<<"$old"
    why="it is stale:"
    [ -z "$now" ] || why+=" now ${now#, }${was:+;}"
    [ -z "$was" ] || why+=" no longer ${was#, }"
  fi
  if [ "${setting_up:-}" = yes ] || [ ! -e "$1" ]; then
    echo "setup: making $1: $why"
    remade+=("$1")
    return 1
  fi
  echo "dev.sh: $1: $why: run ./dev.sh setup" >&2
  exit 1
}

# lua_source: Debian's source package of Lua 5.1 (5.1.5 with its patches),
# unpacked into setup/lua-source; its folder into lua_source_dir.
lua_source() {
  local top facts
  top=$(setup_place lua-source) || exit 1
  facts=$(inputs sources) || exit 1
  if ! stamp "$top" "$facts"; then
    rm -rf "$top" "$top.made"
    mkdir -p "$top/source"
    private_apt "$top/apt" deb-src update >/dev/null
    (cd "$top/source" && private_apt "$top/apt" deb-src source lua5.1 >/dev/null)
    stamp "$top" "$facts" write
  fi
  lua_source_dir=$(echo "$top"/source/lua5.1-*/)
  lua_source_dir=${lua_source_dir%/}
}

# lua_from_source DEST CC AR [CFLAGS...]: Lua 5.1's library (src/ but the
# interpreter and compiler) built into DEST/lib, its headers into
# DEST/include.
lua_from_source() {
  local dest=$1 cc=$2 ar=$3 obj sources
  shift 3
  lua_source
  temp_dir obj
  mkdir -p "$dest/lib" "$dest/include"
  sources=$(find "$lua_source_dir/src" -name '*.c' ! -name lua.c ! -name luac.c ! -name print.c) || exit 1
  mapfile -t sources <<<"$sources"
  [ -n "${sources[0]}" ] || { echo "dev.sh: no C source in $lua_source_dir/src" >&2; exit 1; }
  (cd "$obj" && "$cc" "$@" -c "${sources[@]}")
  "$ar" rcs "$dest/lib/liblua5.1.a.new" "$obj"/*.o
  cp "$lua_source_dir"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h} "$lua_source_dir/etc/lua.hpp" "$dest/include/"
  mv "$dest/lib/liblua5.1.a.new" "$dest/lib/liblua5.1.a"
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

# platform KIND KEY PREFIX: each column of KEY's row into PREFIX_NAME;
# fails where there is no such row.
platform() {
  local fields name value
  fields=$(table -DKEY="$2" "$1") || exit 1
  [ -n "$fields" ] || return 1
  while IFS=$'\t' read -r name value; do printf -v "$3_$name" %s "$value"; done <<<"$fields"
}

# platforms KIND: the keys of every KIND platform, one a line.
platforms() { table "$1" || exit 1; }

# machine_codename: the build machine's Debian release, from /etc/os-release.
machine_codename() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}") || exit 1
  [ -n "$codename" ] || { echo "dev.sh: /etc/os-release gives no VERSION_CODENAME" >&2; exit 1; }
  echo "$codename"
}

werror=()
[ "${CI:-}" = true ] && werror=(-DHOST_WERROR=ON)

# hardening_flags: into the array hardening, the cmake options that build
# as Debian builds its packages: one dpkg-buildflags under hardening=+all,
# the preprocessor's flags joined to the compiler's, as debhelper's cmake
# build system joins them.
hardening_flags() {
  local exported flags
  if ! exported=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh) ||
    ! flags=$(eval "$exported" && printf '%s\n' "$CPPFLAGS $CXXFLAGS" "$LDFLAGS"); then
    echo "dev.sh: dpkg-buildflags gives no flags" >&2
    exit 1
  fi
  mapfile -t hardening <<<"$flags"
  hardening=("-DCMAKE_CXX_FLAGS=${hardening[0]}" "-DCMAKE_EXE_LINKER_FLAGS=${hardening[1]}")
}

# configure PRESET [CMAKE_OPTIONS...]: the preset's build folder, which
# build_dir then names.
configure() {
  local preset=$1 out
  shift
  out=$(cmake --preset "$preset" "${werror[@]}" "$@")
  build_dir=$(sed -n 's/^-- Build files have been written to: //p' <<<"$out")
}

# build PRESET [CMAKE_OPTIONS...]: configured and built.
build() {
  configure "$@"
  cmake --build "$build_dir" -j "$jobs"
}

# run_tests [CTEST_OPTIONS...]: the tests of the last build, of which there
# must be one; then each that skipped, with the reason its output gives,
# and a failure where every test skipped. A skip is GoogleTest's "Skipped"
# line, which a skip in a global set-up prints too, though it then counts
# the test as passed, or ctest's.
run_tests() {
  # ctest's status is kept by hand: a caller may run this under || (as
  # wine_tests does), where set -e would not stop at its failure.
  local status=0
  ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" "$@" || status=$?
  awk -v dir="$build_dir" '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; ran++; why = ""; skip = 0 }
    /: Skipped$/ { skip = reason = 1; next }
    reason && /^\[/ { reason = 0 }
    reason { why = why (why == "" ? "" : " ") $0 }
    /^Skip regular expression found/ { skip = 1 }
    /^".*" end time: / && skip {
      skipped++
      print "tests: skipped: " name ": " (why == "" ? "(its output gives no reason)" : why)
    }
    END {
      printf "tests: %d of the %d tests in %s ran, %d skipped\n", ran - skipped, ran, dir, skipped
      if (ran == skipped) { print "tests: every test skipped: the run proves nothing" > "/dev/stderr"; exit 1 }
    }' "$build_dir/Testing/Temporary/LastTest.log" || status=1
  return "$status"
}

# memcheck BUILD_DIR: the unit tests and the programs' tests under valgrind.
memcheck() {
  local dir=$1 wrapper build_dir=$1
  local memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite
    --errors-for-leak-kinds=definite)
  # valgrind computes x87 arithmetic in double precision, and both oracles
  # need its 64-bit significand: the x87 one, and the 32-bit library, whose
  # conversion goes through the x87 unit.
  "${memcheck[@]}" "$dir/tests/unit_tests" --gtest_brief=1 \
    --gtest_filter=-*ExtendedPrecisionOracle*:*AgreesWithTheLibraryOn32BitX86
  # Each program the black-box tests start runs under valgrind, whose words
  # are a CMake list; an error or a definite leak fails the case.
  wrapper=$(IFS=';' && echo "${memcheck[*]}")
  HOST_TEST_WRAPPER=$wrapper run_tests -L programs
}

# setup_apicheck: Lua built with its API checks, which assert that every
# call's stack and indices are valid.
setup_apicheck() {
  install_packages "${packages[@]}"
  local place flags=(-O2 -DLUA_USE_LINUX -DLUA_USE_APICHECK) facts
  place=$(setup_place apicheck) || exit 1
  lua_source
  facts=$(inputs lua "flags=${flags[*]}") || exit 1
  stamp "$place" "$facts" && return 0
  rm -rf "$place" "$place.made"
  lua_from_source "$place" gcc ar "${flags[@]}"
  stamp "$place" "$facts" write
}

# setup_all: what any command fetches: every list's packages, Lua's source
# and builds, each platform's libraries, the release's roots.
setup_all() {
  local arch target archs targets list
  install_packages "${packages[@]}" "${clang_packages[@]}" "${lint_packages[@]}" "${bench_packages[@]}" \
    "${plant_packages[@]}" "${release_packages[@]}" "${reproduce_packages[@]}"
  setup_apicheck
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
  if [ ${#remade[@]} -eq 0 ]; then
    echo "setup: done, nothing made again: every cache is as its inputs are; every other command now runs offline"
  else
    echo "setup: done, ${#remade[@]} made: ${remade[*]}; every other command now runs offline"
  fi
}

# lint_shell: every tracked script, sourced file, plant and package test, by the shell's
# checker, with its check of statuses that a pipeline or a substitution masks.
lint_shell() {
  local list files
  list=$(git ls-files -- '*.sh' '*.bash' '*.bats' .ci/run 'debian/tests/*' ':!debian/tests/control') || exit 1
  mapfile -t files <<<"$list"
  shellcheck -x -o check-extra-masked-returns "${files[@]}"
}

# lint_man: the man pages as CMake built them, with no warning from groff.
lint_man() {
  local page warnings
  for page in build/man/*.1; do
    [ -e "$page" ] || { echo "lint: no man page to check" >&2; exit 1; }
    warnings=$(groff -ww -z -man "$page" 2>&1) || warnings="groff fails on $page: $warnings"
    [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
  done
}

# lint_code: clang-format and clang-tidy on the tracked C++ sources.
lint_code() {
  local list sources units tidy status=0
  list=$(git ls-files '*.cpp' '*.h') || exit 1
  mapfile -t sources <<<"$list"
  list=$(git ls-files '*.cpp') || exit 1
  [ -n "$list" ] || { echo "lint: no C++ source to check" >&2; exit 1; }
  mapfile -t units <<<"$list"
  configure default # compile_commands.json for clang-tidy
  clang-format --dry-run -Werror "${sources[@]}"
  # g++ needs no -std flag for C++17, so the compile commands carry none.
  temp_dir tidy
  printf '%s\n' "${units[@]}" >"$tidy/units"
  xargs -P "$jobs" -n 4 clang-tidy -p "$build_dir" --quiet --extra-arg=-std=c++17 <"$tidy/units" \
    2>"$tidy/stderr" || status=$?
  grep -v "warnings generated" "$tidy/stderr" >&2 || true
  [ "$status" -eq 0 ] || { echo "lint: clang-tidy finds faults, or cannot check" >&2; exit 1; }
}

# Sourced (by the plants' call), dev.sh gives its functions and runs nothing.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

# Each command sources the files whose functions it uses; those that make
# or use the release read its platforms first.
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
  asan | shared | clang | clang-asan | apicheck)
    extra=()
    case $1 in clang*) extra=("${clang_packages[@]}") ;; apicheck) setup_apicheck ;; esac
    install_packages "${packages[@]}" "${extra[@]}"
    build "$1"
    run_tests
    ;;
  setup)
    source dev/cross.sh; source dev/windows.sh; source dev/roots.sh
    setting_up=yes remade=()
    setup_all
    ;;
  memcheck)
    install_packages "${packages[@]}"
    build default
    memcheck "$build_dir"
    ;;
  test-arch)
    source dev/cross.sh
    list=$(cross_archs) || exit 1
    [ $# -eq 2 ] || { echo "usage: ./dev.sh test-arch ${list//$'\n'/|}" >&2; exit 2; }
    test_arch "$2"
    ;;
  test-windows)
    source dev/windows.sh
    list=$(platforms windows) || exit 1
    test_windows "${2:-${list%%$'\n'*}}"
    ;;
  list)
    source dev/cross.sh
    case "${2:-}" in
      test-arch) cross_archs ;;
      test-windows) platforms windows ;;
      *) echo "usage: ./dev.sh list test-arch|test-windows" >&2; exit 2 ;;
    esac
    ;;
  vectors)
    source dev/cross.sh
    setup_arch i386
    HOST_ARCH=i386 configure cross
    cmake --build "$build_dir" --target make_vectors
    "$build_dir/bin/make_vectors" >tests/conversion_vectors.txt.new
    mv tests/conversion_vectors.txt.new tests/conversion_vectors.txt
    wc -l tests/conversion_vectors.txt
    ;;
  package | release | release-test)
    source dev/cross.sh; source dev/windows.sh; source dev/roots.sh; source dev/changelog.sh
    case $1 in release-test) source dev/release-test.sh ;; *) source dev/release.sh ;; esac
    release_platforms
    case $1 in
      package) release_environment; setup_release; source_package; release_deb "$build_arch" ;;
      release) release ;;
      release-test) release_test "${@:2}" ;;
    esac
    ;;
  reproduce)
    source dev/reproduce.sh
    reproduce
    ;;
  lint)
    # changelog.sh: the check of the facts that other files repeat of debian/changelog
    source dev/exercises.sh; source dev/changelog.sh
    install_packages "${packages[@]}" "${lint_packages[@]}"
    lint_code
    lint_shell
    lint_man
    release_facts
    lint_readme
    check_exercises
    echo "lint: clean"
    ;;
  prove-checks)
    case "${*:2}" in
      '') plants=(dev/plants) ;;
      --all) plants=(dev/plants dev/plants/full) ;;
      *) echo "usage: ./dev.sh prove-checks [--all]" >&2; exit 2 ;;
    esac
    install_packages "${packages[@]}" "${clang_packages[@]}" "${lint_packages[@]}" "${bench_packages[@]}" \
      "${plant_packages[@]}"
    git rev-parse --verify -q HEAD >/dev/null || { echo "prove-checks: the tree is no git clone" >&2; exit 1; }
    bats "${plants[@]}"
    ;;
  exercises)
    source dev/exercises.sh
    install_packages "${packages[@]}"
    check_exercises "${@:2}"
    ;;
  docs)
    [ $# -eq 1 ] || [ "$*" = "docs --prove" ] || [ "$*" = "docs --ran" ] ||
      { echo "usage: ./dev.sh docs [--prove|--ran]" >&2; exit 2; }
    install_packages "${packages[@]}"
    configure default
    cmake --build "$build_dir" -j "$jobs" --target make_docs program_tests
    case ${2:-} in
      '') "$build_dir/bin/make_docs" "$PWD" ;;
      --ran) bash dev/tests_ran.sh "$build_dir/bin/make_docs" ;;
      --prove) bash dev/numerals.sh "$build_dir" ;;
    esac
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
