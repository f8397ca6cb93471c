# The exercises: each patch fails the tests docs/exercises.md names.
load common

@test "an exercise names a test that passes" {
  sed -i 's|^Table/SumhostCase.OutputAndStatus/Sum$|&Twice|' docs/exercises.md
  run call check_exercises mul.patch
  fails_with "exercises: mul.patch: the tests that fail are not those"
}

@test "an exercise's change made in the working tree" {
  git apply docs/exercises/mul.patch
  run call check_exercises
  fails_with "exercises: mul.patch does not apply to your tracked files, which differ from HEAD"
}

@test "an exercise's change committed" {
  git apply docs/exercises/stderr.patch
  commit_all
  run call check_exercises
  fails_with "exercises: stderr.patch is in HEAD already"
}

@test "the one-case command runs two tests" {
  sed -i 's|SumhostCase.OutputAndStatus/Sum( .$)|ErrorValueNotAString|' docs/exercises.md
  run call check_exercises minmax.patch
  fails_with "exercises: docs/exercises.md's command ctest -R"
}
