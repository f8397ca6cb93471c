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

@test "a masked status in a shell script" {
  # shellcheck disable=SC2016  # the planted line, as it is written
  echo 'ls "$(false)" >/dev/null' >>bench/run.sh
  run call lint_shell
  fails_with "SC2312"
}

@test "a masked status in a package test" {
  # shellcheck disable=SC2016  # the planted line, as it is written
  echo 'ls "$(false)" >/dev/null' >>debian/tests/examples
  run call lint_shell
  fails_with "In debian/tests/examples line"
}

@test "a sourced file that reads a global no file assigns" {
  # shellcheck disable=SC2016  # the planted line, as it is written
  echo 'echo "$no_such_global"' >>dev/cross.sh
  run call lint_shell
  fails_with "SC2154"
}

@test "no man page built" {
  cmake --preset default >/dev/null
  rm -rf build/man
  run call lint_man
  fails_with "lint: no man page to check"
}

@test "a man page with an unknown request" {
  echo ".XX" >>man/sumhost.1
  cmake --preset default >/dev/null
  run call lint_man
  fails_with "macro 'XX' not defined"
}

@test "a README too long" {
  sed -n '/^## How values/,/^## In your own/p' README.md >more.md
  cat more.md >>README.md
  run call lint_readme
  fails_with "lint: README.md holds"
}
