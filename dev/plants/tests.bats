# The test runs: none may find nothing to run, skip every test, or lose a
# failure where its caller runs it under ||.
load common

@test "a ctest label that selects nothing" {
  sed -i 's/^discover_tests(program_tests programs)$/discover_tests(program_tests black-box)/' tests/CMakeLists.txt
  # valgrind's words dropped: the programs run as they are.
  # shellcheck disable=SC2016  # the fake's own script
  fake valgrind 'while case $1 in -*) true ;; *) false ;; esac; do shift; done; exec "$@"'
  run with_fakes ./dev.sh memcheck
  fails_with "No tests were found"
}

@test "a run whose every test skips" {
  cat >>tests/convert_test.cpp <<'CODE'
namespace {
struct SkipAll : testing::Environment {
  void SetUp() override { GTEST_SKIP() << "planted"; }
};
const testing::Environment *const skip_all = testing::AddGlobalTestEnvironment(new SkipAll);
}  // namespace
CODE
  # shellcheck disable=SC2016  # run in the clone's dev.sh
  run call eval 'build default && run_tests -L unit'
  fails_with "tests: every test skipped: the run proves nothing"
}

@test "a failing test in a run called under ||, as wine_tests calls it" {
  sed -i 's/^TEST_F(Average, NoArgumentsGiveNaNAndZero) {$/&\n  FAIL() << "planted";/' tests/average_test.cpp
  git diff --quiet && { echo "the plant changed nothing" >&2; return 1; }
  # shellcheck disable=SC2016  # run in the clone's dev.sh
  run call eval 'build default; run_tests -L unit || exit 3'
  assert_failure 3
  assert_output --partial "planted"
}
