# shellcheck shell=bash disable=SC2034  # release_windows and root, which other files read
# The clean roots the release builds in and the testbeds its packages are
# tested in, sourced by dev.sh: made by mmdebstrap from the machine's own
# apt sources, as the user who runs it (unshared where that is not root),
# each holding a local package repository of all it and the builds
# install, so that sbuild then works offline. It uses dev.sh's helpers and
# dev/cross.sh.
declare -g build_arch  # dev.sh's, declared for shellcheck

# release_platforms: into release_archs, the Linux architectures of
# cmake/platforms.txt that the build machine's suite releases, and into
# release_windows, every Windows target.
release_platforms() {
  local list
  list=$(released_archs) || exit 1
  mapfile -t release_archs <<<"$list"
  list=$(platforms windows) || exit 1
  mapfile -t release_windows <<<"$list"
}

roots=$(setup_place roots) || exit 1
# testbed ARCH: the testbed of ARCH, a tarball of a root.
testbed() { echo "$roots/testbed-$1.tar.gz"; }
repository=/srv/lua-hosts-packages  # the local repository, in each root

# machine_sources SECURITY: into the array sources, the machine's apt
# source files, which mmdebstrap reads by their names' ends; where SECURITY
# is not yes, a hook into the array hooks that pins the security suite
# away, whose packages not every architecture's part of a mirror holds.
machine_sources() {
  local list codename
  list=$(apt_sources) || exit 1
  mapfile -t sources <<<"$list"
  [ -n "${sources[0]}" ] || { echo "dev.sh: this machine has no apt sources" >&2; exit 1; }
  [ "$1" != yes ] || return 0
  codename=$(machine_codename) || exit 1
  hooks+=(--setup-hook="printf 'Package: *\nPin: release n=$codename-security\nPin-Priority: -1\n' \
    >\"\$1/etc/apt/preferences.d/lua-hosts\"")
}

# subordinate_ids: the lines of /etc/subuid and /etc/subgid that the unshare
# modes need for the user who runs the release, and for root, who runs
# autopkgtest with a binfmt_misc of its own, written where there are none,
# in ranges no other line uses.
subordinate_ids() {
  local user file start lines input first root_line
  for user in $(id -un) root; do
    for file in /etc/subuid /etc/subgid; do
      if [ -e "$file" ] && grep "^$user:" "$file" >/dev/null; then continue; fi
      input=/dev/null
      [ -e "$file" ] && input=$file
      start=$(awk -F: 'BEGIN { end = 100000 } $2 + $3 > end { end = $2 + $3 } END { print end }' "$input") ||
        exit 1
      echo "$user:$start:65536" | as_root tee -a "$file" >/dev/null
      echo "setup: wrote $user:$start:65536 into $file: the unshare modes map a root's users there"
    done
  done
  # util-linux 2.38's unshare --map-auto, run by root, takes the first line
  # of the file, whoever it names: root's line goes first.
  for file in /etc/subuid /etc/subgid; do
    lines=$(grep -v '^root:' "$file") || true
    first=$(sed -n 1p "$file") || exit 1
    root_line=$(grep -m 1 '^root:' "$file") || exit 1
    [ "$first" = "$root_line" ] && continue
    [ -z "$lines" ] || root_line+=$'\n'$lines
    printf '%s\n' "$root_line" | as_root tee "$file.new" >/dev/null
    as_root mv "$file.new" "$file"
    echo "setup: root's line put first in $file, where unshare --map-auto, run by root, reads it"
  done
}

# make_root NAME SECURITY OWN ARCH...: setup/roots/NAME.tar, a buildd root
# of OWN, which this machine runs, from the machine's sources (the security
# suite too where SECURITY is yes), with the ARCHs added, holding a local
# repository at $repository of every package it holds (fakeroot too, which
# sbuild adds to every build) and of the build dependencies of each ARCH
# that install in it, which NAME.archs lists. OWN builds natively, the
# others cross, with nocheck. It is made again where it was made of other
# inputs: debian/control's build dependencies, the apt sources, the ARCHs.
make_root() {
  local name=$1 security=$2 own=$3 codename work arch hooks=() sources reason list archs built=() facts
  shift 3
  facts=$(inputs sources build-deps "security=$security" "own=$own" "${@/#/arch=}") || exit 1
  stamp "$roots/$name.tar" "$facts" && return 0
  codename=$(machine_codename) || exit 1
  temp_dir work /var/tmp/lua-hosts-root
  mkdir -p "$work/source/debian" "$work/out"
  cp debian/control "$work/source/debian/"
  machine_sources "$security"
  list=$*
  hooks+=(--customize-hook="copy-in '$work/source' /tmp")
  # Each architecture's build dependencies, and those sbuild adds to them
  # (the compilers; for a cross build the target's C and C++ libraries and
  # apt-utils for its resolver), downloaded where they install: the probe
  # of what the mirror serves. A foreign C library installs beside the own.
  hooks+=(--customize-hook="mkdir \"\$1/tmp/out\"; for arch in $list; do
    if [ \$arch = $own ]; then a=; more=build-essential; else
      a=\"-a \$arch -P cross,nocheck\"; more=\"crossbuild-essential-\$arch:$own, apt-utils:$own, libc-dev:\$arch, libstdc++-dev:\$arch\"
    fi
    log=\"\$1/tmp/out/log-\$arch\"
    if { [ \$arch = $own ] || chroot \"\$1\" apt-get install -q -y libc6:\$arch >\"\$log\" 2>&1; } &&
      chroot \"\$1\" apt-get build-dep -q -y --download-only \$a /tmp/source >>\"\$log\" 2>&1 &&
      chroot \"\$1\" apt-get satisfy -q -y --download-only \"\$more\" >>\"\$log\" 2>&1
    then touch \"\$1/tmp/out/arch-\$arch\"; fi; done")
  # What the hooks wrote comes out as the user's, whose folder they may not
  # enter in unshare mode.
  hooks+=(--customize-hook="sync-out /tmp/out '$work/out'")
  # shellcheck disable=SC2016  # $1 is the hook's: the root's path
  hooks+=(--customize-hook='rm -rf "$1/tmp/source" "$1/tmp/out"')
  repository_hooks
  archs=$(printf ',%s' "$@") || exit 1
  mmdebstrap --variant=buildd --include=fakeroot --architectures="$own${archs//,$own/}" \
    --skip=essential/unlink,cleanup/apt "${hooks[@]}" "$codename" "$work/$name.tar" "${sources[@]}" \
    >"$work/log" 2>&1 || { tail -n 30 "$work/log" >&2; exit 1; }
  for arch in "$@"; do
    if [ -e "$work/out/arch-$arch" ]; then built+=("$arch"); continue; fi
    reason=$(grep -m 1 '^E:' "$work/out/log-$arch") || reason="apt gives no reason"
    echo "setup: $arch: its build dependencies do not install in the $name root: $reason"
  done
  [ ${#built[@]} -gt 0 ] || { echo "dev.sh: no architecture's build dependencies install in the $name root" >&2; exit 1; }
  mkdir -p "$roots"
  printf '%s\n' "${built[@]}" >"$roots/$name.archs"
  mv "$work/$name.tar" "$roots/$name.tar"
  stamp "$roots/$name.tar" "$facts" write
  rm -rf "$work"
}

# repository_hooks: into the array hooks, mmdebstrap's hooks that make a
# local package repository at $repository of every package the root holds
# or has downloaded, and leave the root's apt reading that alone.
repository_hooks() {
  hooks+=(--customize-hook="mkdir -p \"\$1$repository\" && cp \"\$1\"/var/cache/apt/archives/*.deb \"\$1$repository/\" &&
    chroot \"\$1\" apt-get clean && cd \"\$1$repository\" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null")
  hooks+=(--customize-hook="rm -f \"\$1\"/etc/apt/sources.list \"\$1\"/etc/apt/sources.list.d/* \"\$1\"/etc/apt/preferences.d/lua-hosts
    echo 'deb [trusted=yes] file:$repository ./' >\"\$1/etc/apt/sources.list\" && chroot \"\$1\" apt-get update -q")
}

# root_of ARCH: sets root to the name of the first root whose build
# dependencies of ARCH install, ARCH's own first; fails where there is none.
root_of() {
  local name
  for name in "$1" main plain; do
    if [ -e "$roots/$name.archs" ] && grep -x "$1" "$roots/$name.archs" >/dev/null; then
      root=$name
      return 0
    fi
  done
  echo "dev.sh: no root of setup/roots builds $1: run ./dev.sh setup" >&2
  exit 1
}

# tests_field FIELD: the FIELD of each test of debian/tests/control that
# has one, one a line; fails where none has one.
tests_field() {
  grep-dctrl -n -s "$1" -F "$1" -r . debian/tests/control ||
    { echo "dev.sh: no test of debian/tests/control has a $1 field" >&2; exit 1; }
}

# test_deps: the packages that the tests of debian/tests/control depend on,
# but the package under test, one a line; fails where it names no test.
test_deps() {
  local list deps
  tests_field Tests >/dev/null || exit 1
  list=$(tests_field Depends) || exit 1
  deps=$(grep -vx -e '' -e @ -e lua-hosts <<<"${list//[, ]/$'\n'}") ||
    { echo "dev.sh: debian/tests/control names no test dependency" >&2; exit 1; }
  sort -u <<<"$deps"
}

# make_testbed ARCH [FOREIGN...]: setup/roots/testbed-ARCH.tar.gz, a minimal
# root of ARCH from the machine's sources less the security suite, with the FOREIGN
# architectures added, and a local repository of what the package's tests
# and autopkgtest need in ARCH and the Lua and C++ libraries of each
# FOREIGN. autopkgtest and piuparts work in a fresh copy of it. It is made
# again where debian/tests/control's dependencies, the apt sources or the
# FOREIGNs are not what it was made from.
make_testbed() {
  local arch=$1 work hooks=() sources foreign wants codename made archs=$1 facts
  shift
  made=$(testbed "$arch") || exit 1
  facts=$(inputs sources test-deps "${@/#/foreign=}") || exit 1
  stamp "$made" "$facts" && return 0
  codename=$(machine_codename) || exit 1
  temp_dir work /var/tmp/lua-hosts-root
  machine_sources no
  # autopkgtest's own: dpkg-dev to unpack the source, apt-utils to serve the
  # packages under test
  wants=$(test_deps) || exit 1
  wants="${wants//$'\n'/ } dpkg-dev apt-utils"
  for foreign in "$@"; do
    archs+=,$foreign
    wants+=" liblua5.1-0:$foreign libstdc++6:$foreign"
  done
  hooks+=(--customize-hook="chroot \"\$1\" apt-get install -q -y --download-only $wants")
  repository_hooks
  mmdebstrap --variant=minbase --architectures="$archs" --skip=essential/unlink,cleanup/apt \
    "${hooks[@]}" "$codename" "$work/testbed.tar.gz" "${sources[@]}" \
    >"$work/log" 2>&1 || { tail -n 30 "$work/log" >&2; exit 1; }
  mkdir -p "$roots"
  mv "$work/testbed.tar.gz" "$made"
  stamp "$made" "$facts" write
  rm -rf "$work"
}

# setup_release: the release's platforms (release_platforms); the
# subordinate IDs; the roots: the build machine's, from
# the machine's sources; for the architectures whose build dependencies do
# not install there, one without the security suite; for each other
# architecture this machine runs, one of its own, which builds it
# natively; and a testbed for each architecture this machine runs, the
# build machine's with the others added. Each is made again where its
# inputs changed (make_root, make_testbed). Its callers install the
# tools, and install_packages the build dependencies of release-test's
# rebuild here.
setup_release() {
  local arch native=() foreign=() missing=()
  release_platforms
  subordinate_ids
  for arch in "${release_archs[@]}"; do
    if runs_here "$arch"; then native+=("$arch"); else foreign+=("$arch"); fi
  done
  make_root main yes "$build_arch" "${release_archs[@]}"
  for arch in "${release_archs[@]}"; do
    grep -x "$arch" "$roots/main.archs" >/dev/null || missing+=("$arch")
  done
  [ "${#missing[@]}" -eq 0 ] || make_root plain no "$build_arch" "${missing[@]}"
  for arch in "${native[@]}"; do
    if [ "$arch" = "$build_arch" ]; then
      make_testbed "$arch" "${foreign[@]}"
    else
      make_root "$arch" yes "$arch" "$arch"
      make_testbed "$arch"
    fi
  done
  for arch in "${release_archs[@]}"; do root_of "$arch"; done
}
