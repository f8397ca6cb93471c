# lint: the formatter, the shell's checker, the man pages, the README.
load common

@test "a source file not as clang-format formats it" {
  sed -i '0,/^  /s/^  /      /' host/frame.cpp
  run ./dev.sh lint
  fails_with "code should be clang-formatted"
}

@test "no C++ source" {
  git rm -q '*.cpp'
  run ./dev.sh lint
  fails_with "lint: no C++ source to check"
}

@test "a masked status in a shell script or a package test, a global no file assigns" {
  # shellcheck disable=SC2016  # the planted lines, as they are written
  local masked='ls "$(false)" >/dev/null' unassigned='echo "$no_such_global"'
  # shellcheck disable=SC2034  # each_plant reads it
  cases=(
    "echo '$masked' >>bench/run.sh" "SC2312"
    "echo '$masked' >>debian/tests/examples" "In debian/tests/examples line"
    "echo '$unassigned' >>dev/cross.sh" "SC2154"
  )
  each_plant call lint_shell
}

@test "no man page built, or one with an unknown request" {
  # shellcheck disable=SC2034  # each_plant reads it
  cases=(
    "cmake --preset default >/dev/null && rm -rf build/man" "lint: no man page to check"
    "echo .XX >>man/sumhost.1 && cmake --preset default >/dev/null" "macro 'XX' not defined"
  )
  each_plant call lint_man
}

@test "a README too long" {
  sed -n '/^## How values/,/^## In your own/p' README.md >more.md
  cat more.md >>README.md
  run call lint_readme
  fails_with "lint: README.md holds"
}
