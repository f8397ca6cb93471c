# The packages' checks, each proven by its fault: packages built from
# changed sources, each of which sbuild (the suite in the build, lintian,
# autopkgtest, piuparts) or the checks around it must fail.
# shellcheck disable=SC2016  # the plants write lines of code as they are written
load ../common

file_setup() {
  V=$(call package_version)
  export V
}

# package [ARCH]: the source package, and the packages of ARCH (this
# machine's by default) built from it, of the clone's last commit.
package() { call eval "release_environment && setup_release && source_package && release_deb ${1:-amd64}"; }

@test "a unit test that fails" {
  sed -i '0,/EXPECT_EQ(/s/EXPECT_EQ(/EXPECT_NE(/' tests/*_test.cpp
  commit_all
  run package
  assert_failure
  assert_output --partial "tests failed out of"
  assert_output --partial "dev.sh: the amd64 build failed"
}

@test "a lintian warning" {
  sed -i '/^ host program and a script/a\ This line of the description is made far longer than the eighty columns it may take.' debian/control
  commit_all
  run package
  assert_failure
  assert_output --partial "W: lua-hosts: extended-description-line-too-long"
  assert_output --partial "dev.sh: lintian finds an error or a warning in dist/lua-hosts_${V}_amd64.changes"
}

@test "an autopkgtest that fails" {
  sed -i 's/Press enter to exit/Press Enter to exit/' debian/tests/examples
  commit_all
  run package
  assert_failure
  assert_output --partial "examples             FAIL non-zero exit status 1"
  assert_output --partial "E: Autopkgtest run failed."
}

@test "an autopkgtest that skips" {
  echo "Restrictions: skippable" >>debian/tests/control
  sed -i 's/^set -eu$/set -eu\nexit 77/' debian/tests/programs
  commit_all
  run package
  assert_failure
  assert_output --partial "dev.sh: autopkgtest of the amd64 package passed 'examples', not 'examples programs'"
}

@test "a source package without its tests" {
  git rm -q -r debian/tests
  commit_all
  run package
  assert_failure
  assert_output --partial "dev.sh: no test of debian/tests/control has a Tests field"
}

@test "a package that leaves a file behind" {
  printf '#!/bin/sh\nset -e\nmkdir -p /var/lib/lua-hosts-left && touch /var/lib/lua-hosts-left/file\n#DEBHELPER#\n' \
    >debian/lua-hosts.postinst
  git add debian/lua-hosts.postinst
  commit_all
  run package
  assert_failure
  assert_output --partial "FAIL: Package purging left files on system"
  assert_output --partial "E: Piuparts run failed."
}

@test "a build without immediate binding" {
  sed -i 's/hardening=+all/hardening=+all,-bindnow/' debian/rules
  commit_all
  run package
  assert_failure
  assert_output --partial "dev.sh: blhc finds the amd64 build short of Debian's hardening"
}

@test "a build that fails" {
  echo "#error planted" >>host/frame.cpp
  commit_all
  run package
  assert_failure
  assert_output --partial "error: #error planted"
  assert_output --partial "dev.sh: the amd64 build failed"
}

@test "no handler registered for a foreign architecture's programs" {
  sed -i 's|^    cat "$1" >/proc/sys/fs/binfmt_misc/register|    : "$1"|' dev/binfmt.sh
  commit_all
  run package arm64
  assert_failure
  assert_output --partial "examples             FAIL"
  assert_output --partial "E: Autopkgtest run failed."
}
