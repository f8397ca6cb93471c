#!/usr/bin/env bash
# dev/tests_ran.sh MAKE_DOCS: every test and row that the docs name as
# holding a rule ran, and passed without skipping, in at least one of the
# build folders' last ctest runs (build*/Testing/Temporary/LastTest.log):
# a test that skips in every build CI runs holds nothing. Run after the
# stages that test, as .ci/run does.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: dev/tests_ran.sh MAKE_DOCS" >&2; exit 2; }
make_docs=$1
cd "$(dirname "$0")/.."
logs=()
for log in build*/Testing/Temporary/LastTest.log; do [ -e "$log" ] && logs+=("$log"); done
[ ${#logs[@]} -gt 0 ] || { echo "tests-ran: no build folder holds a ctest run" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_docs" --cited "$PWD" >"$work/cited"
[ -s "$work/cited" ] || { echo "tests-ran: the docs name no test" >&2; exit 1; }

# Each log's tests that passed without a skip, by their ctest names.
for log in "${logs[@]}"; do
  awk '
    / Test: / { name = $3; skipped = 0 }
    /^\[  SKIPPED \]/ || /: Skipped$/ { skipped = 1 }
    /^Test Pass Reason:/ { skipped = 1 }
    /^Test Passed\./ { if (!skipped) print name }
  ' "$log"
done | sort -u >"$work/ran"
[ -s "$work/ran" ] || { echo "tests-ran: the build folders' runs show no test that passed" >&2; exit 1; }

missing=0
while IFS=$'\t' read -r name where; do
  case $name in
    row:*) pattern="^[A-Za-z]+/[A-Za-z]+Case\.[A-Za-z]+/${name#row:}\$" ;;
    *) pattern="^${name//./\\.}(/|\$)|/${name//./\\.}(/|\$)" ;;
  esac
  if ! grep -Eq "$pattern" "$work/ran"; then
    echo "tests-ran: $where names $name, which no build's run passed without skipping" >&2
    missing=$((missing + 1))
  fi
done <"$work/cited"
cited=$(wc -l <"$work/cited")
[ "$missing" -eq 0 ] || { echo "tests-ran: $missing of $cited named tests never ran" >&2; exit 1; }
echo "tests-ran: each of the $cited tests and rows the docs name ran in one of ${#logs[@]} builds"
