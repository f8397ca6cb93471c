# shellcheck shell=bash
# The programs for a Windows target of cmake/platforms.txt, sourced by
# dev.sh: built with Debian's MinGW-w64 cross compiler, and tested under
# Wine.

# windows_target TARGET: fails unless TARGET is a Windows target of
# cmake/platforms.txt; sets each column of its row as w_NAME (w_triplet,
# w_zip, w_winearch, w_loader, w_wine, w_wine_arch, w_machine, w_flags),
# w_packages (the compiler and Wine), w_setup (where its Lua and GoogleTest
# are built), and exports HOST_WINDOWS=TARGET for the presets.
windows_target() {
  local list
  if ! platform windows "$1" w; then
    list=$(platforms windows) || exit 1
    echo "dev.sh: no such Windows target: $1 (${list//$'\n'/ })" >&2
    exit 2
  fi
  # Debian names the compiler's package after the triplet's processor,
  # with hyphens for its underscores.
  # shellcheck disable=SC2154  # w_ are the row's columns, which platform sets
  local compiler=g++-mingw-w64-${w_triplet%%-*}-posix
  w_packages=("${compiler//_/-}" "$w_wine:$w_wine_arch" wine)
  w_setup=$(setup_place windows "$1") || exit 1
  export HOST_WINDOWS=$1
}

# wine_env PREFIX: into the array wine_env, the environment in which Wine
# runs the target's programs in the Wine prefix PREFIX, from
# cmake/wine.cmake, which the builds' tests use too.
wine_env() {
  local words
  words=$(cmake -DTARGET="$HOST_WINDOWS" -DPREFIX="$1" -P cmake/wine.cmake) || exit 1
  mapfile -t wine_env <<<"$words"
  [ "${wine_env[0]}" = env ] || { echo "dev.sh: cmake/wine.cmake gives no environment" >&2; exit 1; }
}

# Lua 5.1 and GoogleTest for the target, into $w_setup, made again where
# the Lua source, GoogleTest's or the row's triplet is not what it was made
# from. Wine's package may be of another architecture, which dpkg is then
# told of.
# shellcheck disable=SC2154  # w_ are the row's columns, which platform sets
windows_deps() {
  local gtest facts
  add_arch "$w_wine_arch"
  install_packages "${packages[@]}" "${w_packages[@]}"
  lua_source
  gtest=$(dpkg-query -W -f '${Version}' googletest) || exit 1
  facts=$(inputs lua "googletest=$gtest" "triplet=$w_triplet") || exit 1
  stamp "$w_setup" "$facts" && return 0
  rm -rf "$w_setup" "$w_setup.made"
  windows_lua
  windows_gtest
  stamp "$w_setup" "$facts" write
}

# Lua from Debian's own source package (with Debian's patches), with its
# defaults, which on i686 keep the x87 unit; its luac5.1.exe from the same
# sources, for the precompiled chunks.
# shellcheck disable=SC2154  # lua_source_dir is dev.sh's, which lua_source sets
windows_lua() {
  local src=$lua_source_dir/src
  lua_from_source "$w_setup" "$w_triplet-gcc-posix" "$w_triplet-ar" -O2
  mkdir -p "$w_setup/bin"
  "$w_triplet-gcc-posix" -O2 -static -o "$w_setup/bin/luac5.1.exe" "$src/luac.c" "$src/print.c" \
    -I"$src" "$w_setup/lib/liblua5.1.a"
}

# GoogleTest from the sources that Debian's googletest package installs.
windows_gtest() {
  local work
  temp_dir work
  cmake -S /usr/src/googletest -B "$work" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-windows.cmake" \
    -DHOST_WINDOWS="$HOST_WINDOWS" -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$w_setup" >/dev/null
  # shellcheck disable=SC2154  # dev.sh's
  cmake --build "$work" -j "$jobs" >/dev/null
  cmake --install "$work" >/dev/null
  rm -rf "$work"
}

# wine_tests: the tests of the last build, whose programs run under Wine in
# the build folder's own prefix. One Wine server serves the whole run,
# started before the tests and stopped after them, so that no test's pipes
# are inherited by Wine's background services; then wineboot makes the
# prefix, or brings it up to date, with Wine's own messages in a log.
# Where wineboot fails, the prefix goes: one it left half made fails every
# later wineboot too, with no Windows program of its own to start.
# shellcheck disable=SC2154  # w_loader is the row's column, which platform sets
wine_tests() {
  local wine_env status=0
  wine_env "$build_dir/wine"
  mkdir -p "$build_dir/wine"
  "${wine_env[@]}" wineserver -k 2>/dev/null || true # one left by an earlier run that was stopped
  "${wine_env[@]}" wineserver -p
  at_exit+=("$(printf '%q ' "${wine_env[@]}") wineserver -k")
  if ! "${wine_env[@]}" "$w_loader" wineboot -i >"$build_dir/wine.log" 2>&1; then
    cat "$build_dir/wine.log" >&2
    "${wine_env[@]}" wineserver -k || true
    rm -rf "$build_dir/wine"
    echo "dev.sh: wineboot failed; its prefix $build_dir/wine is removed, for the next run to make afresh" >&2
    exit 1
  fi
  run_tests || status=$?
  "${wine_env[@]}" wineserver -k || true
  return "$status"
}

# The Windows programs and unit tests under Wine, and the black-box tests
# from a Linux build against the .exe files.
test_windows() {
  windows_target "$1"
  windows_deps
  build windows
  wine_tests
  build windows-tests
  wine_tests
}
