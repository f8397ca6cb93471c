# The release's checks that need packages built, each proven by its fault:
# first a whole release of a tree whose i386 and ppc64el programs are
# compiled with -fno-stack-protector after Debian's flags, for
# release-test's look at its packages and for reproduce, which must find
# it is not what the tree makes.
load ../common

file_setup() {
  sed -i '/^add_subdirectory(host)/i if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|ppc64le)$")\n  add_compile_options(-fno-stack-protector)\nendif()' CMakeLists.txt
  commit_all
  ./dev.sh release >"$BATS_FILE_TMPDIR/release.log" 2>&1
  git reset -q --hard HEAD~1
  V=$(call package_version)
  export V
  cp "dist/lua-hosts_${V}_amd64.deb" dist/SHA256SUMS "$BATS_FILE_TMPDIR/"
}

@test "-fno-stack-protector on i386 and ppc64el, in the release's packages" {
  run ./dev.sh release-test hardening
  fails_with "a unit's last stack protector option is -fno-stack-protector"
}

@test "a .deb that its source package does not rebuild" {
  echo changed >>"dist/lua-hosts_${V}_amd64.deb"
  (cd dist && sha256sum -- *.orig.tar.gz *.debian.tar.xz *.dsc *.deb *.zip >SHA256SUMS)
  run ./dev.sh release-test source
  cp "$BATS_FILE_TMPDIR/lua-hosts_${V}_amd64.deb" "$BATS_FILE_TMPDIR/SHA256SUMS" dist/
  fails_with "release-test: dpkg-buildpackage's rebuild differs from dist/lua-hosts_${V}_amd64.deb"
}

@test "a release that is not what the tree makes" {
  run ./dev.sh reproduce
  local work
  work=$(grep -o -m1 '/var/tmp/lua-hosts-reprotest\.[A-Za-z0-9]*' <<<"$output") || work=
  [ -z "$work" ] || rm -rf "$work"
  fails_with "is not what reprotest made; reprotest's folder is"
}
