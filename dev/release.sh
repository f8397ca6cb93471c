# shellcheck shell=bash disable=SC2154
# The release, sourced by dev.sh: into dist/, a Debian package for each
# Linux architecture, a zip for each Windows target and the source archive,
# with their SHA256SUMS; the same bytes whoever makes them, wherever and
# whenever. Then the checks that use each file the way its user gets it,
# and the check that a second release made elsewhere is the same.
# It uses packages, install_packages, as_root, setup_arch, triplet_of,
# windows_target, windows_lua and werror from dev.sh.

release_archs=(amd64 i386 arm64 armhf ppc64el s390x)
release_windows=(x64 i686)

# The version given in project(), the only place that names it.
project_version() {
  sed -n 's/^project(lua-hosts VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt
}

# Every time stamp of a release: the last commit's time, or, in a source
# archive, which has no history, the time it was made with.
set_source_date_epoch() {
  if [ -e SOURCE_DATE_EPOCH ]; then
    SOURCE_DATE_EPOCH=$(cat SOURCE_DATE_EPOCH)
  elif [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  else
    echo "dev.sh: no SOURCE_DATE_EPOCH file and no git history to take the time from" >&2
    exit 1
  fi
  export SOURCE_DATE_EPOCH
}

# What a release must not take from the one who makes it.
release_environment() {
  set_source_date_epoch
  export LC_ALL=C TZ=UTC
  umask 022
}

# release_deb ARCH: lua-hosts_VERSION_ARCH.deb into dist/, built in
# build-release-ARCH/ against the distribution's shared Lua library and
# checked by lintian, which must find no error and no warning.
release_deb() {
  local arch=$1 dir=build-release-$1 file
  install_packages "${packages[@]}" dpkg-dev file lintian
  [ "$arch" = amd64 ] || setup_arch "$arch"
  cmake --preset "release-$arch" "${werror[@]}" >/dev/null
  cmake --build --preset "release-$arch" -j "$(nproc)" >/dev/null
  rm -rf "$dir/_CPack_Packages" "$dir"/*.deb
  # dpkg-shlibdeps reads the target's libraries through DEB_HOST_ARCH.
  (cd "$dir" && DEB_HOST_ARCH=$arch cpack -G DEB >/dev/null)
  file=lua-hosts_$(project_version)_$arch.deb
  mkdir -p dist
  mv "$dir/$file" dist/
  lintian --fail-on error,warning --info "dist/$file"
  echo "dist/$file"
}

# As text that Notepad shows: CR LF line ends; a byte order mark where the
# text is UTF-8 but not ASCII.
windows_text() {
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$1"; then printf '\xef\xbb\xbf'; fi
  sed 's/$/\r/' "$1"
}

# release_zip TARGET (x64 or i686): lua-hosts-VERSION-win64.zip or -win32.zip into
# dist/: one folder holding the two programs, the scripts they look for
# beside them, the README and the LICENSE.
release_zip() {
  windows_target "$1"
  install_packages zip
  windows_lua
  local preset=release-$w_winearch name
  name=lua-hosts-$(project_version)-$w_winearch
  local dir=build-$preset stage=build-$preset/zip
  cmake --preset "$preset" "${werror[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
  rm -rf "$stage"
  mkdir -p "$stage/$name"
  for program in sumhost meanhost; do
    "$w_triplet-strip" -o "$stage/$name/$program.exe" "$dir/bin/$program.exe"
  done
  cp examples/add.lua examples/avg.lua "$stage/$name/"
  windows_text README.md >"$stage/$name/README.txt"
  windows_text LICENSE >"$stage/$name/LICENSE.txt"
  chmod 755 "$stage/$name" "$stage/$name"/*.exe
  chmod 644 "$stage/$name"/*.lua "$stage/$name"/*.txt
  touch -d "@$SOURCE_DATE_EPOCH" "$stage/$name" "$stage/$name"/*
  rm -f "dist/$name.zip"
  # -X: no owner and no extra time fields; the times are local, hence UTC.
  (cd "$stage" && find "$name" | sort | zip -X -q -@ "../../dist/$name.zip")
  echo "dist/$name.zip"
}

# lua-hosts-VERSION.tar.gz: the last commit's files under one folder, with
# SOURCE_DATE_EPOCH, since the archive has no history to take it from.
source_archive() {
  local name stage=build-release-source
  name=lua-hosts-$(project_version)
  rm -rf "$stage"
  mkdir -p "$stage/$name"
  git archive HEAD | tar -x -C "$stage/$name"
  echo "$SOURCE_DATE_EPOCH" >"$stage/$name/SOURCE_DATE_EPOCH"
  # git keeps only 644 and 755, which a+rX,u+w,go-w gives back whatever the umask.
  (cd "$stage" && tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode=a+rX,u+w,go-w -cf - "$name") |
    gzip -9n >"dist/$name.tar.gz"
  echo "dist/$name.tar.gz"
}

release() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$PWD" ]; then
    echo "dev.sh: a release is made from a git clone, for its source archive" >&2
    exit 1
  fi
  [ -z "$(git status --porcelain)" ] ||
    echo "dev.sh: uncommitted changes go into the programs but not into the source archive" >&2
  release_environment
  rm -rf dist
  mkdir -p dist
  local arch target
  for arch in "${release_archs[@]}"; do release_deb "$arch"; done
  for target in "${release_windows[@]}"; do release_zip "$target"; done
  source_archive
  (cd dist && sha256sum -- *.deb *.zip *.tar.gz >SHA256SUMS)
  echo dist/SHA256SUMS
}
