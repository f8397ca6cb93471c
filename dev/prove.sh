# shellcheck shell=bash disable=SC2154
# The proofs of the release's checks, sourced by dev.sh: each fault that a
# check exists for, planted in a scratch clone of the tree (or in a changed
# copy of an artefact), must make the check fail with its own message.
# docs/release.md gives the table. ./dev.sh prove-checks runs the plants
# that need no whole release; with --all, those that build packages too.
# It uses temp_dir, setup, the release's functions and their packages from
# dev.sh and dev/release.sh.

# prove_checks [--all]: every plant, on a clone of the last commit; fails,
# naming each, when a plant does not give its message. prove_checks --call
# FUNCTION ARGS... (its own use, in the clone): FUNCTION of dev.sh's.
prove_checks() {
  if [ "${1:-}" = --call ]; then
    shift
    "$@"
    return
  fi
  local all=
  case "$*" in
    '') ;;
    --all) all=yes ;;
    *) echo "usage: ./dev.sh prove-checks [--all]" >&2; exit 2 ;;
  esac
  install_packages "${packages[@]}" "${release_packages[@]}" shellcheck
  local top start=$SECONDS commit setup_dir
  commit=$(git rev-parse --short HEAD) || { echo "prove-checks: the tree is no git clone" >&2; exit 1; }
  temp_dir top
  prove_top=$top prove_tree=$top/tree prove_failed=() prove_count=0
  git clone -q . "$prove_tree"
  setup_dir=$(cd "$setup" && pwd -P) || exit 1
  ln -s "$setup_dir" "$prove_tree/setup"
  prove_base=$(git -C "$prove_tree" rev-parse HEAD) || exit 1
  echo "prove-checks: the plants of the commit $commit, in a clone of it"
  prove_cheap
  [ -z "$all" ] || prove_all
  echo "prove-checks: $prove_count plants in $((SECONDS - start)) s"
  if [ ${#prove_failed[@]} -gt 0 ]; then
    echo "prove-checks: these plants did not fail as they should:" >&2
    printf '  %s\n' "${prove_failed[@]}" >&2
    exit 1
  fi
  echo "prove-checks: every plant failed with its message"
}

# plant NAME MESSAGE COMMAND...: COMMAND, run in the clone, must fail and
# print the line MESSAGE (a fixed string, part of a line); the clone is
# then put back to the commit it was made of (commit_all: a plant that the
# release must take from git).
plant() {
  local name=$1 message=$2 status=0 log line
  shift 2
  log=$prove_top/plant.log
  (cd "$prove_tree" && "$@") >"$log" 2>&1 </dev/null || status=$?
  prove_count=$((prove_count + 1))
  line=$(grep -F -m1 -- "$message" "$log") || line=
  if [ "$status" -ne 0 ] && [ -n "$line" ]; then
    echo "  failed as it should: $name: $line"
  else
    echo "  NOT PROVEN: $name: status $status; the last lines of its output:" >&2
    tail -n 8 "$log" >&2
    prove_failed+=("$name")
  fi
  git -C "$prove_tree" reset -q --hard "$prove_base"
  rm -rf "${prove_top:?}/bin"
}

# commit_all: the clone's changes committed, for what the release takes
# from its history.
commit_all() {
  git -c user.name=proof -c user.email=proof@invalid commit -q -a -m "the plant"
}

# in_clone COMMAND...: COMMAND in the clone, which must pass: the
# unchanged tree, or an artefact that the plants then change.
in_clone() {
  (cd "$prove_tree" && "$@") >"$prove_top/run.log" 2>&1 </dev/null ||
    { tail -n 20 "$prove_top/run.log" >&2; echo "prove-checks: $* fails on the unchanged tree" >&2; exit 1; }
}

# edit FILE SED-SCRIPT: the clone's FILE changed by sed, which must change it.
edit() {
  local file=$prove_tree/$1
  cp "$file" "$prove_top/before"
  sed -i "$2" "$file"
  cmp -s "$file" "$prove_top/before" && { echo "prove-checks: '$2' does not change $1" >&2; exit 1; }
  return 0
}

# fake TOOL SCRIPT: TOOL, on the PATH of the plant's command, as the shell
# script SCRIPT; REAL names the real one in it.
fake() {
  local real
  real=$(command -v "$1") || real=/bin/false
  mkdir -p "$prove_top/bin"
  printf '#!/bin/sh\nREAL=%s\n%s\n' "$real" "$2" >"$prove_top/bin/$1"
  chmod 755 "$prove_top/bin/$1"
}

# with_fakes COMMAND...: COMMAND with the fakes first on PATH.
with_fakes() {
  PATH=$prove_top/bin:$PATH "$@"
}

# call FUNCTION ARGS...: one of dev.sh's functions, in the clone.
call() {
  ./dev.sh prove-checks --call "$@"
}

# released FUNCTION ARGS...: FUNCTION under the release's environment.
released() {
  release_environment
  "$@"
}

# The plants that need no whole release; the release's are bats files
# (dev/plants).
prove_cheap() {
  echo "prove-checks: the platform table's one reader, and the probe of the suite's architectures"
  plant "a row with a field too few" "fields, its heading" \
    eval 'sed -i "0,/^linux[[:space:]]/{/^linux[[:space:]]/s/[[:space:]]*[^[:space:]]*\$//}" cmake/platforms.txt && ./dev.sh list test-arch'
  plant "a key of two rows" "the key has two rows" \
    eval 'sed -i "0,/^linux[[:space:]]/{/^linux[[:space:]]/p}" cmake/platforms.txt && ./dev.sh list test-arch'
  # shellcheck disable=SC2016  # expanded in the plant, where prove_top is set
  plant "no Release file of the suite in apt's lists" "hold no Release file of" \
    eval 'mkdir -p "$prove_top/lists" && echo "Dir::State::Lists \"$prove_top/lists/\";" >"$prove_top/apt.conf" &&
      APT_CONFIG=$prove_top/apt.conf ./dev.sh list test-arch'
  echo "prove-checks: the version, the date and the facts other files repeat"
  plant "the changelog's date not found" "debian/changelog's newest entry has no Timestamp" \
    eval 'sed -i "0,/^ -- /s/>  .*/>  no date/" debian/changelog && ./dev.sh prove-checks --call released true'
  plant "a version without its revision" "is not VERSION-REVISION" \
    eval 'sed -i "1s/(\([^-]*\)-[^)]*)/(\1)/" debian/changelog && ./dev.sh prove-checks --call project_version'
  plant "no debian/changelog" "dev.sh: dpkg-parsechangelog cannot read Version from debian/changelog" \
    eval 'rm debian/changelog && ./dev.sh prove-checks --call project_version'
  # shellcheck disable=SC2016  # the fake's own script
  fake dpkg-parsechangelog 'case "$*" in *Timestamp) echo soon ;; *) exec "$REAL" "$@" ;; esac'
  plant "a changelog time that is not a number" "dev.sh: debian/changelog's newest entry gives no time: 'soon'" \
    with_fakes call released true
  plant "SOURCE_DATE_EPOCH not a time" "SOURCE_DATE_EPOCH from the environment is not a time" \
    env SOURCE_DATE_EPOCH=yesterday ./dev.sh prove-checks --call set_source_date_epoch
  plant "project()'s version differs" "lint: CMakeLists.txt's project() gives version" \
    eval 'sed -i "s/^project(lua-hosts VERSION [^ ]*/project(lua-hosts VERSION 9.9.9/" CMakeLists.txt &&
      ./dev.sh prove-checks --call release_facts'
  plant "a man page's date differs" "lint: man/meanhost.1 is dated" \
    eval 'sed -i "/^\.TH/s/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]/1999-01-01/" man/meanhost.1 &&
      ./dev.sh prove-checks --call release_facts'
  plant "no man page" "lint: no man page in man/" \
    eval 'rm man/*.1 && ./dev.sh prove-checks --call release_facts'
  plant "LICENSE without its copyright line" "lint: LICENSE has no copyright line" \
    eval 'sed -i "/^Copyright (c) /d" LICENSE && ./dev.sh prove-checks --call release_facts'
  plant "debian/copyright's holder differs" "lint: debian/copyright does not give LICENSE's copyright" \
    eval 'sed -i "s/^Copyright: \(.*\)/Copyright: \1 and others/" debian/copyright &&
      ./dev.sh prove-checks --call release_facts'
  plant "a README too long" "lint: README.md holds" \
    eval 'sed -n "/^## How values/,/^## In your own/p" README.md >more.md && cat more.md >>README.md &&
      ./dev.sh prove-checks --call lint_readme'
  plant "an exercise names a test that passes" "exercises: mul.patch: the tests that fail are not those" \
    eval 'sed -i "s|^Table/SumhostCase.OutputAndStatus/Sum\$|&Twice|" docs/exercises.md &&
      ./dev.sh prove-checks --call check_exercises mul.patch'
  plant "an exercise's change made in the working tree" \
    "exercises: mul.patch does not apply to your tracked files, which differ from HEAD" \
    eval 'git apply docs/exercises/mul.patch && ./dev.sh prove-checks --call check_exercises'
  plant "an exercise's change committed" "exercises: stderr.patch is in HEAD already" \
    eval 'git apply docs/exercises/stderr.patch && commit_all && ./dev.sh prove-checks --call check_exercises'
  plant "the one-case command runs two tests" "exercises: docs/exercises.md's command ctest -R" \
    eval 'sed -i "s|SumhostCase.OutputAndStatus/Sum( .\$)|ErrorValueNotAString|" docs/exercises.md &&
      ./dev.sh prove-checks --call check_exercises minmax.patch'

  echo "prove-checks: bench"
  fake valgrind 'exit 1'
  plant "a program that fails under callgrind" "failed under callgrind:" with_fakes ./dev.sh bench
  fake valgrind 'exit 0'
  plant "callgrind that writes no count" "bench: no instruction count for" with_fakes ./dev.sh bench
  # shellcheck disable=SC2016  # the fake's own script
  fake valgrind 'for a in "$@"; do case $a in --callgrind-out-file=*) echo "totals: 0" >"${a#*=}" ;; esac; done'
  plant "a count of 0" "bench: no ratio of '0' to '0'" with_fakes ./dev.sh bench
  plant "a budget exceeded" "bench: budgets exceeded:" \
    eval 'sed -i "s/ 0\.12\$/ 0.05/" bench/run.sh && ./dev.sh bench'

  echo "prove-checks: lint"
  plant "a source file not as clang-format formats it" "code should be clang-formatted" \
    eval 'sed -i "0,/^  /s/^  /      /" host/frame.cpp && ./dev.sh lint'
  plant "no C++ source" "lint: no C++ source to check" eval 'git rm -q "*.cpp" && ./dev.sh lint'
  plant "no man page built" "lint: no man page to check" \
    eval 'rm -rf build/man && ./dev.sh prove-checks --call lint_man'
  # shellcheck disable=SC2016  # the planted line, as it is written
  plant "a masked status in a shell script" "SC2312" \
    eval 'echo "ls \"\$(false)\" >/dev/null" >>bench/run.sh && ./dev.sh prove-checks --call lint_shell'
  plant "a man page with an unknown request" "macro 'XX' not defined" \
    eval 'echo ".XX" >>man/sumhost.1 && cmake --preset default >/dev/null && ./dev.sh prove-checks --call lint_man'
}

# The plants that need a long run: clang-tidy, and bench's peak memory.
# The release's are bats files (dev/plants/full).
prove_all() {
  echo "prove-checks: clang-tidy"
  plant "a redundant expression" "lint: clang-tidy finds faults, or cannot check" \
    eval 'sed -i "s/^    stdout_errno = errno;/    stdout_errno = errno == errno ? errno : 0;/" host/frame.cpp &&
      ./dev.sh lint'

  echo "prove-checks: bench's peak memory"
  plant "/usr/bin/time that fails" "failed under /usr/bin/time" \
    eval 'sed -i "s|/usr/bin/time -o|/usr/bin/time --no-such-option -o|" bench/run.sh && ./dev.sh bench'
  plant "a peak memory that is not a number" "bench: no peak memory for" \
    eval 'sed -i "s|-f %M|-f KiB%M|" bench/run.sh && ./dev.sh bench'
}

# lint_shell: the shell scripts' checker, with its optional check for
# statuses that a pipeline or a substitution masks.
lint_shell() {
  shellcheck -x -o check-extra-masked-returns dev.sh dev/*.sh .ci/run bench/run.sh
}

# lint_man: the man pages as CMake built them, with no warning from groff.
lint_man() {
  local page warnings pages=0
  for page in build/man/*.1; do
    [ -e "$page" ] || continue
    warnings=$(groff -ww -z -man "$page" 2>&1) || warnings="groff fails on $page: $warnings"
    [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
    pages=$((pages + 1))
  done
  [ "$pages" -gt 0 ] || { echo "lint: no man page to check" >&2; exit 1; }
}
