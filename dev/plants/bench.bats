# bench: its counts, and its budgets.
load common

@test "callgrind that fails, writes no count, or a count of 0" {
  # shellcheck disable=SC2016  # the fake's own script
  local zero='for a in "$@"; do case $a in --callgrind-out-file=*) echo "totals: 0" >"${a#*=}" ;; esac; done'
  # shellcheck disable=SC2034  # each_plant reads it
  cases=(
    "fake valgrind 'exit 1'" "failed under callgrind:"
    "fake valgrind 'exit 0'" "bench: no instruction count for"
    "fake valgrind '$zero'" "bench: no ratio of '0' to '0'"
  )
  each_plant with_fakes ./dev.sh bench
}

@test "a budget exceeded" {
  sed -i 's/ 0\.12$/ 0.05/' bench/run.sh
  run ./dev.sh bench
  fails_with "bench: budgets exceeded:"
}
