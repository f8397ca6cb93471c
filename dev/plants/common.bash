# shellcheck shell=bash
# What every plant shares, loaded by each file of dev/plants with
# `load common` (`load ../common` from dev/plants/full): a clone of HEAD in
# the file's temporary folder, setup/ linked to the tree's own, in which
# each plant runs and which is put back after it; fakes of tools; call,
# one of dev.sh's functions in the clone; and plants, a table of cases.

bats_load_library bats-support
bats_load_library bats-assert

# The clone, made once for the file; BASE is the commit it was made of.
setup_file() {
  local top setup_dir
  top=$(git -C "$BATS_TEST_DIRNAME" rev-parse --show-toplevel)
  setup_dir=$(cd "$top/setup" && pwd -P)
  export CLONE=$BATS_FILE_TMPDIR/clone
  git clone -q "$top" "$CLONE"
  ln -s "$setup_dir" "$CLONE/setup"
  BASE=$(git -C "$CLONE" rev-parse HEAD)
  export BASE
  cd "$CLONE" || return 1
  # A file's own set-up, where it has one.
  if declare -F file_setup >/dev/null; then file_setup; fi
}

# Each plant starts in the clone, with no fake.
setup() {
  cd "$CLONE" || return 1
}

# The clone put back: tracked files as BASE has them (a plant may commit),
# and nothing left that git neither tracks nor ignores but the link setup
# (kept, as git may see a link there); the build folders stay, for the next plant.
teardown() {
  git -C "$CLONE" reset -q --hard "$BASE"
  git -C "$CLONE" clean -q -f -d -e /setup
}

# fake TOOL SCRIPT: TOOL, for with_fakes, as the shell script SCRIPT, in
# which REAL names the real one (/bin/false where there is none).
fake() {
  local real
  real=$(command -v "$1") || real=/bin/false
  mkdir -p "$BATS_TEST_TMPDIR/bin"
  printf '#!/bin/sh\nREAL=%s\n%s\n' "$real" "$2" >"$BATS_TEST_TMPDIR/bin/$1"
  chmod 755 "$BATS_TEST_TMPDIR/bin/$1"
}

# with_fakes COMMAND...: COMMAND with the fakes first on PATH.
with_fakes() {
  PATH=$BATS_TEST_TMPDIR/bin:$PATH "$@"
}

# call FUNCTION ARGS...: FUNCTION of dev.sh, or else of a file it sources
# (dev/*.sh whose first line is a shellcheck directive), in the clone.
call() {
  bash -c 'source ./dev.sh && if ! declare -F "$1" >/dev/null; then
      for f in dev/*.sh; do
        case $(head -n 1 "$f") in "# shellcheck shell=bash"*) source "$f" ;; esac
      done
    fi && "$@"' call "$@"
}

# fails_with LINE: the plant's run failed and printed LINE (part of a line
# of its output), which bats then shows.
fails_with() {
  local line
  assert_failure
  assert_output --partial "$1"
  # shellcheck disable=SC2154  # bats's run sets output
  line=$(grep -F -m 1 -- "$1" <<<"$output")
  echo "#   $line" >&3
}

# plants NAME PLANT LINES...: each case three words: NAME; PLANT, a line
# of shell run in the clone, which must fail and print each line of LINES.
# After each, the clone is put back, with no fake, and the file's own
# plant_reset run where it has one. Every case runs; each that does not
# fail so names itself, and fails the test.
plants() {
  local failed=0 want line
  if [ $# -eq 0 ] || [ $(($# % 3)) -ne 0 ]; then
    echo "plants: no cases, or not three words each"
    return 1
  fi
  while [ $# -gt 0 ]; do
    run eval "$2"
    while IFS= read -r want; do
      # shellcheck disable=SC2154  # bats's run sets status
      if [ "$status" -ne 0 ] && line=$(grep -F -m 1 -- "$want" <<<"$output"); then
        echo "#   $1: $line" >&3
      else
        printf 'plant "%s": status %s, and not failed with "%s"; its output:\n%s\n' "$1" "$status" "$want" "$output"
        failed=1
      fi
    done <<<"$3"
    teardown
    rm -rf "${BATS_TEST_TMPDIR:?}/bin"
    if declare -F plant_reset >/dev/null; then plant_reset; fi
    shift 3
  done
  return "$failed"
}

# commit_all: the clone's changes committed, for a check that reads HEAD.
commit_all() {
  git -c user.name=plant -c user.email=plant@invalid commit -q -a -m "the plant"
}

# version: the release's version, as debian/changelog gives it.
version() {
  call project_version
}
