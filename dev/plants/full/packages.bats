# The packages' checks, each proven by its fault: a plant committed, then
# the source package and the packages of one architecture built from it,
# which sbuild (the suite in the build, lintian, autopkgtest, piuparts) or
# the checks around it must fail.
# shellcheck disable=SC2016  # the plants write lines of code as they are written
load ../common

file_setup() {
  V=$(call package_version)
  export V
}

# package_fails [-a ARCH] LINE...: the clone's changes committed, the
# packages of ARCH (amd64 by default) built, and each LINE in the failure.
package_fails() {
  local arch=amd64 line
  if [ "$1" = -a ]; then arch=$2; shift 2; fi
  commit_all
  run call eval "release_environment && setup_release && source_package && release_deb $arch"
  for line in "$@"; do fails_with "$line"; done
}

@test "a unit test that fails" {
  sed -i '0,/EXPECT_EQ(/s/EXPECT_EQ(/EXPECT_NE(/' tests/*_test.cpp
  package_fails "tests failed out of" "dev.sh: the amd64 build failed"
}

@test "a lintian warning" {
  sed -i '/^ host program and a script/a\ This line of the description is made far longer than the eighty columns it may take.' debian/control
  package_fails "W: lua-hosts: extended-description-line-too-long" \
    "dev.sh: lintian finds an error or a warning in dist/lua-hosts_${V}_amd64.changes"
}

@test "an autopkgtest that fails" {
  sed -i 's/Press enter to exit/Press Enter to exit/' debian/tests/examples
  package_fails "examples             FAIL non-zero exit status 1" "E: Autopkgtest run failed."
}

@test "an autopkgtest that skips" {
  echo "Restrictions: skippable" >>debian/tests/control
  sed -i 's/^set -eu$/set -eu\nexit 77/' debian/tests/programs
  package_fails "dev.sh: autopkgtest of the amd64 package passed 'examples', not 'examples programs'"
}

@test "a source package without its tests" {
  git rm -q -r debian/tests
  package_fails "dev.sh: no test of debian/tests/control has a Tests field"
}

@test "a package that leaves a file behind" {
  printf '#!/bin/sh\nset -e\nmkdir -p /var/lib/lua-hosts-left && touch /var/lib/lua-hosts-left/file\n#DEBHELPER#\n' \
    >debian/lua-hosts.postinst
  git add debian/lua-hosts.postinst
  package_fails "FAIL: Package purging left files on system" "E: Piuparts run failed."
}

@test "a build without immediate binding" {
  sed -i 's/hardening=+all/hardening=+all,-bindnow/' debian/rules
  package_fails "dev.sh: blhc finds the amd64 build short of Debian's hardening"
}

@test "a build that fails" {
  echo "#error planted" >>host/frame.cpp
  package_fails "error: #error planted" "dev.sh: the amd64 build failed"
}

@test "no handler registered for a foreign architecture's programs" {
  sed -i 's|^    cat "$1" >/proc/sys/fs/binfmt_misc/register|    : "$1"|' dev/binfmt.sh
  package_fails -a arm64 "examples             FAIL" "E: Autopkgtest run failed."
}
