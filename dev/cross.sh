# shellcheck shell=bash disable=SC2154
# The suite for another Linux architecture of cmake/platforms.txt, sourced
# by dev.sh: Debian's cross compiler, the target's packages, and qemu-user
# where the build machine cannot run the target's programs itself.
# It uses packages, install_packages, as_root, apt_get, private_apt,
# platform, platforms, setup, build, run_tests and memcheck from dev.sh.

# cross_arch ARCH: fails unless ARCH is a Linux architecture of the table
# other than the build machine's; installs its cross compiler, where it is
# missing, for the probe; sets a_triplet (the GNU triplet), a_compiler (the
# package of that compiler, by Debian's name, whose hyphens stand for the
# triplet's underscores), each column of its row as a_NAME (a_qemu, its
# qemu-user program, or - where the table names none; a_packages,
# multiarch or unpacked), and a_runner (a_qemu, or - where the probe finds
# that the build machine runs ARCH's programs itself).
cross_arch() {
  local list released
  if [ "$1" = "$build_arch" ] || ! platform linux "$1" a; then
    list=$(cross_archs) || exit 1
    echo "dev.sh: no such architecture: $1 (${list//$'\n'/ })" >&2
    exit 2
  fi
  released=$(suite_archs) || exit 1
  if ! grep -x "$1" <<<"$released" >/dev/null; then
    left_out "$1" "$released"
    exit 2
  fi
  # The exits are explicit, since runs_here calls this in a condition,
  # where set -e does not hold.
  a_triplet=$(dpkg-architecture -a "$1" -qDEB_HOST_GNU_TYPE 2>/dev/null) || exit 1
  a_compiler=g++-${a_triplet//_/-}
  # What apt says goes to standard error: the callers of arch_runner read
  # its standard output.
  install_packages cmake "$a_compiler" >&2 || exit 1
  local answer
  answer=$(runs_natively "$a_triplet") || exit 1
  if [ "$answer" = native ]; then
    a_runner=-
  elif [ "$a_qemu" = - ]; then
    echo "dev.sh: this machine cannot run $1's programs, and cmake/platforms.txt names" \
      "no qemu-user program for it" >&2
    exit 1
  else
    a_runner=$a_qemu
  fi
}

# runs_here ARCH: succeeds where the build machine runs ARCH's programs as
# they are: its own architecture, and those the probe finds it runs; fails
# where it does not, and exits where the probe could not say.
runs_here() {
  [ "$1" = "$build_arch" ] && return 0
  cross_arch "$1"
  [ "$a_runner" = - ]
}

# runs_natively TRIPLET: native or foreign, as cmake/native.cmake's probe
# finds, which the toolchain file asks too.
runs_natively() {
  local answer
  answer=$(cmake -DTRIPLET="$1" -P cmake/native.cmake 2>&1)
  case $answer in
    native | foreign) echo "$answer" ;;
    *) echo "dev.sh: the probe of $1 failed: $answer" >&2; exit 1 ;;
  esac
}

# suite_archs: the architectures that the build machine's Debian suite
# releases, one a line, as the Architectures field of that suite's Release
# file in apt's lists names them: the probe of what this machine can serve.
# Fails, saying why, where apt holds no such file.
suite_archs() {
  local codename lists file archs=
  codename=$(machine_codename) || exit 1
  lists=$(apt-config shell lists Dir::State::Lists/d) || exit 1
  eval "$lists"
  for file in "$lists"*Release; do
    [ -e "$file" ] || continue
    grep -x "Codename: $codename" "$file" >/dev/null || continue
    archs=$(sed -n 's/^Architectures: //p' "$file") || exit 1
    break
  done
  if [ -z "$archs" ]; then
    echo "dev.sh: apt's lists in $lists hold no Release file of $codename with its architectures:" \
      "run apt-get update" >&2
    exit 1
  fi
  tr -s ' ' '\n' <<<"$archs"
}

# left_out ARCH RELEASED: says why this machine leaves ARCH out, RELEASED
# being what suite_archs gives.
left_out() {
  local codename
  codename=$(machine_codename) || exit 1
  echo "dev.sh: $1 is left out here: Debian's $codename, this machine's suite, does not release it" \
    "(it releases ${2//$'\n'/ })" >&2
}

# released_archs: the Linux architectures of the table that the build
# machine's suite releases, one a line; says on standard error which it
# leaves out, and why.
released_archs() {
  local list released arch
  list=$(platforms linux) || exit 1
  released=$(suite_archs) || exit 1
  for arch in $list; do
    if grep -x "$arch" <<<"$released" >/dev/null; then echo "$arch"; else left_out "$arch" "$released"; fi
  done
}

# The Linux architectures that released_archs gives but the build
# machine's.
cross_archs() {
  local list
  list=$(released_archs) || exit 1
  grep -vx "$build_arch" <<<"$list"
}

# setup_arch ARCH: the cross compiler and the target's libraries, as
# multiarch packages or, where they cannot be installed beside the build
# machine's, unpacked into setup/ARCH/sysroot. The target's own luac5.1 is
# always unpacked there (the package is not co-installable). An
# architecture that runs here natively gets the sanitizers' runtime and
# valgrind's debugging symbols too.
setup_arch() {
  local arch=$1 root place
  root=$(setup_place sysroot "$arch") || exit 1
  place=$(setup_place arch "$arch") || exit 1
  cross_arch "$arch"
  install_packages "${packages[@]}"
  local unpack=(lua5.1) extra=(qemu-user)
  [ "$a_runner" = - ] && extra=("libasan8:$arch" "libubsan1:$arch" valgrind "libc6-dbg:$arch")
  if [ "$a_packages" = unpacked ]; then
    install_packages qemu-user
    unpack+=(liblua5.1-0-dev liblua5.1-0 libgtest-dev)
  else
    local foreign
    foreign=$(dpkg --print-foreign-architectures)
    if ! grep -x "$arch" <<<"$foreign" >/dev/null; then
      as_root dpkg --add-architecture "$arch"
      apt_get update -q
    fi
    install_packages "liblua5.1-0-dev:$arch" "libgtest-dev:$arch" "${extra[@]}"
  fi
  [ -e "$root/.unpacked" ] && return 0
  local apt_dir=$place/apt
  rm -rf "$root"
  mkdir -p "$apt_dir/debs" "$root"
  private_apt "$apt_dir" deb -o APT::Architectures::="$arch" -o APT::Architecture="$arch" update >/dev/null
  (cd "$apt_dir/debs" &&
    private_apt "$apt_dir" deb -o APT::Architecture="$arch" download "${unpack[@]/%/:$arch}" >/dev/null)
  for f in "$apt_dir"/debs/*.deb; do dpkg-deb -x "$f" "$root"; done
  touch "$root/.unpacked"
}

# arch_runner ARCH: the command that runs a program of ARCH here, one word
# a line, since a word may hold spaces (read it with mapfile); nothing
# where it runs as it is. Where its packages are unpacked, its C library is
# the cross compiler's and its Lua library the unpacked one.
arch_runner() {
  cross_arch "$1"
  [ "$a_runner" = - ] && return 0
  if [ "$a_packages" = unpacked ]; then
    local multiarch root
    multiarch=$(dpkg-architecture -a "$1" -qDEB_HOST_MULTIARCH 2>/dev/null) || exit 1
    root=$(setup_place sysroot "$1") || exit 1
    printf '%s\n' env "LD_LIBRARY_PATH=$root/usr/lib/$multiarch" \
      "$a_runner" -L "/usr/$a_triplet"
  else
    echo "$a_runner"
  fi
}

# valgrind_runs PROGRAM: whether this machine's valgrind has a tool for
# PROGRAM's architecture (an i386 valgrind has none for amd64), as a run of
# it with --gtest_list_tests shows; where it has none, says so.
valgrind_runs() {
  local out
  out=$(valgrind --tool=none -q "$1" --gtest_list_tests 2>&1 >/dev/null) && return 0
  if grep 'failed to start tool' <<<"$out" >/dev/null; then
    echo "dev.sh: memcheck skipped: valgrind cannot run $1 here: $out" >&2
    return 1
  fi
  echo "dev.sh: valgrind failed on $1: $out" >&2
  exit 1
}

# test_arch ARCH: the suite; an architecture that runs here natively gets
# memcheck, the sanitizers and the shared library's build too.
test_arch() {
  local arch=$1
  setup_arch "$arch"
  export HOST_ARCH=$arch
  build cross
  run_tests
  if [ "$a_runner" = - ]; then
    if valgrind_runs "$build_dir/tests/unit_tests"; then
      memcheck "$build_dir"
    fi
    build cross-asan
    run_tests
    build cross-shared
    run_tests
  fi
}
