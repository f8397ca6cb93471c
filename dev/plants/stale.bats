# Set-up's caches, each proven stale by a change of what it was made from:
# a command that uses one stops, naming it and the change, and setup makes
# it again, saying so; one that is not there is made. No plant makes a cache: setup's mmdebstrap is
# a fake that fails once set-up has said what it makes.
# shellcheck disable=SC2016  # the plants write lines of code as they are written
load common

added_build_dep() { sed -i 's/^Build-Depends: /Build-Depends: zip, /' debian/control; }

@test "a build dependency declared after set-up" {
  added_build_dep
  fake mmdebstrap 'echo "planted: no root is made" >&2; exit 1'
  run with_fakes ./dev.sh setup
  fails_with "setup/roots/main.tar: it is stale: now build-dep=zip"
  fails_with "planted: no root is made"
}

@test "a cache used where what it was made from changed" {
  cases=(
    'added_build_dep && commit_all && ./dev.sh release'
    "setup/roots/main.tar: it is stale: now build-dep=zip: run ./dev.sh setup"
    'sed -i "s/^Depends: lua-hosts, /&zip, /" debian/tests/control && commit_all && ./dev.sh release'
    "setup/roots/testbed-amd64.tar.gz: it is stale: now test-dep=zip: run ./dev.sh setup"
    'sed -i "s/^\(linux  *armhf  *[^ ]*  *\)multiarch/\1unpacked /" cmake/platforms.txt && ./dev.sh test-arch armhf'
    "setup/armhf/sysroot: it is stale: now packages=unpacked"
    'mkdir "$BATS_TEST_TMPDIR/old" && call stamp "$BATS_TEST_TMPDIR/old" x=1'
    "old: it has no record of what it was made from: run ./dev.sh setup"
    'call stamp "$BATS_TEST_TMPDIR/absent" x=1' "setup: making $BATS_TEST_TMPDIR/absent: it is not there"
    'mkdir "$BATS_TEST_TMPDIR/made" && call stamp "$BATS_TEST_TMPDIR/made" x=1 write &&
      call stamp "$BATS_TEST_TMPDIR/made" x=1 && call stamp "$BATS_TEST_TMPDIR/made" x=2'
    "made: it is stale: now x=2; no longer x=1: run ./dev.sh setup"
  )
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    run eval "${cases[i]}"
    fails_with "${cases[i + 1]}"
    teardown
  done
}
