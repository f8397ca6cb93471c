# The install of what is missing, on a machine whose apt has no lists yet,
# as a new one may have none: apt-get, sudo and dpkg's queries faked.
# shellcheck disable=SC2016  # the fakes are lines of shell, as they are written
load common

@test "an install on a machine whose apt has no lists yet" {
  # The fake apt-get installs only once an update made its lists, and logs
  # each command it is given (its third word, after dev.sh's -o option).
  fake apt-get 'echo "$3" >>"$(dirname "$0")/apt.log"
case $3 in
  update) touch "$(dirname "$0")/lists" ;;
  *) [ -e "$(dirname "$0")/lists" ] || { echo "E: Package has no installation candidate"; exit 100; } ;;
esac'
  fake sudo '[ "$1" = -n ] && shift; exec "$@"'
  fake dpkg-query 'exit 1'
  fake dpkg-checkbuilddeps 'exit 1'
  run with_fakes call install_packages valgrind
  assert_success
  run cat "$BATS_TEST_TMPDIR/bin/apt.log"
  assert_output "$(printf '%s\n' update install build-dep install)"
}
