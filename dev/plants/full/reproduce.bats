# reproduce's plants: a package whose build writes into it one thing that a
# single variation of reprotest's changes, released (the source package
# and the build machine's packages, by sbuild with nocheck, beside zips
# made once), which reproduce must fail, naming that variation alone.
# shellcheck disable=SC2016  # the plants write lines of code as they are written
load ../common

file_setup() {
  call eval 'release_platforms && release_environment &&
    for target in "${release_windows[@]}"; do release_zip "$target"; done' >"$BATS_FILE_TMPDIR/zips.log" 2>&1
}

# varies VARIATION LINE: LINE added to debian/rules' recipe after
# dh_auto_install, whose file dh_fixperms then gives its mode, committed and
# released; reproduce must fail, naming VARIATION and no other.
varies() {
  sed -i "/^\trm debian\/lua-hosts\/usr\/share\/doc\/lua-hosts\/LICENSE\$/a\\\\t$2 >debian/lua-hosts/usr/share/doc/lua-hosts/built" \
    debian/rules
  grep -q '/built$' debian/rules
  commit_all
  LUA_HOSTS_NOCHECK=1 call eval 'release_platforms && release_environment && setup_release && source_package &&
    release_deb "$build_arch"' >"$BATS_TEST_TMPDIR/release.log" 2>&1 || { cat "$BATS_TEST_TMPDIR/release.log"; return 1; }
  (cd dist && sha256sum -- *.orig.tar.gz *.debian.tar.xz *.dsc *.deb *.zip >SHA256SUMS)
  run ./dev.sh reproduce
  local work
  work=$(grep -o -m1 '/var/tmp/lua-hosts-reprotest\.[A-Za-z0-9]*' <<<"$output") || work=
  [ -z "$work" ] || rm -rf "$work"
  fails_with "differ when reprotest varies: $1"
  assert_line "reproduce: the build machine's packages, built with nocheck, differ when reprotest varies: $1"
}

@test "a package that holds its build path" {
  varies build_path pwd
}

@test "a package that holds the day it was built" {
  varies time 'date -u +%F'
}

@test "a package that holds the order of a folder's entries" {
  varies fileordering 'ls -f tests'
}

@test "a package that holds the umask" {
  varies umask umask
}

@test "a package that holds an order of the locale" {
  varies locales "printf 'a\\\\nB\\\\n' | sort"
}
