# shellcheck shell=bash
# The suite for another Linux architecture of cmake/platforms.txt, sourced
# by dev.sh: Debian's cross compiler, the target's packages, and qemu-user
# where the build machine cannot run the target's programs itself.

# cross_arch ARCH: fails unless ARCH is a Linux architecture of the table,
# other than the build machine's, that its suite releases; installs its
# cross compiler for the probe; sets a_triplet, each column of its row as
# a_NAME (a_qemu, a_packages: multiarch or unpacked), and a_runner: a_qemu,
# or - where the probe finds that this machine runs ARCH's programs itself.
cross_arch() {
  local list released answer
  # shellcheck disable=SC2154  # build_arch, like packages and build_dir below, is dev.sh's
  if [ "$1" = "$build_arch" ] || ! platform linux "$1" a; then
    list=$(cross_archs) || exit 1
    echo "dev.sh: no such architecture: $1 (${list//$'\n'/ })" >&2
    exit 2
  fi
  released=$(suite_archs) || exit 1
  grep -x "$1" <<<"$released" >/dev/null || { left_out "$1" "$released"; exit 2; }
  # The exits are explicit: runs_here calls this in a condition, where set -e does not hold.
  a_triplet=$(dpkg-architecture -a "$1" -qDEB_HOST_GNU_TYPE 2>/dev/null) || exit 1
  # Debian's compiler package: the triplet, hyphens for its underscores.
  install_packages cmake "g++-${a_triplet//_/-}" >&2 || exit 1
  answer=$(cmake -DTRIPLET="$a_triplet" -P cmake/native.cmake 2>&1)
  # shellcheck disable=SC2154  # a_qemu is the row's column, which platform sets
  case $answer in
    native) a_runner=- ;;
    foreign) a_runner=$a_qemu ;;
    *) echo "dev.sh: the probe of $a_triplet failed: $answer" >&2; exit 1 ;;
  esac
  if [ "$a_runner" = - ] && [ "$answer" = foreign ]; then
    echo "dev.sh: this machine cannot run $1's programs, and cmake/platforms.txt names no qemu-user program for it" >&2
    exit 1
  fi
}

# runs_here ARCH: succeeds where the build machine runs ARCH's programs as
# they are; fails where it does not, and exits where the probe cannot say.
runs_here() {
  [ "$1" = "$build_arch" ] && return 0
  cross_arch "$1"
  [ "$a_runner" = - ]
}

# suite_archs: the architectures the build machine's suite releases, one a
# line, as the Architectures field of its Release file in apt's lists names
# them; fails, saying why, where apt holds no such file.
suite_archs() {
  local codename lists archs
  codename=$(machine_codename) || exit 1
  lists=$(apt-config shell lists Dir::State::Lists/d) || exit 1
  eval "$lists"
  # Each Release file of the suite gives its architectures; the first is taken.
  archs=$(awk -v c="Codename: $codename" 'FNR == 1 { mine = 0 } $0 == c { mine = 1 }
    mine && sub(/^Architectures: /, "") { print; exit }' "$lists"*Release 2>/dev/null) || archs=
  if [ -z "$archs" ]; then
    echo "dev.sh: apt's lists in $lists hold no Release file of $codename with its architectures:" \
      "run apt-get update" >&2
    exit 1
  fi
  tr -s ' ' '\n' <<<"$archs"
}

# left_out ARCH RELEASED: says why this machine leaves ARCH out.
left_out() {
  local codename
  codename=$(machine_codename) || exit 1
  echo "dev.sh: $1 is left out here: Debian's $codename, this machine's suite, does not release it" \
    "(it releases ${2//$'\n'/ })" >&2
}

# released_archs: the table's Linux architectures that the suite releases,
# one a line; says on standard error which it leaves out.
released_archs() {
  local list released arch
  list=$(platforms linux) || exit 1
  released=$(suite_archs) || exit 1
  for arch in $list; do
    if grep -x "$arch" <<<"$released" >/dev/null; then echo "$arch"; else left_out "$arch" "$released"; fi
  done
}

# cross_archs: those but the build machine's.
cross_archs() {
  local list
  list=$(released_archs) || exit 1
  grep -vx "$build_arch" <<<"$list"
}

# setup_arch ARCH: the cross compiler and the target's libraries, as
# multiarch packages or, where they cannot be installed beside the build
# machine's, unpacked into setup/ARCH/sysroot, where the target's luac5.1,
# not co-installable, always goes; the sysroot made again where the row's
# packages column, its list or the apt sources are not what it was made
# from. An architecture that runs here natively gets the sanitizers'
# runtime and valgrind's debugging symbols too.
setup_arch() {
  local arch=$1 root place unpack=(lua5.1) extra=() f facts
  root=$(setup_place sysroot "$arch") || exit 1
  place=$(setup_place arch "$arch") || exit 1
  cross_arch "$arch"
  # shellcheck disable=SC2154  # dev.sh's
  install_packages "${packages[@]}" qemu-user
  # shellcheck disable=SC2154  # a_packages is the row's column, which platform sets
  if [ "$a_packages" = unpacked ]; then
    unpack+=(liblua5.1-0-dev liblua5.1-0 libgtest-dev)
  else
    add_arch "$arch"
    [ "$a_runner" = - ] && extra=("libasan8:$arch" "libubsan1:$arch" "libc6-dbg:$arch")
    install_packages "liblua5.1-0-dev:$arch" "libgtest-dev:$arch" "${extra[@]}"
  fi
  facts=$(inputs sources "packages=$a_packages" "unpack=${unpack[*]}") || exit 1
  stamp "$root" "$facts" && return 0
  rm -rf "$root" "$root.made" "$place/apt/debs"
  mkdir -p "$place/apt/debs" "$root"
  private_apt "$place/apt" deb -o APT::Architectures::="$arch" -o APT::Architecture="$arch" update >/dev/null
  (cd "$place/apt/debs" &&
    private_apt "$place/apt" deb -o APT::Architecture="$arch" download "${unpack[@]/%/:$arch}" >/dev/null)
  for f in "$place"/apt/debs/*.deb; do dpkg-deb -x "$f" "$root"; done
  stamp "$root" "$facts" write
}

# test_arch ARCH: the suite; an architecture that runs here natively gets
# memcheck, the sanitizers and the shared library's build too. Where
# valgrind has no tool for its programs, memcheck skips, and the summary
# says so in valgrind's words.
test_arch() {
  local out skipped=
  setup_arch "$1"
  export HOST_ARCH=$1
  build cross
  run_tests
  [ "$a_runner" = - ] || return 0
  # shellcheck disable=SC2154  # dev.sh's, which build sets
  if out=$(valgrind --tool=none -q "$build_dir/tests/unit_tests" --gtest_list_tests 2>&1 >/dev/null); then
    memcheck "$build_dir"
  elif grep 'failed to start tool' <<<"$out" >/dev/null; then
    skipped="test-arch: skipped: memcheck of $1: valgrind cannot run its programs here: ${out//$'\n'/ }"
  else
    echo "dev.sh: valgrind failed on $build_dir/tests/unit_tests: $out" >&2
    exit 1
  fi
  build cross-asan
  run_tests
  build cross-shared
  run_tests
  [ -z "$skipped" ] || echo "$skipped"
}
