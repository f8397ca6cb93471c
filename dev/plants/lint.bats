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

@test "a masked status in a shell script or a package test, a global no file assigns or none reads" {
  # shellcheck disable=SC2016  # the planted lines, as they are written
  local masked='ls "$(false)" >/dev/null' unassigned='echo "$no_such_global"' f first
  cases=(
    "a masked status in a script" "echo '$masked' >>bench/run.sh && call lint_shell" "SC2312"
    "a masked status in a package test" "echo '$masked' >>debian/tests/examples && call lint_shell"
    "In debian/tests/examples line"
    "a global declared that no line reads" "sed -i 's/^declare -g /&no_longer_read /' dev/release.sh && call lint_shell"
    "no_longer_read appears unused"
  )
  # In each sourced file, as call finds them, and in this one.
  for f in dev/*.sh dev/plants/common.bash; do
    IFS= read -r first <"$f"
    case $first in
      "# shellcheck shell=bash"*)
        cases+=("a global no file assigns, in $f" "echo '$unassigned' >>$f && call lint_shell"
          "In $f line
no_such_global is referenced but not assigned")
        ;;
    esac
  done
  plants "${cases[@]}"
}

@test "no man page built, or one with an unknown request" {
  cases=(
    "no man page built" "cmake --preset default >/dev/null && rm -rf build/man && call lint_man"
    "lint: no man page to check"
    "a man page with an unknown request" "echo .XX >>man/sumhost.1 && cmake --preset default >/dev/null && call lint_man"
    "macro 'XX' not defined"
  )
  plants "${cases[@]}"
}

@test "a README too long" {
  sed -n '/^## How values/,/^## In your own/p' README.md >more.md
  cat more.md >>README.md
  run call lint_readme
  fails_with "lint: README.md holds"
}
