# reproduce's plants: a build that writes into what it makes one thing
# that a single variation of reprotest's changes, committed and released
# (the source package, the build machine's packages by sbuild with
# nocheck, the zips), which reproduce must fail, naming that variation
# alone.
# shellcheck disable=SC2016  # the plants write lines of code as they are written
load ../common

# released: the last commit's source package, the build machine's
# packages and the zips in dist/, with their SHA256SUMS.
released() {
  LUA_HOSTS_NOCHECK=1 call eval 'release_platforms && release_environment && setup_release && source_package &&
    release_deb "$build_arch" && for target in "${release_windows[@]}"; do release_zip "$target"; done' \
    >"$BATS_TEST_TMPDIR/release.log" 2>&1 || { cat "$BATS_TEST_TMPDIR/release.log"; return 1; }
  sums
}

sums() {
  (cd dist && sha256sum -- *.orig.tar.gz *.debian.tar.xz *.dsc *.deb *.zip >SHA256SUMS)
}

# reproduce: ./dev.sh reproduce, run by bats; the folder it keeps goes.
reproduce() {
  local work
  run ./dev.sh reproduce
  work=$(grep -o -m1 '/var/tmp/lua-hosts-reprotest\.[A-Za-z0-9]*' <<<"$output") || work=
  [ -z "$work" ] || rm -rf "$work"
}

# fails_naming WHAT VARIATION: the clone's change committed and released;
# reproduce must fail, naming VARIATION alone as what makes WHAT differ.
fails_naming() {
  commit_all
  released
  reproduce
  fails_with "$1 differ when reprotest varies: $2"
  assert_line "reproduce: $1 differ when reprotest varies: $2"
}

# in_package VARIATION LINE: LINE, whose output goes into the package,
# added to debian/rules' recipe after dh_auto_install (dh_fixperms then
# gives the file its mode); reproduce must fail, naming VARIATION.
in_package() {
  sed -i "/^\trm debian\/lua-hosts\/usr\/share\/doc\/lua-hosts\/LICENSE\$/a\\\\t$2 >debian/lua-hosts/usr/share/doc/lua-hosts/built" \
    debian/rules
  grep -q '/built$' debian/rules
  fails_naming "the build machine's packages, built with nocheck," "$1"
}

@test "a package that holds its build path" {
  in_package build_path pwd
}

@test "a package that holds the day it was built" {
  in_package time 'date -u +%F'
}

@test "a package that holds the order of a folder's entries" {
  in_package fileordering 'ls -f tests'
}

@test "a package that holds an order of the locale" {
  in_package locales "printf 'a\\\\nB\\\\n' | sort"
}

# dpkg-buildpackage and dh set the umask, so it reaches the zips alone.
@test "a zip whose text files' modes follow the umask" {
  sed -i '/chmod 644 "\$stage\/\$name"\/\*\.lua/d' dev/release.sh
  if grep -q 'chmod 644' dev/release.sh; then return 1; fi
  fails_naming "the source package and the zips" umask
}

@test "a dist/ whose files are not the bytes that reprotest makes" {
  released
  local deb arch
  arch=$(dpkg --print-architecture)
  deb=dist/lua-hosts_$(call package_version)_$arch.deb
  cp "$deb" "$BATS_TEST_TMPDIR/deb"
  echo changed >>"$deb"
  sums
  reproduce
  fails_with "reproduce: $deb is not what reprotest made"
  cp "$BATS_TEST_TMPDIR/deb" "$deb"
  cp dist/*-win64.zip dist/extra-win64.zip
  sums
  reproduce
  fails_with "reproduce: reprotest made 5 files in"
}
