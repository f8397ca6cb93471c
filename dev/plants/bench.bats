# bench: its counts, and its budgets.
load common

@test "a program that fails under callgrind" {
  fake valgrind 'exit 1'
  run with_fakes ./dev.sh bench
  fails_with "failed under callgrind:"
}

@test "callgrind that writes no count" {
  fake valgrind 'exit 0'
  run with_fakes ./dev.sh bench
  fails_with "bench: no instruction count for"
}

@test "a count of 0" {
  # shellcheck disable=SC2016  # the fake's own script
  fake valgrind 'for a in "$@"; do case $a in --callgrind-out-file=*) echo "totals: 0" >"${a#*=}" ;; esac; done'
  run with_fakes ./dev.sh bench
  fails_with "bench: no ratio of '0' to '0'"
}

@test "a budget exceeded" {
  sed -i 's/ 0\.12$/ 0.05/' bench/run.sh
  run ./dev.sh bench
  fails_with "bench: budgets exceeded:"
}
