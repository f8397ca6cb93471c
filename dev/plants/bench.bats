# bench: its counts, and its budgets.
load common

@test "callgrind that fails, writes no count, or a count of 0" {
  # shellcheck disable=SC2016  # the fake's own script
  local zero='for a in "$@"; do case $a in --callgrind-out-file=*) echo "totals: 0" >"${a#*=}" ;; esac; done'
  local bench='with_fakes ./dev.sh bench'
  cases=(
    "callgrind fails" "fake valgrind 'exit 1' && $bench" "failed under callgrind:"
    "callgrind writes no count" "fake valgrind 'exit 0' && $bench" "bench: no instruction count for"
    "callgrind counts 0" "fake valgrind '$zero' && $bench" "bench: no ratio of '0' to '0'"
  )
  plants "${cases[@]}"
}

@test "a budget exceeded" {
  sed -i 's/ 0\.12$/ 0.05/' bench/run.sh
  run ./dev.sh bench
  fails_with "bench: budgets exceeded:"
}
