# shellcheck shell=bash disable=SC2154
# The programs for Windows, sourced by dev.sh: built with Debian's MinGW-w64
# cross compiler for x64 or i686, and tested under Wine.
# It uses packages, install_packages, as_root, lua_from_source, build and
# run_tests from dev.sh.

# What each Windows target is called by the compiler, Debian and Wine, and
# where it builds: windows_target ARCH sets w_triplet, w_packages, w_wine,
# w_winearch, w_dir, w_preset, and w_high_entropy where its programs can
# have a 64-bit address space laid out at random.
windows_target() {
  case $1 in
    x64)
      w_triplet=x86_64-w64-mingw32 w_packages=(g++-mingw-w64-x86-64-posix wine64 wine)
      w_wine=/usr/lib/wine/wine64 w_winearch=win64 w_dir=build-windows w_preset=windows
      w_high_entropy=yes
      ;;
    i686)
      w_triplet=i686-w64-mingw32 w_packages=(g++-mingw-w64-i686-posix wine32:i386 wine)
      w_wine=/usr/lib/wine/wine w_winearch=win32 w_dir=build-windows-i686 w_preset=windows-i686
      w_high_entropy=
      ;;
    *)
      echo "dev.sh: no such Windows target: $1 (x64 or i686)" >&2
      exit 2
      ;;
  esac
}

# Lua 5.1 and GoogleTest for the target, into $w_dir/deps, once.
windows_deps() {
  windows_lua
  windows_gtest
}

# Lua from Debian's own source package (with Debian's patches), with its
# defaults, which on i686 keep the x87 unit; its luac5.1.exe from the same
# sources, for the precompiled chunks.
windows_lua() {
  local top=$PWD/$w_dir deps=$PWD/$w_dir/deps
  if [ "$w_winearch" = win32 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    as_root apt-get update -q
  fi
  install_packages "${packages[@]}" "${w_packages[@]}" dpkg-dev
  lua_from_source "$top" "$w_triplet-gcc-posix" "$w_triplet-ar" -O2
  if [ ! -e "$deps/bin/luac5.1.exe" ]; then
    local src
    src=$(echo "$top"/lua-source/lua5.1-*/src)
    mkdir -p "$deps/bin"
    "$w_triplet-gcc-posix" -O2 -static -o "$deps/bin/luac5.1.exe" "$src/luac.c" "$src/print.c" \
      -I"$src" "$deps/lib/liblua5.1.a"
  fi
}

# GoogleTest from the sources that Debian's googletest package installs.
windows_gtest() {
  local top=$PWD/$w_dir deps=$PWD/$w_dir/deps
  if [ ! -e "$deps/lib/cmake/GTest" ]; then
    cmake -S /usr/src/googletest -B "$top/googletest" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-windows.cmake" \
      -DHOST_WINDOWS_ARCH="${w_triplet%%-*}" -DBUILD_GMOCK=OFF \
      -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
    cmake --build "$top/googletest" -j "$(nproc)" >/dev/null
    cmake --install "$top/googletest" >/dev/null
  fi
}

# The Windows programs and unit tests under Wine, and the black-box tests
# from a Linux build against the .exe files. One Wine server serves the
# whole run, started before the tests and stopped after them, so that no
# test's pipes are inherited by Wine's background services.
test_windows() {
  windows_target "$1"
  windows_deps
  build "$w_preset"
  export WINEPREFIX=$PWD/$w_dir/wine WINEARCH=$w_winearch WINEDEBUG=-all
  export WINEDLLOVERRIDES=mscoree,mshtml=
  wineserver -k 2>/dev/null || true # one left by an earlier run that was stopped
  wineserver -p
  trap 'wineserver -k || true' EXIT
  (cd examples && "$w_wine" "../$w_dir/bin/sumhost.exe" </dev/null >/dev/null)
  run_tests
  build "$w_preset-tests"
  run_tests
}
