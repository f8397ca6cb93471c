# The platform table's one reader, and the probe of the suite's architectures.
load common

@test "a row with a field too few, a key of two rows" {
  local list='./dev.sh list test-arch'
  cases=(
    "a row with a field too few"
    "sed -i '0,/^linux[[:space:]]/{/^linux[[:space:]]/s/[[:space:]]*[^[:space:]]*\$//}' cmake/platforms.txt && $list"
    "fields, its heading"
    "a key of two rows" "sed -i '0,/^linux[[:space:]]/{/^linux[[:space:]]/p}' cmake/platforms.txt && $list"
    "the key has two rows"
  )
  plants "${cases[@]}"
}

@test "no Release file of the suite in apt's lists" {
  mkdir -p "$BATS_TEST_TMPDIR/lists"
  echo "Dir::State::Lists \"$BATS_TEST_TMPDIR/lists/\";" >"$BATS_TEST_TMPDIR/apt.conf"
  APT_CONFIG=$BATS_TEST_TMPDIR/apt.conf run ./dev.sh list test-arch
  fails_with "hold no Release file of"
}

@test "the clone keeps its link to the set-up between plants" {
  run test -d setup/lua-source
  assert_success
}
