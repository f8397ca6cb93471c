# shellcheck shell=bash
# The learner's checks, sourced by dev.sh: the README stays short, and each
# patch of docs/exercises/, applied to a scratch copy of the tree, makes
# exactly the tests fail that docs/exercises.md names for it, while the
# page's command for one test runs one.
declare -g jobs  # dev.sh's, declared for shellcheck

# The most words the README may hold outside its code blocks.
readme_most_words=1500

# lint_readme: the README's words outside code blocks, at most that many.
lint_readme() {
  local words
  words=$(awk '/^```/ { code = !code; next } !code { n += NF } END { print n + 0 }' README.md) ||
    { echo "lint: cannot count the README's words" >&2; exit 1; }
  [ "$words" -le "$readme_most_words" ] ||
    { echo "lint: README.md holds $words words outside code blocks, more than $readme_most_words" >&2; exit 1; }
}

# exercise_names PATCH: the tests that docs/exercises.md names as failing
# for PATCH (a file name of docs/exercises/), one a line: the lines of each
# ```text block in the part of the page whose heading links to the patch,
# of which there must be one at least; a line "(none)" names none.
exercise_names() {
  awk -v patch="exercises/$1" '
    /^## / { mine = index($0, "(" patch ")") > 0; if (mine) found = 1; next }
    mine && /^```text$/ { names = 1; blocks++; next }
    names && /^```$/ { names = 0; next }
    names && NF && $0 != "(none)" { print }
    END { exit !(found && blocks) }' docs/exercises.md
}

# one_case_patterns: the pattern of each command of the page that runs one
# test (a line of a ```sh block: ctest ... -R 'PATTERN' ...), one a line.
one_case_patterns() {
  awk '/^```sh$/ { code = 1; next }
    /^```$/ { code = 0; next }
    code && /^ctest / && match($0, /-R \047[^\047]*\047/) { print substr($0, RSTART + 4, RLENGTH - 5) }' docs/exercises.md
}

# check_one_case BUILD PATTERN...: in the built tree BUILD, each PATTERN
# selects one test exactly.
check_one_case() {
  local build=$1 pattern listing count
  shift
  for pattern in "$@"; do
    listing=$(ctest --test-dir "$build" -N -R "$pattern") ||
      { echo "exercises: ctest cannot list the tests of $build" >&2; return 1; }
    count=$(sed -n 's/^Total Tests: //p' <<<"$listing")
    [ "$count" = 1 ] ||
      { echo "exercises: docs/exercises.md's command ctest -R '$pattern' runs ${count:-no} tests, not one" >&2; return 1; }
  done
}

# apply_failed PATCH: says in one line why PATCH does not apply to the
# tracked files, and what to do.
apply_failed() {
  local dirty=0
  git diff --quiet HEAD -- || dirty=$?
  if [ "$dirty" -eq 1 ]; then
    echo "exercises: $1 does not apply to your tracked files, which differ from HEAD: git stash, run this again, then git stash pop"
  elif [ "$dirty" -ne 0 ]; then
    echo "exercises: git cannot compare the tracked files with HEAD"
  elif git apply -R --check "docs/exercises/$1" 2>/dev/null; then
    echo "exercises: $1 is in HEAD already: run this on a checkout of a commit without your change"
  else
    echo "exercises: $1 does not apply to HEAD (git apply --check docs/exercises/$1 says why)"
  fi >&2
}

# check_exercise PATCH TOP: PATCH applied to a copy of the tracked files
# (TOP/tree.tar) in TOP/tree, built and tested; fails, saying how, unless
# the tests that fail are the ones the page names, and each of the
# caller's one_case patterns selects one test there.
check_exercise() {
  local patch=$1 top=$2 tree=$2/tree names count status=0
  local failed=$tree/build/Testing/Temporary/LastTestsFailed.log
  names=$(exercise_names "$patch") ||
    { echo "exercises: docs/exercises.md has no part whose heading links to exercises/$patch, with a \`\`\`text block" >&2; return 1; }
  sed '/^$/d' <<<"$names" >"$top/named" && sort -u -o "$top/named" "$top/named" || return 1
  rm -rf "$tree" && mkdir "$tree" && tar -xf "$top/tree.tar" -C "$tree" || return 1
  (cd "$tree" && git apply "$OLDPWD/docs/exercises/$patch") ||
    { echo "exercises: $patch does not apply to the tree" >&2; return 1; }
  if ! { cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$tree/build" -j "$jobs"; } >"$top/$patch.log" 2>&1; then
    tail -n 20 "$top/$patch.log" >&2
    echo "exercises: $patch: the patched tree does not build" >&2
    return 1
  fi
  ctest --test-dir "$tree/build" --no-tests=error -j "$jobs" >>"$top/$patch.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || [ -s "$failed" ] || {
    tail -n 20 "$top/$patch.log" >&2
    echo "exercises: $patch: ctest failed, and names no failing test" >&2
    return 1
  }
  # "N:NAME", and for a parameterized test "  # GetParam() = ..." after it
  touch "$failed"
  sed -e 's/^[0-9]*://' -e 's/  *# GetParam() = .*//' "$failed" >"$top/failed" &&
    sort -u -o "$top/failed" "$top/failed" || return 1
  if ! diff "$top/named" "$top/failed" >"$top/diff"; then
    echo "exercises: $patch: the tests that fail are not those docs/exercises.md names:" >&2
    sed -n -e 's/^< /  named, but passes: /p' -e 's/^> /  fails, but not named: /p' "$top/diff" >&2
    return 1
  fi
  check_one_case "$tree/build" "${one_case[@]}" || return 1
  count=$(wc -l <"$top/failed") || return 1
  echo "exercises: $patch: $count tests fail, those named and no other"
}

# check_exercises [PATCH...]: those patches of docs/exercises/, or every
# one, of which there must be one at least.
# shellcheck disable=SC2120  # lint checks them all
check_exercises() {
  local top patch patches=("$@") failed=() found one_case=()
  found=$(one_case_patterns) || { echo "exercises: cannot read docs/exercises.md" >&2; return 1; }
  [ -n "$found" ] || { echo "exercises: docs/exercises.md gives no command that runs one test" >&2; return 1; }
  mapfile -t one_case <<<"$found"
  if [ $# -eq 0 ]; then
    for patch in docs/exercises/*.patch; do [ -e "$patch" ] && patches+=("${patch##*/}"); done
  fi
  [ ${#patches[@]} -gt 0 ] || { echo "exercises: docs/exercises/ holds no patch" >&2; return 1; }
  # Where one does not apply, stops at once with one line, before any runs.
  for patch in "${patches[@]}"; do
    [ -f "docs/exercises/$patch" ] || { echo "exercises: docs/exercises/ holds no $patch" >&2; exit 1; }
    git apply --check "docs/exercises/$patch" 2>/dev/null || { apply_failed "$patch"; exit 1; }
  done
  temp_dir top
  git ls-files -z >"$top/files" && tar --null -T "$top/files" -cf "$top/tree.tar" || return 1
  for patch in "${patches[@]}"; do
    check_exercise "$patch" "$top" || failed+=("$patch")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "exercises: these patches do not fail as docs/exercises.md says: ${failed[*]}" >&2
    return 1
  fi
  echo "exercises: every patch fails the tests docs/exercises.md names"
}
