# shellcheck shell=bash
# What the release plants share until dev/plants/common.bash holds it: a
# clone of HEAD in the file's temporary folder, setup/ linked to the
# tree's own, put back after each plant; fakes of tools; call, a function
# of dev.sh's or of a file it sources, in the clone.
bats_load_library bats-support
bats_load_library bats-assert

setup_file() {
  local top entry
  top=$(git -C "$BATS_TEST_DIRNAME" rev-parse --show-toplevel)
  export CLONE=$BATS_FILE_TMPDIR/clone
  git clone -q "$top" "$CLONE"
  # A folder of links, which git ignores as it does the tree's own.
  mkdir "$CLONE/setup"
  for entry in "$top"/setup/*; do ln -s "$(readlink -f "$entry")" "$CLONE/setup/"; done
  BASE=$(git -C "$CLONE" rev-parse HEAD)
  export BASE
  cd "$CLONE" && file_setup
}

setup() { cd "$CLONE" || return 1; }

teardown() {
  git -C "$CLONE" reset -q --hard "$BASE"
  git -C "$CLONE" clean -q -f -d
}

fake() {
  local real
  real=$(command -v "$1") || real=/bin/false
  mkdir -p "$BATS_TEST_TMPDIR/bin"
  printf '#!/bin/sh\nREAL=%s\n%s\n' "$real" "$2" >"$BATS_TEST_TMPDIR/bin/$1"
  chmod 755 "$BATS_TEST_TMPDIR/bin/$1"
}

with_fakes() { PATH=$BATS_TEST_TMPDIR/bin:$PATH "$@"; }

call() { ./dev.sh prove-checks --call "$@"; }

commit_all() { git -c user.name=plant -c user.email=plant@invalid commit -q -a -m "the plant"; }

# version: the version of the release, as debian/changelog gives it.
version() { call project_version; }
