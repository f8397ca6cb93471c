# shellcheck shell=bash disable=SC2154
# The release, sourced by dev.sh: into dist/, Debian's source package and
# the binary packages built from it for each Linux architecture, a zip for
# each Windows target, with their SHA256SUMS; the same bytes whoever makes them, wherever and
# whenever. Then the checks that use each file the way its user gets it,
# and the check that a second release made elsewhere is the same.
# It uses packages, install_packages, private_apt, build_arch, temp_dir,
# platform, platforms, setup_arch, runs_here, configure, hardening_flags,
# windows_target (and the w_ variables it sets), wine_env and windows_lua
# from dev.sh.

# release_platforms: the release's platforms, into the arrays
# release_archs, the Linux architectures of cmake/platforms.txt that the
# build machine's suite releases (released_archs, dev/cross.sh, says which
# it leaves out), and release_windows, every Windows target.
release_platforms() {
  local list
  list=$(released_archs) || exit 1
  mapfile -t release_archs <<<"$list"
  list=$(platforms windows) || exit 1
  mapfile -t release_windows <<<"$list"
}

source dev/release/roots.sh

# changelog_field FIELD: the field of debian/changelog's newest entry,
# where the version and the release date are written once; fails where it
# is missing.
changelog_field() {
  local value
  value=$(dpkg-parsechangelog -l debian/changelog -S "$1") ||
    { echo "dev.sh: dpkg-parsechangelog cannot read $1 from debian/changelog" >&2; exit 1; }
  [ -n "$value" ] || { echo "dev.sh: debian/changelog's newest entry has no $1" >&2; exit 1; }
  echo "$value"
}

# tests_field FIELD: the FIELD of each test of debian/tests/control that
# has one, as grep-dctrl reads the file, one test a line; fails where none
# has one.
tests_field() {
  grep-dctrl -n -s "$1" -F "$1" -r . debian/tests/control ||
    { echo "dev.sh: no test of debian/tests/control has a $1 field" >&2; exit 1; }
}

# The Debian version, VERSION-REVISION; fails, naming it, where the newest
# entry gives none of that form.
package_version() {
  local version
  version=$(changelog_field Version) || exit 1
  case $version in
    [0-9]*-[0-9a-z]*) echo "$version" ;;
    *) echo "dev.sh: debian/changelog's version '$version' is not VERSION-REVISION" >&2; exit 1 ;;
  esac
}

# The version: the Debian version less its revision.
project_version() {
  local version
  version=$(package_version) || exit 1
  echo "${version%-*}"
}

# changelog_time: the time of debian/changelog's newest entry, in seconds
# since the epoch; fails, naming it, where the entry has none.
changelog_time() {
  local time
  time=$(changelog_field Timestamp) || exit 1
  case $time in
    *[!0-9]*) echo "dev.sh: debian/changelog's newest entry gives no time: '$time'" >&2; exit 1 ;;
  esac
  echo "$time"
}

# release_facts: the version and release date that other files repeat
# agree with debian/changelog's, and the copyright line of debian/copyright
# with LICENSE's; ./dev.sh lint runs it.
release_facts() {
  local version time date year_holder got page pages=0
  version=$(project_version) || exit 1
  time=$(changelog_time) || exit 1
  date=$(date -u -d "@$time" +%F) || exit 1
  got=$(sed -n 's/^project(lua-hosts VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt) || exit 1
  [ "$got" = "$version" ] ||
    { echo "lint: CMakeLists.txt's project() gives version '$got', debian/changelog $version" >&2; exit 1; }
  for page in man/*.1; do
    [ -e "$page" ] || continue
    got=$(awk '$1 == ".TH" { print $4; exit }' "$page") || exit 1
    [ "$got" = "$date" ] ||
      { echo "lint: $page is dated '$got', debian/changelog's release $date" >&2; exit 1; }
    pages=$((pages + 1))
  done
  [ "$pages" -gt 0 ] || { echo "lint: no man page in man/" >&2; exit 1; }
  year_holder=$(sed -n 's/^Copyright (c) //p' LICENSE) || exit 1
  [ -n "$year_holder" ] || { echo "lint: LICENSE has no copyright line" >&2; exit 1; }
  grep -Fx "Copyright: $year_holder" debian/copyright >/dev/null ||
    { echo "lint: debian/copyright does not give LICENSE's copyright, $year_holder" >&2; exit 1; }
  echo "lint: version $version and date $date as debian/changelog gives them, in project() and $pages man pages"
}

# Whether this is the top of a git clone, whose history a release reads.
in_git_clone() {
  local top here
  top=$(git rev-parse --show-toplevel 2>/dev/null) || return 1
  here=$(pwd -P) || exit 1
  [ "$top" = "$here" ]
}

# Every time stamp of a release: SOURCE_DATE_EPOCH from the environment
# when it is set, as a distribution's build hands it over; else the time of
# debian/changelog's newest entry, as dpkg-buildpackage takes it.
set_source_date_epoch() {
  local from
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    from="the environment"
  else
    from="the newest entry of debian/changelog"
    SOURCE_DATE_EPOCH=$(changelog_time) || exit 1
  fi
  case $SOURCE_DATE_EPOCH in
    '' | *[!0-9]*) echo "dev.sh: SOURCE_DATE_EPOCH from $from is not a time: $SOURCE_DATE_EPOCH" >&2; exit 1 ;;
  esac
  export SOURCE_DATE_EPOCH
  echo "dev.sh: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, from $from" >&2
}

# What a release must not take from the one who makes it. The umask is
# left as it is: every mode in dist/ is set explicitly.
release_environment() {
  install_packages "${packages[@]}" "${release_packages[@]}"
  set_source_date_epoch
  export LC_ALL=C TZ=UTC
}

# deb_files ARCH: the names of what the build of ARCH puts into dist/, one
# a line: the package, its -dbgsym, and the build's .buildinfo and .changes.
deb_files() {
  local v
  v=$(package_version)
  printf '%s\n' "lua-hosts_${v}_$1.deb" "lua-hosts-dbgsym_${v}_$1.deb" \
    "lua-hosts_${v}_$1.buildinfo" "lua-hosts_${v}_$1.changes"
}

# build_deps: the build dependencies that debian/control declares,
# installed on this machine by apt where dpkg-checkbuilddeps finds them
# missing, for release-test's rebuild here.
build_deps() {
  dpkg-checkbuilddeps debian/control 2>/dev/null && return 0
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 build-dep -y -q \
    "$PWD" >/dev/null
}

# setup_release: what the release builds and checks with: Debian's
# packaging and testing tools, the clean roots it builds in, the testbeds
# its packages are tested in, and the build dependencies for a rebuild on
# this machine.
setup_release() {
  install_packages "${packages[@]}" "${release_packages[@]}"
  setup_roots
  setup_testbeds
  build_deps
}

# release_deb ARCH: the binary packages of ARCH built by sbuild from the
# source package in dist/, in a clean root, in build-release-ARCH/; blhc
# must find every compile and link line of its log hardened; what deb_files
# names is moved into dist/, and lintian must find no error and no warning
# in the build's .changes.
release_deb() {
  local arch=$1 dir=$PWD/build-release-$1 file files list version
  install_packages "${packages[@]}" "${release_packages[@]}"
  version=$(package_version) || exit 1
  list=$(deb_files "$arch") || exit 1
  mapfile -t files <<<"$list"
  rm -rf "$dir"
  mkdir -p "$dir"
  sbuild_deb "$arch" "$dir" ||
    { tail -n 30 "$dir/build.log" >&2; echo "dev.sh: the $arch build failed; its log is $dir/build.log" >&2; exit 1; }
  blhc --bindnow --arch="$arch" "$dir/build.log" 2>/dev/null ||
    { echo "dev.sh: blhc finds the $arch build short of Debian's hardening; its log is $dir/build.log" >&2; exit 1; }
  for file in "${files[@]}"; do
    mv "$dir/$file" dist/
    echo "dist/$file"
  done
  lint_package "dist/lua-hosts_${version}_$arch.changes"
}

# lint_package FILE: lintian finds no error and no warning in FILE, a .dsc
# or a .changes; fails, naming it, where lintian finds one or cannot check.
lint_package() {
  lintian --pedantic --display-info --fail-on error,warning "$1" ||
    { echo "dev.sh: lintian finds an error or a warning in $1, or cannot check it" >&2; exit 1; }
}

# As text that Notepad shows: CR LF line ends; a byte order mark where the
# text is UTF-8 but not ASCII.
windows_text() {
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$1"; then printf '\xef\xbb\xbf'; fi
  sed 's/$/\r/' "$1"
}

# linked MAP...: what the links of these maps took, one file and member a
# line with a tab between, since a path may hold spaces (member - for an
# object file linked whole), from their lists of
# archive members included and their loaded objects.
# Fails, naming the map, where one is missing or lists nothing.
linked() {
  local map list all=
  for map in "$@"; do
    [ -f "$map" ] || { echo "dev.sh: no link map $map" >&2; return 1; }
    list=$(awk '
      /^Archive member included to satisfy reference by file/ { members = 1; next }
      /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ { members = 0 }
      members && /^[^ \t].*\(.*\)$/ { sub(/\)$/, ""); i = index($0, "("); print substr($0, 1, i - 1), substr($0, i + 1) }
      /^LOAD .*\.o$/ { sub(/^LOAD /, ""); print $0, "-" }
    ' OFS='\t' "$map") || { echo "dev.sh: awk cannot read the link map $map" >&2; return 1; }
    [ -n "$list" ] || { echo "dev.sh: the link map $map lists nothing that the link took" >&2; return 1; }
    all+=$list$'\n'
  done
  [ -n "$all" ] || { echo "dev.sh: no link map to read" >&2; return 1; }
  all=$(sort -u <<<"$all") || return 1
  echo "${all#$'\n'}"
}

# component_of FILE: the component whose notice covers what the link took
# from FILE, an archive or an object file, by its name; fails for any other,
# so that nothing is linked in without its notice.
component_of() {
  case ${1##*/} in
    objects.a | libsumhost_lib.a | libmeanhost_lib.a | libhost_frame.a) echo lua-hosts ;;
    liblua5.1.a) echo lua ;;
    crt2.o | libmingw32.a | libmingwex.a | libmsvcrt.a | libkernel32.a) echo mingw-w64 ;;
    crtbegin.o | crtend.o | libgcc.a | libgcc_eh.a | libstdc++.a) echo gcc ;;
    *) return 1 ;;
  esac
}

# mingw_paragraphs COPYRIGHT STEMS: the paragraphs of Debian's copyright
# file of mingw-w64 that cover the runtime's code that was linked: the
# default one, those for a folder of the runtime's sources, and those that
# name one of the files whose stems (object names less their library's
# prefix) are in the file STEMS.
mingw_paragraphs() {
  awk -v stems="$2" '
    BEGIN {
      while ((status = (getline line < stems)) > 0) linked[line] = 1
      if (status < 0) { print "dev.sh: cannot read " stems > "/dev/stderr"; exit 1 }
      RS = ""; FS = "\n"
    }
    /^Files:/ {
      keep = 0
      for (i = 1; i <= NF && (i == 1 || $i ~ /^[ \t]/); i++) {
        n = split($i, words, /[ \t]+/)
        for (j = 1; j <= n; j++) {
          w = words[j]
          if (w == "" || w == "Files:") continue
          if (w == "*" || w ~ /^mingw-w64-crt\/.*\/\*$/) keep = 1
          else if (w ~ /^mingw-w64-crt\//) {
            sub(/.*\//, "", w); sub(/\.[^.]*$/, "", w); gsub(/\*/, ".*", w); gsub(/\?/, ".", w)
            for (stem in linked) if (stem ~ ("^" w "$")) keep = 1
          }
        }
      }
      if (keep) { print; print "" }
    }
  ' "$1"
}

# heading TEXT: TEXT, underlined.
heading() {
  echo "$1"
  echo "${1//?/-}"
}

# notices MAP...: the notices of everything the links of these maps took,
# but the programs' own code, whose licence is LICENSE.txt; fails when the
# link took anything that no notice covers, and, naming it, when a map is
# missing or a notice would be empty.
notices() {
  local file member component work list version
  list=$(linked "$@") || exit 1
  version=$(project_version) || exit 1
  temp_dir work
  touch "$work/stems"
  while IFS=$'\t' read -r file member; do
    component=$(component_of "$file") ||
      { echo "dev.sh: the link took $member from $file, which no notice covers" >&2; exit 1; }
    echo "${file##*/}" >>"$work/$component"
    if [ "$component" = mingw-w64 ] && [ "$member" != - ]; then
      echo "$member" | sed -e 's/^lib[0-9]*_lib[a-z0-9]*_a-//' -e 's/\.o$//' >>"$work/stems"
    fi
  done <<<"$list"
  local lua mingw gcc
  for component in lua mingw-w64 gcc; do
    [ -s "$work/$component" ] ||
      { echo "dev.sh: the maps $* show nothing taken from $component: its notice would be empty" >&2; exit 1; }
  done
  [ -s "$work/stems" ] ||
    { echo "dev.sh: the maps $* show no member of the MinGW-w64 runtime's libraries" >&2; exit 1; }
  lua=$(sort -u "$work/lua") || exit 1
  mingw=$(sort -u "$work/mingw-w64") || exit 1
  gcc=$(sort -u "$work/gcc") || exit 1
  lua=${lua//$'\n'/ } mingw=${mingw//$'\n'/ } gcc=${gcc//$'\n'/ }
  lua_source
  local lua_version=${lua_source_dir##*/lua5.1-} mingw_version lua_copyright paragraphs lua_heading
  case $lua_version in
    '' | */*) echo "dev.sh: no version in the name of Lua's source, $lua_source_dir" >&2; exit 1 ;;
  esac
  lua_copyright=$(cat "$lua_source_dir/COPYRIGHT") || exit 1
  [ -n "$lua_copyright" ] || { echo "dev.sh: no COPYRIGHT in Lua's source, $lua_source_dir" >&2; exit 1; }
  mingw_version=$(dpkg-query -W -f='${Version}' mingw-w64-common) || exit 1
  [ -n "$mingw_version" ] || { echo "dev.sh: dpkg-query gives no version of mingw-w64-common" >&2; exit 1; }
  paragraphs=$(mingw_paragraphs /usr/share/doc/mingw-w64-common/copyright "$work/stems") || exit 1
  [ -n "$paragraphs" ] ||
    { echo "dev.sh: no paragraph of mingw-w64-common's copyright file covers what the link took" >&2; exit 1; }
  lua_heading=$(heading "1. Lua $lua_version")
  cat <<EOF
Notices of the software built into sumhost.exe and meanhost.exe
===============================================================

The programs are lua-hosts $version, under the licence in LICENSE.txt.
Their link took code from the following, whose notices follow:

  1. Lua $lua_version: $lua
  2. the MinGW-w64 runtime: $mingw
  3. GCC's runtime libraries: $gcc


$lua_heading

The COPYRIGHT file of its source, as Debian ships it:

$lua_copyright


2. The MinGW-w64 runtime
------------------------

The paragraphs of Debian's copyright file of mingw-w64 ($mingw_version) that
cover the runtime's code that the link took:

$paragraphs


3. GCC's runtime libraries
--------------------------

The startup objects crtbegin.o and crtend.o and the support library libgcc
are part of GCC. They are under the GNU General Public License, version 3,
with the GCC Runtime Library Exception, version 3.1, which lets programs
compiled by GCC combine them with code under any licence and convey the
result under terms of their own choice. It asks for no notice of them.
EOF
  rm -rf "$work"
}

# release_zip TARGET: lua-hosts-VERSION-ZIP.zip into dist/, ZIP being the
# target's column of cmake/platforms.txt (win64, win32): one folder
# holding the two programs, the scripts they look for beside them, a README
# for the Windows user, the LICENSE, and the NOTICES of what was linked
# into the programs.
release_zip() {
  windows_target "$1"
  install_packages "${packages[@]}" "${release_packages[@]}"
  windows_lua
  local name version dir stage
  version=$(project_version) || exit 1
  name=lua-hosts-$version-$w_zip
  configure release-windows --fresh
  dir=$build_dir stage=$build_dir/zip
  # configure --fresh keeps bin/: a link map of an earlier build must not
  # stand in for one this build did not write, so the maps go, and the
  # programs with them, whose links then run again.
  rm -f "$dir"/bin/*.map "$dir"/bin/*.exe
  local jobs
  jobs=$(nproc) || exit 1
  cmake --build "$build_dir" -j "$jobs" >/dev/null
  rm -rf "$stage"
  mkdir -p "$stage/$name"
  for program in sumhost meanhost; do
    "$w_triplet-strip" -o "$stage/$name/$program.exe" "$dir/bin/$program.exe"
  done
  cp examples/add.lua examples/avg.lua "$stage/$name/"
  sed "s/@PROJECT_VERSION@/$version/" packaging/README-windows.txt >"$stage/README.txt"
  windows_text "$stage/README.txt" >"$stage/$name/README.txt"
  windows_text LICENSE >"$stage/$name/LICENSE.txt"
  notices "$dir"/bin/{sumhost,meanhost}.map >"$stage/NOTICES.txt"
  windows_text "$stage/NOTICES.txt" >"$stage/$name/NOTICES.txt"
  chmod 755 "$stage/$name" "$stage/$name"/*.exe
  chmod 644 "$stage/$name"/*.lua "$stage/$name"/*.txt
  touch -d "@$SOURCE_DATE_EPOCH" "$stage/$name" "$stage/$name"/*
  mkdir -p dist
  rm -f "dist/$name.zip"
  # -X: no owner and no extra time fields; the times are local, hence UTC.
  local files
  files=$(cd "$stage" && find "$name") || exit 1
  files=$(sort <<<"$files") || exit 1
  (cd "$stage" && zip -X -q -@ "$OLDPWD/dist/$name.zip" <<<"$files")
  echo "dist/$name.zip"
}

# suite_in_changelog FILE: the newest entry of FILE, a copy of
# debian/changelog, made for the build machine's suite where it names
# another: the roots the release is built and tested in are of that suite,
# as is release-test's rebuild, and sbuild writes it into each .changes.
# The file keeps its mode and time.
suite_in_changelog() {
  local codename got time
  codename=$(machine_codename) || exit 1
  got=$(dpkg-parsechangelog -l "$1" -S Distribution) || exit 1
  [ "$got" = "$codename" ] && return 0
  time=$(stat -c %Y "$1") || exit 1
  sed -i "1s/^\([^ ]* ([^)]*)\) [^;]*;/\1 $codename;/" "$1"
  touch -d "@$time" "$1"
  got=$(dpkg-parsechangelog -l "$1" -S Distribution) || exit 1
  [ "$got" = "$codename" ] ||
    { echo "dev.sh: the source package's changelog names the suite '$got', not $codename" >&2; exit 1; }
}

# source_package: Debian's source package in dist/: the orig tarball
# lua-hosts_VERSION.orig.tar.gz, the last commit's files but debian/ under
# one folder as git archive gives them (each entry the commit's time, a mode
# of 644 or 755 under the fixed tar.umask), and the .debian.tar.xz and .dsc
# that dpkg-source makes from it and debian/; lintian must find no error
# and no warning in them. In a plain export of the tree,
# with no history, its files are committed first to a repository of the
# archive's own, at SOURCE_DATE_EPOCH.
source_package() {
  local version package stage=$PWD/build-release-source git=(git) orig file
  version=$(project_version) || exit 1
  package=$(package_version) || exit 1
  orig=lua-hosts_$version.orig.tar.gz
  install_packages "${packages[@]}" "${release_packages[@]}"
  rm -rf "$stage"
  mkdir -p "$stage" dist
  if ! in_git_clone; then
    git=(git --git-dir="$stage/git" --work-tree="$PWD")
    "${git[@]}" init -q
    "${git[@]}" add -A
    GIT_AUTHOR_DATE=@$SOURCE_DATE_EPOCH GIT_COMMITTER_DATE=@$SOURCE_DATE_EPOCH \
      "${git[@]}" -c user.name=lua-hosts -c user.email=lua-hosts@invalid commit -q -m "lua-hosts $version"
  fi
  "${git[@]}" -c tar.umask=0022 archive --format=tar --prefix="lua-hosts-$version/" \
    --output="$stage/orig.tar" HEAD -- . ':(exclude)debian'
  gzip -9n <"$stage/orig.tar" >"dist/$orig"
  tar -C "$stage" -xf "$stage/orig.tar"
  rm "$stage/orig.tar"
  "${git[@]}" -c tar.umask=0022 archive --format=tar --prefix="lua-hosts-$version/" \
    --output="$stage/debian.tar" HEAD debian
  tar -C "$stage" -xf "$stage/debian.tar"
  rm "$stage/debian.tar"
  suite_in_changelog "$stage/lua-hosts-$version/debian/changelog"
  ln "dist/$orig" "$stage/$orig"
  (cd "$stage" && dpkg-source -b "lua-hosts-$version" >/dev/null)
  for file in "lua-hosts_$package.debian.tar.xz" "lua-hosts_$package.dsc"; do
    mv "$stage/$file" dist/
  done
  rm -rf "$stage"
  printf 'dist/%s\n' "$orig" "lua-hosts_$package.debian.tar.xz" "lua-hosts_$package.dsc"
  lint_package "dist/lua-hosts_$package.dsc"
}

release() {
  local changes=
  if in_git_clone; then changes=$(git status --porcelain) || exit 1; fi
  if [ -n "$changes" ]; then
    echo "dev.sh: uncommitted changes go into the zips, but not into the source package or the .debs built from it" >&2
  fi
  release_environment
  zips_distinct
  rm -rf dist
  mkdir -p dist
  local arch target
  source_package
  for arch in "${release_archs[@]}"; do release_deb "$arch"; done
  for target in "${release_windows[@]}"; do release_zip "$target"; done
  # What users install and rebuild from; the .buildinfo and .changes files
  # are records of the builds, and carry their date.
  (cd dist && sha256sum -- *.orig.tar.gz *.debian.tar.xz *.dsc *.deb *.zip >SHA256SUMS)
  echo dist/SHA256SUMS
  sign_release
}

# zips_distinct: each Windows target names a zip of its own: two of one
# name would make one zip, the last, and the release would lack the other.
zips_distinct() {
  local target
  local -A zips=()
  for target in "${release_windows[@]}"; do
    platform windows "$target" z || exit 1
    [ -z "${zips[$z_zip]:-}" ] ||
      { echo "dev.sh: the Windows targets ${zips[$z_zip]} and $target both name the zip $z_zip" >&2; exit 1; }
    zips[$z_zip]=$target
  done
}

# With RELEASE_SIGNING_KEY naming a key of gpg's (in GNUPGHOME, or the
# user's own keyring), dist/SHA256SUMS.asc: a detached, ASCII-armoured
# signature of SHA256SUMS. The key stays where gpg keeps it.
sign_release() {
  if [ -z "${RELEASE_SIGNING_KEY:-}" ]; then
    echo "dev.sh: no RELEASE_SIGNING_KEY, so the release is not signed" >&2
    return 0
  fi
  install_packages "${packages[@]}" "${release_packages[@]}"
  gpg --batch --yes --quiet --local-user "$RELEASE_SIGNING_KEY" --armor --detach-sign \
    --output dist/SHA256SUMS.asc dist/SHA256SUMS
  echo dist/SHA256SUMS.asc
}

# Where the release is signed: the signature verifies against the keyring,
# and no longer does once one byte of SHA256SUMS has changed.
test_signature() {
  if [ ! -e dist/SHA256SUMS.asc ]; then
    echo "release-test: the release is not signed"
    return 0
  fi
  local changed status
  # gpg's status lines tell a good signature from a bad one, and either from
  # a gpg that could not check.
  status=$(gpg --batch --quiet --status-fd 1 --verify dist/SHA256SUMS.asc dist/SHA256SUMS 2>/dev/null) || status=
  grep -q '^\[GNUPG:\] GOODSIG ' <<<"$status" ||
    { echo "release-test: dist/SHA256SUMS.asc does not verify" >&2; exit 1; }
  changed=$(mktemp)
  at_exit+=("rm -f $(printf %q "$changed")")
  local first
  first=$(head -c 1 dist/SHA256SUMS) || exit 1
  first=$(tr '0-9a-f' '1-9a-f0' <<<"$first") || exit 1
  { printf %s "$first"; tail -c +2 dist/SHA256SUMS; } >"$changed"
  cmp -s "$changed" dist/SHA256SUMS && { echo "release-test: the byte did not change" >&2; exit 1; }
  if status=$(gpg --batch --quiet --status-fd 1 --verify dist/SHA256SUMS.asc "$changed" 2>/dev/null); then
    echo "release-test: the signature verifies a SHA256SUMS with one byte changed" >&2
    exit 1
  fi
  grep -q '^\[GNUPG:\] BADSIG ' <<<"$status" ||
    { echo "release-test: gpg could not check the signature against a SHA256SUMS with one byte changed" >&2; exit 1; }
  rm -f "$changed"
  echo "release-test: SHA256SUMS.asc verifies SHA256SUMS, and not one byte changed"
}

# expect WHAT PROGRAM COMMAND...: COMMAND, given Enter on standard input,
# prints exactly what PROGRAM prints for the shipped examples
# (examples/PROGRAM.out, with CR LF line ends when w_crlf is set) and the
# prompt, nothing on standard error, and ends with status 0.
expect() {
  local what=$1 program=$2 got status=0
  shift 2
  temp_dir got
  if [ -n "${w_crlf:-}" ]; then sed 's/$/\r/' "$examples/$program.out"; else cat "$examples/$program.out"; fi >"$got/want"
  printf 'Press enter to exit\xa1\x4b' >>"$got/want"
  printf '\n' | "$@" >"$got/out" 2>"$got/err" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$got/err" ] || ! cmp -s "$got/want" "$got/out"; then
    echo "release-test: $what: status $status, standard error:" >&2
    cat "$got/err" >&2
    diff <(od -c "$got/want") <(od -c "$got/out") >&2 || true
    rm -rf "$got"
    exit 1
  fi
  rm -rf "$got"
  echo "release-test: $what: as expected"
}

# producers DEBUG ROOT: the DW_AT_producer, the compiler and its options, of
# every unit in the debugging information file DEBUG, one a line; where
# dwz moved the strings into a file of their own, it is read from ROOT, the
# folder the -dbgsym package was unpacked into. Fails, naming the file,
# where readelf cannot read it or it has no unit.
producers() {
  local debug=$1 root=$2 info alt strings=/dev/null list
  # A debugging information file's program headers make readelf complain
  # on standard error, whatever it then reads.
  info=$(readelf --debug-dump=info "$debug" 2>/dev/null) ||
    { echo "release-test: readelf cannot read the debugging information of $debug" >&2; return 1; }
  alt=$(readelf -z --string-dump=.gnu_debugaltlink "$debug" 2>/dev/null) ||
    { echo "release-test: readelf cannot read $debug" >&2; return 1; }
  alt=$(sed -n 's/^ *\[ *0\]  //p' <<<"$alt")
  if [ -n "$alt" ]; then
    strings=$(mktemp)
    readelf -z --string-dump=.debug_str "$root$alt" >"$strings" ||
      { echo "release-test: readelf cannot read the strings of $root$alt" >&2; rm -f "$strings"; return 1; }
  fi
  list=$(awk -v strings="$strings" '
    BEGIN { while ((getline line < strings) > 0) if (match(line, /^ *\[ *[0-9a-f]+\]  /)) {
      offset = line; sub(/^ *\[ */, "", offset); sub(/\].*/, "", offset)
      text[offset] = substr(line, RLENGTH + 1) } }
    /DW_AT_producer/ {
      if (match($0, /\(alt indirect string, offset: 0x[0-9a-f]+\)/)) {
        offset = substr($0, RSTART, RLENGTH); sub(/.*0x/, "", offset); sub(/\)/, "", offset)
        if (!(offset in text)) { print "release-test: no string at " offset > "/dev/stderr"; exit 1 }
        print text[offset]
      } else { sub(/.*\): /, ""); print }
    }' <<<"$info") || { [ "$strings" = /dev/null ] || rm -f "$strings"; return 1; }
  [ "$strings" = /dev/null ] || rm -f "$strings"
  [ -n "$list" ] || { echo "release-test: $debug has no compile unit" >&2; return 1; }
  echo "$list"
}

# hardened DEB PROGRAM DEBUG: hardening-check's full report on PROGRAM, in
# which the five protections that Debian's hardening=+all gives every
# architecture all read yes (stack clash and control-flow protection are
# Debian 13's, and only where the architecture has them). The stack
# protector is decided from what took effect: in the program's debugging
# information from the -dbgsym package (DEBUG, a file, its name read from
# the program's build ID), the last -f[no-]stack-protector* option of every
# unit compiled into it, since GCC takes the last, must be
# -fstack-protector-strong (or -all). hardening-check sees the stack
# protector only in a function it guards: where -fstack-protector-strong
# found no function to guard (no local array, no local whose address is
# taken), the program must reference no guard at all.
hardened() {
  local deb=$1 program=$2 debug=$3 report feature producers unprotected symbols name=${2##*/}
  # Its status counts what Debian 12 does not give; its objdump cannot read
  # every architecture. Its report must hold every line, yes or no.
  report=$(hardening-check "$program" 2>/dev/null || true)
  for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: \(yes\|no\)" <<<"$report" ||
      { echo "$report" >&2; echo "release-test: $deb: $name: hardening-check gives no full report" >&2; exit 1; }
  done
  producers=$(producers "$debug" "${debug%%/usr/lib/debug/*}") ||
    { echo "release-test: $deb: $debug names no compiler" >&2; exit 1; }
  unprotected=$(awk '{
      last = "no option"
      for (i = 1; i <= NF; i++) if ($i ~ /^-f(no-)?stack-protector/) last = $i
      if (last != "-fstack-protector-strong" && last != "-fstack-protector-all") print last ": " $0
    }' <<<"$producers") || exit 1
  [ -z "$unprotected" ] || {
    echo "$unprotected" >&2
    echo "release-test: $deb: $name: a unit's last stack protector option is ${unprotected%%:*}" >&2
    exit 1
  }
  if grep -q "^ Stack protected: no, not found!" <<<"$report"; then
    symbols=$(nm -D "$program") || symbols=
    [ -n "$symbols" ] ||
      { echo "release-test: $deb: nm cannot read the symbols of $name" >&2; exit 1; }
    if ! grep -q __stack_chk_fail <<<"$symbols"; then
      report=${report/Stack protected: no, not found!/Stack protected: yes}
      echo "release-test: $deb: $name: no function needs the stack protector;" \
        "every unit was compiled with -fstack-protector-strong last"
    fi
  fi
  for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" <<<"$report" ||
      { echo "$report" >&2; echo "release-test: $deb: $name: $feature is not on" >&2; exit 1; }
  done
  echo "release-test: $deb: $name hardened"
}

# test_hardening ARCH: the .deb of ARCH unpacked, with its -dbgsym beside
# it: each program hardened, its debugging information found by its build
# ID.
test_hardening() {
  local arch=$1 deb unpacked program id version notes
  version=$(package_version) || exit 1
  deb=dist/lua-hosts_${version}_$arch.deb
  temp_dir unpacked
  dpkg-deb -x "$deb" "$unpacked"
  dpkg-deb -x "dist/lua-hosts-dbgsym_${version}_$arch.deb" "$unpacked"
  for program in sumhost meanhost; do
    notes=$(readelf -n "$unpacked/usr/bin/$program") ||
      { echo "release-test: $deb: readelf cannot read the notes of $program" >&2; exit 1; }
    id=$(sed -n 's/^ *Build ID: //p' <<<"$notes")
    [ -s "$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
      { echo "release-test: $deb: $program: no debugging information for build ID '$id'" >&2; exit 1; }
    hardened "$deb" "$unpacked/usr/bin/$program" "$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  done
  rm -rf "$unpacked"
}

# test_autopkgtest ARCH: autopkgtest runs the tests of the release's source
# package (debian/tests) on the .deb of ARCH, in a fresh copy of a testbed
# of setup/roots, offline. An architecture this machine runs is tested in
# its own testbed, by all the tests; another, by the examples test, in the
# build machine's testbed, where qemu-user runs its programs through a
# binfmt_misc handler registered in a namespace of its own (dev/release/
# binfmt.sh). Every status but 0 fails: 2 is a test skipped, 8 no test
# run. autopkgtest's output is kept in build-release-test/ARCH/.
test_autopkgtest() {
  local arch=$1 out testbed run=() tests=() status=0 conf want got link own version uid gid
  version=$(package_version) || exit 1
  own=$build_arch
  out=$PWD/build-release-test/$arch
  rm -rf "$out"
  mkdir -p "${out%/*}"
  if runs_here "$arch"; then
    testbed=$(testbed "$arch")
  else
    testbed=$(testbed "$own")
    platform linux "$arch" p || exit 1
    conf=/usr/lib/binfmt.d/$p_qemu.conf
    uid=$(id -u) || exit 1
    gid=$(id -g) || exit 1
    run=(as_root "$PWD/dev/release/binfmt.sh" "$uid:$gid" "$conf" --)
    tests=(--test-name=examples)
  fi
  [ -e "$testbed" ] || { echo "release-test: no testbed $testbed: run ./dev.sh setup" >&2; exit 1; }
  # autopkgtest-virt-unshare splits the tarball's path at spaces.
  temp_dir link /var/tmp/lua-hosts-testbed
  ln -s "$testbed" "$link/testbed.tar.gz"
  "${run[@]}" autopkgtest --output-dir="$out" "${tests[@]}" "dist/lua-hosts_${version}_$arch.deb" \
    "dist/lua-hosts_$version.dsc" -- unshare --tarball "$link/testbed.tar.gz" >"$out.log" 2>&1 ||
    status=$?
  rm -rf "$link"
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$out.log" >&2
    echo "release-test: autopkgtest of the $arch package: status $status; its output is in $out" >&2
    exit 1
  fi
  # Every test meant to run has its line of PASS in the summary.
  want=examples
  if [ ${#tests[@]} -eq 0 ]; then
    want=$(tests_field Tests) || exit 1
    want=$(tr -s ', ' '\n' <<<"$want") || exit 1
  fi
  got=$(awk '$2 == "PASS" { print $1 }' "$out/summary")
  if [ -z "$want" ] || [ "$got" != "$want" ]; then
    echo "release-test: autopkgtest of the $arch package passed '${got//$'\n'/ }', not '${want//$'\n'/ }'" >&2
    exit 1
  fi
  echo "release-test: autopkgtest of the $arch package: ${got//$'\n'/ } passed in ${testbed##*/}"
}

# test_piuparts ARCH: piuparts installs the .deb of ARCH, an architecture
# this machine runs, into a fresh copy of its testbed, removes and purges
# it, and fails on anything left behind, offline.
test_piuparts() {
  local arch=$1 log status=0 version codename passed testbed
  version=$(package_version) || exit 1
  testbed=$(testbed "$arch") || exit 1
  codename=$(machine_codename) || exit 1
  log=$PWD/build-release-test/piuparts-$arch.log
  mkdir -p "${log%/*}"
  as_root piuparts --basetgz="$testbed" --keep-sources-list --no-eatmydata \
    --no-upgrade-test -d "$codename" "dist/lua-hosts_${version}_$arch.deb" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$log" >&2
    echo "release-test: piuparts on the $arch package: status $status; its log is $log" >&2
    exit 1
  fi
  grep 'INFO: PASS: All tests\.$' "$log" >/dev/null ||
    { echo "release-test: piuparts on the $arch package did not pass all its tests; its log is $log" >&2; exit 1; }
  passed=$(sed -n 's/.*INFO: PASS: //p' "$log") || exit 1
  echo "release-test: piuparts on the $arch package: ${passed//$'\n'/ }"
}

# pe_machine FILE: the machine of a PE file's header, as 0x and four hex
# digits: at the offset that 0x3c holds, "PE\0\0" and then the machine.
# Fails, naming the file, where it holds no such header.
pe_machine() {
  local pe signature machine
  pe=$(od --endian=little -An -t u4 -j 60 -N 4 "$1" 2>/dev/null) || pe=
  pe=${pe// /}
  case $pe in
    '' | *[!0-9]*) echo "release-test: $1 has no PE header's offset" >&2; return 1 ;;
  esac
  signature=$(od -An -t x1 -j "$pe" -N 4 "$1" 2>/dev/null) || signature=
  machine=$(od --endian=little -An -t x2 -j $((pe + 4)) -N 2 "$1" 2>/dev/null) || machine=
  signature=${signature// /} machine=${machine// /}
  if [ "$signature" != 50450000 ] || [ ${#machine} -ne 4 ]; then
    echo "release-test: $1 has no PE header at offset $pe" >&2
    return 1
  fi
  printf '0x%s\n' "$machine"
}

# Each zip unpacked into an empty folder, its programs run from there under
# a fresh Wine prefix of the target's architecture; their PE machine,
# imports and version resource read back, each from the whole report of
# its tool.
test_zips() {
  local target name unpacked prefix exe want version copyright files dump imports flags resource wine_env
  install_packages "${packages[@]}" "${release_packages[@]}"
  version=$(project_version) || exit 1
  copyright=$(grep -m1 '^Copyright (c) ' LICENSE) ||
    { echo "release-test: LICENSE has no copyright line" >&2; exit 1; }
  for target in "${release_windows[@]}"; do
    windows_target "$target"
    install_packages "${w_packages[@]}"
    name=lua-hosts-$version-$w_zip
    temp_dir unpacked
    unzip -q "dist/$name.zip" -d "$unpacked" || { echo "release-test: unzip cannot unpack $name.zip" >&2; exit 1; }
    files=$(cd "$unpacked" && find .) || exit 1
    files=$(sort <<<"$files") || exit 1
    [ "$files" = ".
./$name
./$name/LICENSE.txt
./$name/NOTICES.txt
./$name/README.txt
./$name/add.lua
./$name/avg.lua
./$name/meanhost.exe
./$name/sumhost.exe" ] ||
      { echo "release-test: $name.zip holds ${files//$'\n'/ }" >&2; exit 1; }
    temp_dir prefix
    for exe in sumhost meanhost; do
      want=$(pe_machine "$unpacked/$name/$exe.exe") || exit 1
      [ "$want" = "$w_machine" ] ||
        { echo "release-test: $name/$exe.exe is not for $target" >&2; exit 1; }
      dump=$("$w_triplet-objdump" -p "$unpacked/$name/$exe.exe") || dump=
      [ -n "$dump" ] ||
        { echo "release-test: $w_triplet-objdump cannot read $name/$exe.exe" >&2; exit 1; }
      imports=$(sed -n 's/^\tDLL Name: //p' <<<"$dump") || exit 1
      imports=$(sort <<<"$imports") || exit 1
      imports=${imports//$'\n'/ }
      [ "$imports" = "KERNEL32.dll msvcrt.dll" ] ||
        { echo "release-test: $name/$exe.exe imports $imports, not KERNEL32.dll and msvcrt.dll alone" >&2; exit 1; }
      flags=$(awk '/^DllCharacteristics/ { on = 1; next } on && /^[ \t]/ { print $1; next } { on = 0 }' \
        <<<"$dump") || exit 1
      for want in ${w_flags//,/ }; do
        grep -qx "$want" <<<"$flags" || { echo "release-test: $name/$exe.exe: no $want" >&2; exit 1; }
      done
      resource=$(strings -e l "$unpacked/$name/$exe.exe") ||
        { echo "release-test: strings cannot read $name/$exe.exe" >&2; exit 1; }
      for want in ProductName lua-hosts FileDescription FileVersion ProductVersion \
        "$version" LegalCopyright "$copyright"; do
        grep -qF "$want" <<<"$resource" ||
          { echo "release-test: $name/$exe.exe: no \"$want\" in its version resource" >&2; exit 1; }
      done
    done
    notices_listed "$name/NOTICES.txt" "$unpacked/$name/NOTICES.txt"
    # The first start makes the prefix: Wine's own messages go to a log.
    wine_env "$prefix"
    "${wine_env[@]}" "$w_loader" wineboot -i >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
    rm -f "$prefix.log"
    (cd "$unpacked/$name" && export w_crlf=1 &&
      expect "$name sumhost.exe" sumhost "${wine_env[@]}" "$w_loader" sumhost.exe &&
      expect "$name meanhost.exe" meanhost "${wine_env[@]}" "$w_loader" meanhost.exe) ||
      { "${wine_env[@]}" wineserver -k || true; exit 1; }
    "${wine_env[@]}" wineserver -k || true
    rm -rf "$unpacked" "$prefix"
  done
}

# notices_listed NAME FILE: each of the three entries at the top of a zip's
# NOTICES.txt, FILE, lists what the link took from it.
notices_listed() {
  local n
  for n in 1 2 3; do
    grep -q "^  $n\. [^:]*: [^ ].*"$'\r'"\$" "$2" ||
      { echo "release-test: $1: its entry $n lists nothing that the link took" >&2; exit 1; }
  done
}

# The source package unpacked by dpkg-source outside any git work tree:
# the suite passes there, and dpkg-buildpackage there, on this machine
# rather than in a clean root, gives the release's packages of this
# machine, byte for byte.
test_source_package() {
  local dir file arch version
  arch=$build_arch
  version=$(package_version) || exit 1
  build_deps
  temp_dir dir /var/tmp/lua-hosts-source
  dpkg-source -x "dist/lua-hosts_$version.dsc" "$dir/source" >/dev/null
  dpkg-source -x "dist/lua-hosts_$version.dsc" "$dir/rebuild" >/dev/null
  if (cd "$dir/source" && git rev-parse --git-dir >/dev/null 2>&1); then
    echo "release-test: $dir is inside a git work tree" >&2
    exit 1
  fi
  (cd "$dir/rebuild" && dpkg-buildpackage -b -us -uc >"$dir/build.log" 2>&1) ||
    { tail -n 30 "$dir/build.log" >&2; exit 1; }
  (cd "$dir/source" && ./dev.sh test && printf '\n\n' | ./dev.sh demo >/dev/null)
  for file in "lua-hosts_${version}_$arch.deb" "lua-hosts-dbgsym_${version}_$arch.deb"; do
    cmp "dist/$file" "$dir/$file" ||
      { echo "release-test: dpkg-buildpackage's rebuild differs from dist/$file" >&2; exit 1; }
  done
  echo "release-test: lua-hosts_$version.dsc: tested, and rebuilt to dist's $arch packages"
  rm -rf "$dir"
}

# release_test [PART...]: all the checks, or those named: hardening,
# autopkgtest and piuparts (of each architecture's package, piuparts of
# those this machine runs), zips, source (the source package).
release_test() {
  export LC_ALL=C
  examples=$PWD/examples
  local part parts=("$@") arch list native
  [ $# -gt 0 ] || parts=(hardening autopkgtest piuparts zips source)
  (cd dist && sha256sum --check --quiet SHA256SUMS)
  test_signature
  list=$(archs_that_run native)
  mapfile -t native <<<"$list"
  [ -n "${native[0]}" ] || { echo "release-test: this machine runs none of the release's architectures" >&2; exit 1; }
  for part in "${parts[@]}"; do
    case $part in
      hardening) for arch in "${release_archs[@]}"; do test_hardening "$arch"; done ;;
      autopkgtest) for arch in "${release_archs[@]}"; do test_autopkgtest "$arch"; done ;;
      piuparts) for arch in "${native[@]}"; do test_piuparts "$arch"; done ;;
      zips) test_zips ;;
      source) test_source_package ;;
      *) echo "dev.sh: release-test checks hardening, autopkgtest, piuparts, zips or source" >&2; exit 2 ;;
    esac
  done
}

# Debian's reprotest makes the release again from a copy of the set-up
# tree (a clone, with setup/), under every variation it can apply here, and
# compares its dist/ with this one's (less the signature), which must be
# the release of the last commit. Left out, because
# reprotest itself cannot apply it here: user_group, whose own use of sudo
# to build as another user fails on this machine, whatever the build. The
# release is made unsigned: a signature carries the time it was made. Also
# left out: domain_host, which reprotest applies either through the same
# use of sudo, or through a user namespace of its own, in which sbuild's
# unshare mode has no subordinate IDs to map the root's users onto.
reproduce_variations=+all,-user_group,-domain_host

reproduce() {
  install_packages "${reproduce_packages[@]}"
  [ -e dist/SHA256SUMS ] || { echo "dev.sh: no dist/SHA256SUMS: make the release first" >&2; exit 1; }
  (cd dist && sha256sum --check --quiet SHA256SUMS) ||
    { echo "reproduce: dist/ is not the release that dist/SHA256SUMS lists" >&2; exit 1; }
  local work store log variations report
  work=$(mktemp -d /var/tmp/lua-hosts-reprotest.XXXXXX)
  store=$work/store
  # reprotest keeps each build's artefacts under source-root/.
  mkdir -p "$work/control/source-root/dist"
  cp dist/*.deb dist/*.zip dist/*.tar.* dist/*.dsc dist/SHA256SUMS "$work/control/source-root/dist/"
  git clone -q . "$work/tree"
  # The release needs all of set-up's work but the testbeds; the pattern
  # is anchored at the folder that holds setup/.
  local testbeds
  testbeds=$(testbed '*')
  testbeds=/$(basename "$setup")${testbeds#"$setup"}
  [ -d "$setup" ] && rsync -a --exclude="$testbeds" "$setup" "$work/tree/"
  if (cd "$work/tree" && reprotest --verbosity 1 --variations="$reproduce_variations" \
    --store-dir="$store" --control-build="$work/control" \
    'env -u RELEASE_SIGNING_KEY ./dev.sh release' \
    'dist/*.deb dist/*.zip dist/*.tar.* dist/*.dsc dist/SHA256SUMS' >"$work/reprotest.log" 2>&1); then
    # A pass counts only where the log shows the second build and the
    # variations it was made under.
    log=$(sed -n 's/^INFO:reprotest:build "experiment-1": /reproduce: reprotest built it again: /p' \
      "$work/reprotest.log") || exit 1
    variations=$(grep '^INFO:reprotest.build:[A-Z_]* variation: ' "$work/reprotest.log") || variations=
    if [ -z "$log" ] || [ -z "$variations" ]; then
      echo "reproduce: reprotest passed, but its log shows no varied build; it is $work/reprotest.log" >&2
      exit 1
    fi
    echo "$log"
    echo "${variations//INFO:reprotest.build:/  }"
    echo "reproduce: the release is the same under reprotest's variations ($reproduce_variations)"
    rm -rf "$work"
    return 0
  fi
  tail -n 20 "$work/reprotest.log" >&2
  report=$(find "$store" -name '*.diffoscope.out' 2>/dev/null) || report=
  report=$(sed -n 1p <<<"$report")
  if [ -n "$report" ]; then
    echo "reproduce: the release differs; diffoscope's report, $report, begins:" >&2
    head -n 40 "$report" >&2
  else
    echo "reproduce: reprotest failed; its log is $work/reprotest.log" >&2
  fi
  exit 1
}
