# shellcheck shell=bash disable=SC2154
# The programs for Windows, sourced by dev.sh: built with Debian's MinGW-w64
# cross compiler for x64 or i686, and tested under Wine.
# It uses packages, install_packages, as_root, apt_get, temp_dir, at_exit,
# platform, platforms, setup, lua_from_source (and the lua_source_dir it
# sets), build and run_tests from dev.sh.

# windows_target TARGET: fails unless TARGET is a Windows target of
# cmake/platforms.txt; sets what it is called and where it builds from its
# row: w_triplet, w_winearch (win64 or win32), w_wine (the Wine loader),
# w_packages (the compiler and Wine), w_dir (its build folder), w_preset,
# w_setup (where its Lua and GoogleTest are built), and w_high_entropy
# where its programs can have a 64-bit address space laid out at random.
windows_target() {
  local fields wine_package
  if ! fields=$(platform windows "$1"); then
    fields=$(platforms windows) || exit 1
    echo "dev.sh: no such Windows target: $1 (${fields//$'\n'/ })" >&2
    exit 2
  fi
  { read -r w_triplet; read -r w_winearch; read -r w_wine; read -r wine_package; } <<<"$fields"
  w_packages=("g++-mingw-w64-${w_triplet%%-*}-posix" "$wine_package" wine)
  w_packages[0]=${w_packages[0]//_/-}
  # shellcheck disable=SC2034 # w_high_entropy is read by release-test
  w_dir=build-windows w_preset=windows w_high_entropy=yes
  if [ "$w_winearch" = win32 ]; then
    # shellcheck disable=SC2034
    w_dir=build-windows-$1 w_preset=windows-$1 w_high_entropy=
  fi
  w_setup=$setup/windows-$1
}

# Lua 5.1 and GoogleTest for the target, into $w_setup, once.
windows_deps() {
  windows_lua
  windows_gtest
}

# Lua from Debian's own source package (with Debian's patches), with its
# defaults, which on i686 keep the x87 unit; its luac5.1.exe from the same
# sources, for the precompiled chunks.
windows_lua() {
  local foreign=
  [ "$w_winearch" != win32 ] || foreign=$(dpkg --print-foreign-architectures) || exit 1
  if [ "$w_winearch" = win32 ] && ! grep -x i386 <<<"$foreign" >/dev/null; then
    as_root dpkg --add-architecture i386
    apt_get update -q
  fi
  install_packages "${packages[@]}" "${w_packages[@]}"
  lua_from_source "$w_setup" "$w_triplet-gcc-posix" "$w_triplet-ar" -O2
  if [ ! -e "$w_setup/bin/luac5.1.exe" ]; then
    lua_source
    local src=$lua_source_dir/src
    mkdir -p "$w_setup/bin"
    "$w_triplet-gcc-posix" -O2 -static -o "$w_setup/bin/luac5.1.exe.new" "$src/luac.c" "$src/print.c" \
      -I"$src" "$w_setup/lib/liblua5.1.a"
    mv "$w_setup/bin/luac5.1.exe.new" "$w_setup/bin/luac5.1.exe"
  fi
}

# GoogleTest from the sources that Debian's googletest package installs.
windows_gtest() {
  if [ ! -e "$w_setup/lib/cmake/GTest" ]; then
    local work
    temp_dir work
    cmake -S /usr/src/googletest -B "$work" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-windows.cmake" \
      -DHOST_WINDOWS_ARCH="${w_triplet%%-*}" -DBUILD_GMOCK=OFF \
      -DCMAKE_INSTALL_PREFIX="$w_setup" >/dev/null
    cmake --build "$work" -j "$jobs" >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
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
  at_exit+=('wineserver -k')
  (cd examples && "$w_wine" "../$w_dir/bin/sumhost.exe" </dev/null >/dev/null)
  run_tests
  build "$w_preset-tests"
  run_tests
}
