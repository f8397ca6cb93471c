# shellcheck shell=bash disable=SC2154
# The release, sourced by dev.sh: into dist/, a Debian package for each
# Linux architecture, a zip for each Windows target and the source archive,
# with their SHA256SUMS; the same bytes whoever makes them, wherever and
# whenever. Then the checks that use each file the way its user gets it,
# and the check that a second release made elsewhere is the same.
# It uses packages, install_packages, private_apt, setup_arch, configure,
# hardening_flags, windows_target (and the w_ variables it sets) and
# windows_lua from dev.sh.

release_archs=(amd64 i386 arm64 armhf ppc64el s390x)
release_windows=(x64 i686)

# The version given in project(), the only place that names it.
project_version() {
  sed -n 's/^project(lua-hosts VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt
}

# Whether this is the top of a git clone, whose history a release reads.
in_git_clone() {
  [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]
}

# Every time stamp of a release: SOURCE_DATE_EPOCH from the environment
# when it is set, as a distribution's build hands it over; else the one a
# source archive carries in its file; else the last commit's time; else, in
# a plain export of the tree, the time of the changelog's newest entry.
set_source_date_epoch() {
  local from
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    from="the environment"
  elif [ -e SOURCE_DATE_EPOCH ]; then
    SOURCE_DATE_EPOCH=$(cat SOURCE_DATE_EPOCH) from="the file SOURCE_DATE_EPOCH"
  elif in_git_clone; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) from="the last commit"
  else
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog.in | sed -n 1p)" +%s)
    from="the newest entry of packaging/changelog.in"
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
  set_source_date_epoch
  export LC_ALL=C TZ=UTC
}

# release_deb ARCH: lua-hosts_VERSION_ARCH.deb into dist/, built in
# build-release-ARCH/ against the distribution's shared Lua library and
# checked by lintian, which must find no error and no warning.
release_deb() {
  local arch=$1 dir=build-release-$1 file
  install_packages "${packages[@]}" dpkg-dev file lintian
  [ "$arch" = amd64 ] || setup_arch "$arch"
  hardening_flags "$arch"
  configure "release-$arch" --fresh "${hardening[@]}"
  cmake --build "$build_dir" -j "$(nproc)" >/dev/null
  rm -rf "$dir/_CPack_Packages" "$dir"/*.deb
  local libraries=()
  if [ "$arch" = s390x ]; then
    s390x_libraries "$PWD/$dir/libraries"
    libraries=(-D "CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS=$(echo "$PWD/$dir"/libraries/*/{,usr/}lib/s390x-linux-gnu | tr ' ' ';')")
  fi
  # dpkg-shlibdeps reads the target's libraries through DEB_HOST_ARCH.
  # CPack gives the .deb's own members the modes of the files it writes for
  # them, which follow the umask: 0644 is set here.
  (cd "$dir" && umask 022 && DEB_HOST_ARCH=$arch cpack -G DEB "${libraries[@]}" >/dev/null)
  file=lua-hosts_$(project_version)_$arch.deb
  mkdir -p dist
  mv "$dir/$file" dist/
  lintian --fail-on error,warning --info "dist/$file"
  echo "dist/$file"
}

# s390x_libraries DIR: the C and Lua libraries of s390x, which cannot be
# installed beside the build machine's, each unpacked into DIR with its
# control files, from which dpkg-shlibdeps reads what depending on it means.
s390x_libraries() {
  local dir=$1 apt_dir=$PWD/build-s390x/apt deb
  rm -rf "$dir"
  mkdir -p "$dir/debs"
  private_apt "$apt_dir" deb -o APT::Architectures::=s390x -o APT::Architecture=s390x update >/dev/null
  (cd "$dir/debs" &&
    private_apt "$apt_dir" deb -o APT::Architecture=s390x download libc6:s390x liblua5.1-0:s390x >/dev/null)
  for deb in "$dir"/debs/*.deb; do dpkg-deb -R "$deb" "$dir/$(dpkg-deb -f "$deb" Package)"; done
  rm -rf "$dir/debs"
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
  configure "$preset" --fresh
  cmake --build "$build_dir" -j "$(nproc)" >/dev/null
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
# SOURCE_DATE_EPOCH, since the archive has no history to take it from. git
# gives every entry the commit's time and a mode of 644 or 755 under the
# fixed tar.umask.
source_archive() {
  local name stage=build-release-source
  name=lua-hosts-$(project_version)
  rm -rf "$stage"
  mkdir -p "$stage"
  echo "$SOURCE_DATE_EPOCH" >"$stage/SOURCE_DATE_EPOCH"
  git -c tar.umask=0022 archive --format=tar --prefix="$name/" --add-file="$stage/SOURCE_DATE_EPOCH" HEAD |
    gzip -9n >"dist/$name.tar.gz"
  echo "dist/$name.tar.gz"
}

release() {
  if ! in_git_clone; then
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

# expect WHAT PROGRAM COMMAND...: COMMAND, given Enter on standard input,
# prints exactly what PROGRAM prints for the shipped examples
# (examples/PROGRAM.out, with CR LF line ends when w_crlf is set) and the
# prompt, nothing on standard error, and ends with status 0.
expect() {
  local what=$1 program=$2 got status=0
  shift 2
  got=$(mktemp -d)
  if [ -n "${w_crlf:-}" ]; then sed 's/$/\r/' "$examples/$program.out"; else cat "$examples/$program.out"; fi >"$got/want"
  printf 'Press enter to exit\xa1\x4b' >>"$got/want"
  printf '\n' | "$@" >"$got/out" 2>"$got/err" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$got/err" ] || ! cmp -s "$got/want" "$got/out"; then
    echo "release-test: $what: status $status, standard error:" >&2
    cat "$got/err" >&2
    diff <(od -c "$got/want") <(od -c "$got/out") >&2 || true
    exit 1
  fi
  rm -rf "$got"
  echo "release-test: $what: as expected"
}

# The Debian mirror that this machine's apt uses, and its release's name.
debian_mirror() {
  local f lists=()
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
    [ -e "$f" ] && lists+=("$f")
  done
  sed -n -e 's/^URIs: *\([^ ]*\).*/\1/p' -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' \
    "${lists[@]}" | grep -v security | sed -n 1p
}

# ELF machine names, as readelf gives them, of each architecture.
elf_machine() {
  case $1 in
    amd64) echo 'Advanced Micro Devices X86-64' ;;
    i386) echo 'Intel 80386' ;;
    arm64) echo AArch64 ;;
    armhf) echo ARM ;;
    ppc64el) echo 'PowerPC64' ;;
    s390x) echo 'IBM S/390' ;;
  esac
}

# hardened DEB PROGRAM: the five protections that Debian's hardening=+all
# gives every architecture all read yes (stack clash and control-flow
# protection are Debian 13's, and only where the architecture has them).
hardened() {
  local report feature
  report=$(hardening-check "$2")
  for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" <<<"$report" ||
      { echo "$report" >&2; echo "release-test: $1: $(basename "$2"): $feature is not on" >&2; exit 1; }
  done
  echo "release-test: $1: $(basename "$2") hardened"
}

# Every .deb unpacked: its Architecture field, its programs of that machine,
# and, but for the two that are installed into a Debian root, its programs
# run on the shipped examples (under qemu-user where the machine differs).
test_debs_unpacked() {
  local arch deb dir program run
  install_packages devscripts lintian
  for arch in "${release_archs[@]}"; do
    deb=dist/lua-hosts_$(project_version)_$arch.deb
    dir=$(mktemp -d)
    dpkg-deb -x "$deb" "$dir"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
      { echo "release-test: $deb: Architecture $(dpkg-deb -f "$deb" Architecture)" >&2; exit 1; }
    for program in sumhost meanhost; do
      readelf -h "$dir/usr/bin/$program" | grep -q "Machine: *$(elf_machine "$arch")\$" ||
        { echo "release-test: $deb: $program is not for $arch" >&2; exit 1; }
      hardened "$deb" "$dir/usr/bin/$program"
    done
    if lintian --pedantic --fail-on none "$deb" | grep ': hardening-' >&2; then
      echo "release-test: $deb: lintian finds it short of Debian's hardening" >&2
      exit 1
    fi
    case $arch in
      amd64 | i386) rm -rf "$dir"; continue ;;
      s390x)
        # The Lua library from build-s390x/sysroot, the C library from the
        # cross compiler's.
        run=(env "LD_LIBRARY_PATH=$PWD/build-s390x/sysroot/usr/lib/s390x-linux-gnu"
          qemu-s390x -L /usr/s390x-linux-gnu)
        ;;
      arm64) run=(qemu-aarch64) ;;
      armhf) run=(qemu-arm) ;;
      ppc64el) run=(qemu-ppc64le) ;;
    esac
    cp examples/add.lua examples/avg.lua "$dir/"
    (cd "$dir" && expect "$arch sumhost" sumhost "${run[@]}" ./usr/bin/sumhost)
    (cd "$dir" && expect "$arch meanhost" meanhost "${run[@]}" ./usr/bin/meanhost)
    rm -rf "$dir"
  done
}

# in_root ROOT COMMAND...: COMMAND inside the Debian root, with a plain
# environment.
in_root() {
  local root=$1
  shift
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}

# Every file of the root but apt's and dpkg's own records and logs.
root_files() {
  (cd "$1" && find . -xdev \( -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache \
    -o -path ./var/log -o -path ./proc -o -path ./tmp \) -prune -o -print | sort)
}

# The amd64 and i386 packages installed with apt into a fresh Debian root,
# i386 through multiarch: the programs on PATH, the man pages there, the
# exact output in a folder holding the shipped examples; and apt's removal
# leaves nothing of them behind.
test_debs_installed() {
  install_packages debootstrap
  local root arch deb mirror codename
  mirror=$(debian_mirror)
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  root=$(mktemp -d /var/tmp/release-root.XXXXXX)
  # shellcheck disable=SC2064
  trap "rm -rf '$root'" EXIT
  debootstrap --variant=minbase "$codename" "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -n 20 "$root.log" >&2; exit 1; }
  rm -f "$root.log"
  cp /etc/resolv.conf "$root/etc/"
  in_root "$root" dpkg --add-architecture i386
  in_root "$root" apt-get update -q >/dev/null
  for arch in amd64 i386; do
    deb=lua-hosts_$(project_version)_$arch.deb
    cp "dist/$deb" "$root/tmp/"
    root_files "$root" >"$root/tmp/before"
    in_root "$root" apt-get install -y -q "/tmp/$deb" >/dev/null
    for program in sumhost meanhost; do
      [ "$(in_root "$root" sh -c "command -v $program")" = "/usr/bin/$program" ] ||
        { echo "release-test: $deb: $program is not on PATH" >&2; exit 1; }
      [ -s "$root/usr/share/man/man1/$program.1.gz" ] ||
        { echo "release-test: $deb: no man page for $program" >&2; exit 1; }
    done
    in_root "$root" sh -c 'rm -rf /tmp/run && mkdir /tmp/run &&
      cp /usr/share/doc/lua-hosts/examples/*.lua /tmp/run/'
    expect "installed $arch sumhost" sumhost in_root "$root" sh -c 'cd /tmp/run && sumhost'
    expect "installed $arch meanhost" meanhost in_root "$root" sh -c 'cd /tmp/run && meanhost'
    in_root "$root" dpkg-query -L lua-hosts >"$root/tmp/owned"
    in_root "$root" apt-get remove -y -q lua-hosts >/dev/null
    root_files "$root" >"$root/tmp/after"
    # Whatever the package put there is gone; a folder that was there before
    # stays.
    comm -23 "$root/tmp/after" "$root/tmp/before" | sed 's/^\.//' | grep -xF -f "$root/tmp/owned" >&2 &&
      { echo "release-test: $deb: its removal left these behind" >&2; exit 1; }
    echo "release-test: $deb: installed, run and removed without a trace"
  done
  rm -rf "$root"
  trap - EXIT
}

# Each zip unpacked into an empty folder, its programs run from there under
# a fresh Wine prefix of the target's width; their PE machine, imports and
# version resource read back.
test_zips() {
  local target name dir prefix exe want
  install_packages unzip
  for target in "${release_windows[@]}"; do
    windows_target "$target"
    install_packages "${w_packages[@]}"
    name=lua-hosts-$(project_version)-$w_winearch
    dir=$(mktemp -d)
    unzip -q "dist/$name.zip" -d "$dir"
    [ "$(cd "$dir/$name" && echo *)" = "LICENSE.txt README.txt add.lua avg.lua meanhost.exe sumhost.exe" ] ||
      { echo "release-test: $name.zip holds $(cd "$dir" && find . | sort)" >&2; exit 1; }
    prefix=$(mktemp -d)
    for exe in sumhost meanhost; do
      case $target in
        x64) want='architecture: i386:x86-64' ;;
        i686) want='architecture: i386,' ;;
      esac
      "$w_triplet-objdump" -f "$dir/$name/$exe.exe" | grep -q "^$want" ||
        { echo "release-test: $name/$exe.exe is not for $target" >&2; exit 1; }
      [ "$("$w_triplet-objdump" -p "$dir/$name/$exe.exe" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')" = \
        "KERNEL32.dll msvcrt.dll " ] ||
        { echo "release-test: $name/$exe.exe imports more than KERNEL32.dll and msvcrt.dll" >&2; exit 1; }
      for want in DYNAMIC_BASE NX_COMPAT ${w_high_entropy:+HIGH_ENTROPY_VA}; do
        "$w_triplet-objdump" -p "$dir/$name/$exe.exe" |
          awk '/^DllCharacteristics/ { on = 1; next } on && /^[ \t]/ { print $1; next } { on = 0 }' |
          grep -qx "$want" ||
          { echo "release-test: $name/$exe.exe: no $want" >&2; exit 1; }
      done
      for want in ProductName lua-hosts FileDescription FileVersion ProductVersion \
        "$(project_version)" LegalCopyright "$(grep -m1 '^Copyright (c) ' LICENSE)"; do
        strings -e l "$dir/$name/$exe.exe" | grep -qF "$want" ||
          { echo "release-test: $name/$exe.exe: no \"$want\" in its version resource" >&2; exit 1; }
      done
    done
    # The first start makes the prefix: Wine's own messages go to a log.
    WINEPREFIX=$prefix WINEARCH=$w_winearch WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
      "$w_wine" wineboot -i >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
    rm -f "$prefix.log"
    (cd "$dir/$name" && export WINEPREFIX=$prefix WINEARCH=$w_winearch WINEDEBUG=-all w_crlf=1 &&
      expect "$name sumhost.exe" sumhost "$w_wine" sumhost.exe &&
      expect "$name meanhost.exe" meanhost "$w_wine" meanhost.exe) ||
      { WINEPREFIX=$prefix wineserver -k || true; exit 1; }
    WINEPREFIX=$prefix wineserver -k || true
    rm -rf "$dir" "$prefix"
  done
}

# The source archive unpacked outside any git work tree: the suite passes
# there, and its package is the release's amd64 package, byte for byte.
test_source_archive() {
  local name dir deb
  name=lua-hosts-$(project_version)
  deb=lua-hosts_$(project_version)_amd64.deb
  dir=$(mktemp -d /var/tmp/lua-hosts-source.XXXXXX)
  tar -xzf "dist/$name.tar.gz" -C "$dir"
  if (cd "$dir/$name" && git rev-parse --git-dir >/dev/null 2>&1); then
    echo "release-test: $dir is inside a git work tree" >&2
    exit 1
  fi
  (cd "$dir/$name" && ./dev.sh test && printf '\n\n' | ./dev.sh demo >/dev/null && ./dev.sh package)
  cmp "dist/$deb" "$dir/$name/dist/$deb" ||
    { echo "release-test: the source archive's package differs from dist/$deb" >&2; exit 1; }
  echo "release-test: $name.tar.gz: tested, and its package is dist/$deb"
  rm -rf "$dir"
}

# release_test [PART...]: all the checks, or those named: unpacked,
# installed, zips, source.
release_test() {
  export LC_ALL=C
  examples=$PWD/examples
  local part parts=("$@")
  [ $# -gt 0 ] || parts=(unpacked installed zips source)
  (cd dist && sha256sum --check --quiet SHA256SUMS)
  for part in "${parts[@]}"; do
    case $part in
      unpacked) test_debs_unpacked ;;
      installed) test_debs_installed ;;
      zips) test_zips ;;
      source) test_source_archive ;;
      *) echo "dev.sh: release-test checks unpacked, installed, zips or source" >&2; exit 2 ;;
    esac
  done
}

# The release made again in a clone at another path, later, under another
# umask, time zone and locale: its SHA256SUMS must be the same as dist's.
reproduce() {
  [ -e dist/SHA256SUMS ] || { echo "dev.sh: no dist/SHA256SUMS: make the release first" >&2; exit 1; }
  local other file
  other=$(mktemp -d /var/tmp/lua-hosts-again.XXXXXX)/at/another/path
  git clone -q . "$other"
  (cd "$other" && umask 002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 ./dev.sh release >/dev/null)
  if cmp -s dist/SHA256SUMS "$other/dist/SHA256SUMS"; then
    echo "reproduce: the release made again in $other is the same"
    rm -rf "${other%/at/another/path}"
    return 0
  fi
  diff dist/SHA256SUMS "$other/dist/SHA256SUMS" >&2 || true
  install_packages diffoscope-minimal
  for file in dist/*; do
    cmp -s "$file" "$other/$file" || diffoscope "$file" "$other/$file" >&2 || true
  done
  echo "reproduce: the release made again in $other differs" >&2
  exit 1
}
