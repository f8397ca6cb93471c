# shellcheck shell=bash
# The release, sourced by dev.sh: into dist/, Debian's source package, the
# binary packages sbuild builds from it for each Linux architecture, a zip
# for each Windows target, SHA256SUMS and its signature; the same bytes
# whoever makes them, wherever and whenever. It uses dev.sh's helpers and
# lists, dev/cross.sh, dev/windows.sh, dev/changelog.sh and dev/roots.sh.
# The globals it reads, which those files set, are declared for shellcheck,
# which reads one file at a time: a name read here but not declared, or
# declared but not read, is a fault it finds.
declare -g packages release_packages build_arch jobs build_dir lua_source_dir roots root release_archs \
  release_windows p_qemu w_zip w_triplet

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
  local from="the environment"
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    from="the newest entry of debian/changelog"
    SOURCE_DATE_EPOCH=$(changelog_time) || exit 1
  fi
  case $SOURCE_DATE_EPOCH in
    *[!0-9]*) echo "dev.sh: SOURCE_DATE_EPOCH from $from is not a time: $SOURCE_DATE_EPOCH" >&2; exit 1 ;;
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

# lint_package FILE: lintian finds no error and no warning in FILE, a .dsc
# or a .changes.
lint_package() {
  lintian --pedantic --display-info --fail-on error,warning "$1" ||
    { echo "dev.sh: lintian finds an error or a warning in $1, or cannot check it" >&2; exit 1; }
}

# release_deb ARCH: the packages of ARCH, built by sbuild under dev/sbuildrc
# from the source package in dist/, in a fresh copy of a clean root, and
# moved into dist/; its log is build-release-ARCH/build.log, autopkgtest's
# output build-release-ARCH/autopkgtest/. Where this machine runs ARCH, the
# build is native, in the root that builds it natively, with the suite;
# autopkgtest runs every test of debian/tests, and piuparts runs too.
# Elsewhere it crosses with nocheck, and autopkgtest runs the examples test
# alone, under qemu-user, through a handler registered in a namespace of
# its own (dev/binfmt.sh). Then each test meant to run passed, blhc finds
# every compile and link line hardened, and lintian no error and no
# warning in the .changes.
release_deb() {
  local arch=$1 dir=$PWD/build-release-$1 config=$PWD/dev/sbuildrc version codename testbed work file
  local binfmt='' piuparts='' options=nocheck host=() tests=examples only=examples
  version=$(package_version) || exit 1
  codename=$(machine_codename) || exit 1
  root_of "$arch"
  if runs_here "$arch"; then
    testbed=$(testbed "$arch")
    piuparts=$testbed
    options='' only=''
    tests=$(tests_field Tests) || exit 1
    tests=$(tr -s ', ' '\n' <<<"$tests") || exit 1
  else
    testbed=$(testbed "$build_arch")
    platform linux "$arch" p || exit 1
    binfmt=/usr/lib/binfmt.d/$p_qemu.conf
  fi
  [ -z "${LUA_HOSTS_NOCHECK:-}" ] || options=nocheck
  [ -e "$testbed" ] || { echo "dev.sh: no testbed $testbed: run ./dev.sh setup" >&2; exit 1; }
  if [ "$root" = "$arch" ]; then host=(--arch="$arch"); elif [ "$arch" != "$build_arch" ]; then host=(--host="$arch"); fi
  rm -rf "$dir"
  mkdir -p "$dir"
  # A folder of /var/tmp, which sbuild's unshared root may enter, whatever
  # folder the tree is in.
  temp_dir work /var/tmp/lua-hosts-sbuild
  chmod 755 "$work"
  cp "dist/lua-hosts_${version%-*}.orig.tar.gz" "dist/lua-hosts_$version".{debian.tar.xz,dsc} "$work/"
  # autopkgtest-virt-unshare splits the tarball's path at spaces.
  ln -s "$testbed" "$work/testbed.tar.gz"
  # Without libfaketime, which reprotest preloads: a process of sbuild's
  # user namespace cannot open the clock it shares through /dev/shm.
  if ! (cd "$work" && env -u LD_PRELOAD -u FAKETIME -u FAKETIME_SHARED SBUILD_CONFIG="$config" \
    DEB_BUILD_OPTIONS="$options parallel=$jobs" LUA_HOSTS_TESTBED="$work/testbed.tar.gz" \
    LUA_HOSTS_TESTS="$dir/autopkgtest" LUA_HOSTS_ONLY_TEST="$only" LUA_HOSTS_BINFMT="$binfmt" \
    LUA_HOSTS_PIUPARTS="$piuparts" \
    sbuild --chroot="$roots/$root.tar" --dist="$codename" "${host[@]}" --build-dir="$work" \
    "lua-hosts_$version.dsc" >"$dir/build.log" 2>&1); then
    # The tools' own lines of failure: the compiler's, ctest's, autopkgtest's, piuparts', sbuild's.
    grep -E '^E: |error: |tests failed out of| FAIL' "$dir/build.log" | tail -n 20 >&2 || true
    echo "dev.sh: the $arch build failed; its log is $dir/build.log" >&2
    exit 1
  fi
  [ -n "${LUA_HOSTS_NOCHECK:-}" ] || tests_passed "$arch" "$dir/autopkgtest/summary" "$tests"
  blhc --bindnow --arch="$arch" "$dir/build.log" 2>/dev/null ||
    { echo "dev.sh: blhc finds the $arch build short of Debian's hardening; its log is $dir/build.log" >&2; exit 1; }
  for file in "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes; do
    mv "$file" dist/
    echo "dist/${file##*/}"
  done
  rm -rf "$work"
  lint_package "dist/lua-hosts_${version}_$arch.changes"
}

# tests_passed ARCH SUMMARY TESTS: autopkgtest's SUMMARY gives PASS for
# each of the TESTS, one a line, and no other, as sbuild takes a test
# skipped (status 2) or no test (8) for a pass.
tests_passed() {
  local got
  got=$(awk '$2 == "PASS" { print $1 }' "$2" 2>/dev/null) || got=
  if [ "$got" != "$3" ]; then
    echo "dev.sh: autopkgtest of the $1 package passed '${got//$'\n'/ }', not '${3//$'\n'/ }'" >&2
    exit 1
  fi
  echo "dev.sh: autopkgtest of the $1 package: ${3//$'\n'/ } passed"
}

# As text that Notepad shows: CR LF line ends; a byte order mark where the
# text is UTF-8 but not ASCII.
windows_text() {
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$1"; then printf '\xef\xbb\xbf'; fi
  sed 's/$/\r/' "$1"
}

# linked MAP...: what the links of these maps took, from their lists of
# archive members included and of loaded objects: a file and a member a
# line, a tab between, since a path may hold spaces (member - for an object
# file linked whole). Fails, naming the map, where one is missing or lists
# nothing.
linked() {
  local map list all=
  [ $# -gt 0 ] || { echo "dev.sh: no link map to read" >&2; return 1; }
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
  sort -u <<<"${all%$'\n'}"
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

# notices MAP...: the notices of everything the links of these maps took,
# but the programs' own code, whose licence is LICENSE.txt; fails when the
# link took anything that no notice covers, and, naming it, when a map is
# missing or a notice would be empty.
notices() {
  local list version work file member component lua_version lua_copyright mingw_version paragraphs title
  local -A took=()
  list=$(linked "$@") || exit 1
  version=$(project_version) || exit 1
  temp_dir work
  while IFS=$'\t' read -r file member; do
    component=$(component_of "$file") ||
      { echo "dev.sh: the link took $member from $file, which no notice covers" >&2; exit 1; }
    echo "${file##*/}" >>"$work/$component"
    [ "$component" != mingw-w64 ] || [ "$member" = - ] || echo "$member" >>"$work/members"
  done <<<"$list"
  for component in lua mingw-w64 gcc; do
    [ -s "$work/$component" ] ||
      { echo "dev.sh: the maps $* show nothing taken from $component: its notice would be empty" >&2; exit 1; }
    took[$component]=$(sort -u "$work/$component") || exit 1
    took[$component]=${took[$component]//$'\n'/ }
  done
  [ -s "$work/members" ] ||
    { echo "dev.sh: the maps $* show no member of the MinGW-w64 runtime's libraries" >&2; exit 1; }
  sed -e 's/^lib[0-9]*_lib[a-z0-9]*_a-//' -e 's/\.o$//' "$work/members" >"$work/stems"
  lua_source
  lua_version=${lua_source_dir##*/lua5.1-}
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
  title="1. Lua $lua_version"
  cat <<EOT
Notices of the software built into sumhost.exe and meanhost.exe
===============================================================

The programs are lua-hosts $version, under the licence in LICENSE.txt.
Their link took code from the following, whose notices follow:

  1. Lua $lua_version: ${took[lua]}
  2. the MinGW-w64 runtime: ${took[mingw-w64]}
  3. GCC's runtime libraries: ${took[gcc]}


$title
${title//?/-}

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
EOT
  rm -rf "$work"
}

# release_zip TARGET: lua-hosts-VERSION-ZIP.zip into dist/, ZIP being the
# target's column of cmake/platforms.txt (win64, win32): one folder
# holding the two programs, the scripts they look for beside them, a README
# for the Windows user, the LICENSE, and the NOTICES of what was linked
# into the programs.
release_zip() {
  windows_target "$1"
  windows_deps
  local version name stage files
  version=$(project_version) || exit 1
  name=lua-hosts-$version-$w_zip
  configure release-windows --fresh
  stage=$build_dir/zip
  # configure --fresh keeps bin/: a link map of an earlier build must not
  # stand in for one this build did not write, so the maps go, and the
  # programs with them, whose links then run again.
  rm -f "$build_dir"/bin/*.map "$build_dir"/bin/*.exe
  cmake --build "$build_dir" -j "$jobs" >/dev/null
  rm -rf "$stage"
  mkdir -p "$stage/$name" dist
  for program in sumhost meanhost; do
    "$w_triplet-strip" -o "$stage/$name/$program.exe" "$build_dir/bin/$program.exe"
  done
  cp examples/add.lua examples/avg.lua "$stage/$name/"
  sed "s/@PROJECT_VERSION@/$version/" packaging/README-windows.txt >"$stage/README.txt"
  notices "$build_dir"/bin/{sumhost,meanhost}.map >"$stage/NOTICES.txt"
  windows_text "$stage/README.txt" >"$stage/$name/README.txt"
  windows_text LICENSE >"$stage/$name/LICENSE.txt"
  windows_text "$stage/NOTICES.txt" >"$stage/$name/NOTICES.txt"
  chmod 755 "$stage/$name" "$stage/$name"/*.exe
  chmod 644 "$stage/$name"/*.lua "$stage/$name"/*.txt
  touch -d "@$SOURCE_DATE_EPOCH" "$stage/$name" "$stage/$name"/*
  rm -f "dist/$name.zip"
  # -X: no owner and no extra time fields; the times are local, hence UTC.
  files=$(cd "$stage" && find "$name") || exit 1
  files=$(sort <<<"$files") || exit 1
  (cd "$stage" && zip -X -q -@ "$OLDPWD/dist/$name.zip" <<<"$files")
  echo "dist/$name.zip"
}

# suite_in_changelog FILE: the newest entry of FILE, a copy of
# debian/changelog, made for the build machine's suite, whose roots build
# and test the release and which sbuild writes into each .changes. The file
# keeps its time.
suite_in_changelog() {
  local codename time got
  codename=$(machine_codename) || exit 1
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
# and no warning in them. In a plain export of the tree, with no history,
# its files are committed first to a repository of the archive's own, at
# SOURCE_DATE_EPOCH.
source_package() {
  local version package stage=$PWD/build-release-source git=(git) orig
  version=$(project_version) || exit 1
  package=$(package_version) || exit 1
  orig=lua-hosts_$version.orig.tar.gz
  rm -rf "$stage"
  mkdir -p "$stage" dist
  if ! in_git_clone; then
    git=(git --git-dir="$stage/git" --work-tree="$PWD")
    "${git[@]}" init -q
    "${git[@]}" add -A
    GIT_AUTHOR_DATE=@$SOURCE_DATE_EPOCH GIT_COMMITTER_DATE=@$SOURCE_DATE_EPOCH \
      "${git[@]}" -c user.name=lua-hosts -c user.email=lua-hosts@invalid commit -q -m "lua-hosts $version"
  fi
  git+=(-c tar.umask=0022 archive --format=tar --prefix="lua-hosts-$version/")
  "${git[@]}" --output="$stage/orig.tar" HEAD -- . ':(exclude)debian'
  gzip -9n <"$stage/orig.tar" >"dist/$orig"
  "${git[@]}" --output="$stage/all.tar" HEAD
  tar -C "$stage" -xf "$stage/all.tar"
  suite_in_changelog "$stage/lua-hosts-$version/debian/changelog"
  ln "dist/$orig" "$stage/$orig"
  (cd "$stage" && dpkg-source -b "lua-hosts-$version" >/dev/null)
  mv "$stage/lua-hosts_$package".{debian.tar.xz,dsc} dist/
  rm -rf "$stage"
  printf 'dist/%s\n' "$orig" "lua-hosts_$package.debian.tar.xz" "lua-hosts_$package.dsc"
  lint_package "dist/lua-hosts_$package.dsc"
}

# release_debs: release_deb for each of release_archs, as many at once as
# there are cores, since much of a build waits on one (the root's unpacking,
# apt, dpkg, lintian); each one's output then shown in turn, whole, and the
# release failed where one build failed.
release_debs() {
  local arch out pids=() failed=() i=0 n=0
  temp_dir out
  for arch in "${release_archs[@]}"; do
    if [ "$n" -ge "$jobs" ]; then
      release_deb_done "${release_archs[i]}" "${pids[i]}" "$out" || failed+=("${release_archs[i]}")
      i=$((i + 1)) n=$((n - 1))
    fi
    # Its own list of what to remove at its end: the parent's is the parent's.
    # shellcheck disable=SC2034  # dev.sh's at_exit, which run_at_exit reads
    (at_exit=(); trap run_at_exit EXIT; release_deb "$arch") >"$out/$arch" 2>"$out/$arch.err" &
    pids+=($!)
    n=$((n + 1))
  done
  for ((; i < ${#release_archs[@]}; i++)); do
    release_deb_done "${release_archs[i]}" "${pids[i]}" "$out" || failed+=("${release_archs[i]}")
  done
  [ ${#failed[@]} -eq 0 ] || { echo "dev.sh: the builds of ${failed[*]} failed" >&2; exit 1; }
}

# release_deb_done ARCH PID OUT: the build of ARCH, PID, waited for, and its
# output, OUT/ARCH and OUT/ARCH.err, shown; fails where it failed.
release_deb_done() {
  local status=0
  wait "$2" || status=$?
  cat "$3/$1"
  cat "$3/$1.err" >&2
  return "$status"
}

release() {
  local changes='' target zips
  if in_git_clone; then changes=$(git status --porcelain) || exit 1; fi
  if [ -n "$changes" ]; then
    echo "dev.sh: the release is made of the last commit, and these files differ from it:" >&2
    echo "$changes" >&2
    exit 1
  fi
  release_environment
  setup_release
  rm -rf dist
  mkdir -p dist
  source_package
  release_debs
  for target in "${release_windows[@]}"; do release_zip "$target"; done
  # Two targets of one zip's name would leave one zip, the last.
  zips=(dist/*.zip)
  [ ${#zips[@]} -eq ${#release_windows[@]} ] ||
    { echo "dev.sh: the Windows targets ${release_windows[*]} make ${#zips[@]} zips, not one each" >&2; exit 1; }
  # What users install and rebuild from; the .buildinfo and .changes files
  # are records of the builds, and carry their date.
  (cd dist && sha256sum -- *.orig.tar.gz *.debian.tar.xz *.dsc *.deb *.zip >SHA256SUMS)
  echo dist/SHA256SUMS
  sign_release
}

# With RELEASE_SIGNING_KEY, the full fingerprint of a key of gpg's (in
# GNUPGHOME, or the user's own keyring), dist/SHA256SUMS.asc: a detached,
# ASCII-armoured signature of SHA256SUMS. The key stays where gpg keeps it.
sign_release() {
  if [ -z "${RELEASE_SIGNING_KEY:-}" ]; then
    echo "dev.sh: no RELEASE_SIGNING_KEY, so the release is not signed" >&2
    return 0
  fi
  gpg --batch --yes --quiet --local-user "$RELEASE_SIGNING_KEY" --armor --detach-sign \
    --output dist/SHA256SUMS.asc dist/SHA256SUMS
  echo dist/SHA256SUMS.asc
}
