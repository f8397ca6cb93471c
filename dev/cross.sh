# shellcheck shell=bash disable=SC2154
# The suite for another Linux architecture, sourced by dev.sh: Debian's
# cross compiler, the target's packages, and qemu-user where the build
# machine cannot run the target's programs itself.
# It uses packages, install_packages, as_root, private_apt, build,
# run_tests and memcheck from dev.sh.

triplet_of() {
  case $1 in
    i386) echo i686-linux-gnu ;;
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    ppc64el) echo powerpc64le-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
    *)
      echo "dev.sh: no such architecture: $1 (i386, arm64, armhf, ppc64el or s390x)" >&2
      exit 2
      ;;
  esac
}

# The cross compiler and the target's libraries: multiarch packages, but
# for s390x, whose packages cannot be installed beside the build machine's:
# they are unpacked into build-s390x/sysroot with the rest. The target's own
# luac5.1 is always unpacked there (the package is not co-installable).
setup_arch() {
  local arch=$1 triplet root=build-$1/sysroot
  triplet=$(triplet_of "$arch")
  local unpack=(lua5.1)
  case $arch in
    s390x)
      install_packages "${packages[@]}" "g++-$triplet" qemu-user
      unpack+=(liblua5.1-0-dev liblua5.1-0 libgtest-dev)
      ;;
    *)
      if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        as_root dpkg --add-architecture "$arch"
        as_root apt-get update -q
      fi
      local extra=(qemu-user)
      [ "$arch" = i386 ] && extra=(libasan8:i386 libubsan1:i386 valgrind libc6-dbg:i386)
      install_packages "${packages[@]}" "g++-$triplet" "liblua5.1-0-dev:$arch" \
        "libgtest-dev:$arch" "${extra[@]}"
      ;;
  esac
  [ -e "$root/.unpacked" ] && return 0
  local apt_dir=$PWD/build-$arch/apt
  mkdir -p "$apt_dir/debs" "$root"
  private_apt "$apt_dir" deb -o APT::Architectures::="$arch" -o APT::Architecture="$arch" update >/dev/null
  (cd "$apt_dir/debs" &&
    private_apt "$apt_dir" deb -o APT::Architecture="$arch" download "${unpack[@]/%/:$arch}" >/dev/null)
  for f in "$apt_dir"/debs/*.deb; do dpkg-deb -x "$f" "$root"; done
  touch "$root/.unpacked"
}

# i386 runs natively, so it gets the sanitizer, shared and valgrind builds
# too; the emulated ones get the suite.
test_arch() {
  local arch=$1
  setup_arch "$arch"
  build "$arch"
  run_tests
  if [ "$arch" = i386 ]; then
    memcheck "$build_dir"
    build i386-asan
    run_tests
    build i386-shared
    run_tests
  fi
}
