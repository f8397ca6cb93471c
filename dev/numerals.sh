#!/usr/bin/env bash
# dev/numerals.sh BUILD_DIR: changes each numeral of the docs, one
# at a time, in a copy of the tree, and runs the docs test on the copy; the
# test must fail for every numeral but those the rule of names sets apart.
# Needs BUILD_DIR's
# program_tests and make_docs; leaves the tree as it is.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: dev/numerals.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
tests=$build/tests/program_tests
make_docs=$build/bin/make_docs
for program in "$tests" "$make_docs"; do
  [ -x "$program" ] || { echo "prove-numerals: no $program: build it first" >&2; exit 1; }
done
jobs=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# copy DIR: the tracked files of the tree, as they are now, into DIR.
copy() {
  mkdir -p "$1"
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$1"
}

# docs_test TREE [FILE]: the docs test on TREE (on FILE of it alone, where
# given); its status.
docs_test() {
  DOCS_TREE=$1 DOCS_ONLY=${2:-} "$tests" --gtest_filter='Docs.*:-Docs.EveryTestNamedExists' >"$1.log" 2>&1
}

copy "$work/tree"
if ! docs_test "$work/tree"; then
  cat "$work/tree.log" >&2
  echo "prove-numerals: the docs test fails on the unchanged tree" >&2
  exit 1
fi
"$make_docs" --numerals "$work/tree" >"$work/numerals"

# The listing against a count of its own: every file of the docs, and in
# each as many numerals as grep finds (the sources' code is not prose, so
# there only the listing says which are the comments').
list=$(git ls-files README.md 'docs/*.md' 'man/*.1' packaging/README-windows.txt)
mapfile -t docs <<<"$list"
[ -n "${docs[0]}" ] || { echo "prove-numerals: git lists no file of the docs" >&2; exit 1; }
for file in "${docs[@]}"; do
  found=$(grep -o '[0-9][0-9]*' "$file" | wc -l) || found=0
  listed=$(awk -F'\t' -v f="$file" '$1 == f' "$work/numerals" | wc -l)
  if [ "$found" -ne "$listed" ]; then
    echo "prove-numerals: $file holds $found numerals, and the docs test reads $listed" >&2
    exit 1
  fi
done
for folder in host sumhost meanhost; do
  grep -q "^$folder/" "$work/numerals" || { echo "prove-numerals: no numeral read in $folder/" >&2; exit 1; }
done

# Each numeral's job changes its last digit (9 becomes 0), in the tree of
# xargs's process slot, runs the test, puts the file back, and writes the
# numeral with "fails" or "passes".
change() {
  local tree=$work/tree$SLOT file at digits held changed status=passes
  IFS=$'\t' read -r file at digits held <<<"$1"
  [ -d "$tree" ] || copy "$tree"
  changed=${digits%?}$(((${digits: -1} + 1) % 10))
  cp "$tree/$file" "$tree.saved"
  { head -c "$at" "$tree.saved"; printf %s "$changed"; tail -c +$((at + ${#digits} + 1)) "$tree.saved"; } \
    >"$tree/$file"
  docs_test "$tree" "$file" || status=fails
  cp "$tree.saved" "$tree/$file"
  printf '%s\t%s\t%s\t%s\t%s\n' "$file" "$at" "$digits" "$held" "$status"
}
export -f change copy docs_test
export work tests
# shellcheck disable=SC2016  # the job's own argument
xargs -d '\n' -n 1 -P "$jobs" --process-slot-var=SLOT bash -euo pipefail -c 'change "$1"' change \
  <"$work/numerals" >"$work/results" || { echo "prove-numerals: a job failed" >&2; exit 1; }
results=$(wc -l <"$work/results")
numerals=$(wc -l <"$work/numerals")
if [ "$results" -ne "$numerals" ]; then
  echo "prove-numerals: not every numeral was changed" >&2
  exit 1
fi

# A numeral that only ./dev.sh docs or a quoted source holds must fail the
# test; one that names may pass.
awk -F'\t' '
  { changed++ }
  $4 == "written" || $4 == "quoted" || $4 == "-" {
    held++
    if ($5 == "fails") failed++; else { lost++; print "prove-numerals: " $1 " at byte " $2 ": " $3 " (" $4 ") changed, and the docs test passes" > "/dev/stderr" }
    next
  }
  $4 == "compiled code" { code++; next }
  { names++; if ($5 == "fails") names_failed++ }
  END {
    printf "prove-numerals: %d numerals changed one at a time: %d held (written or quoted), of which %d failed the docs test; %d set apart by the rule of names (%d of them failed it all the same); %d in code that the build compiles from a page\n", changed, held, failed, names, names_failed, code
    exit lost > 0 || changed == 0
  }' "$work/results"
