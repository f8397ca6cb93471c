# The plants of the development side that build more: clang-tidy over every
# source, and bench's peak memory.
load ../common

@test "a redundant expression" {
  sed -i 's/^    stdout_errno = errno;/    stdout_errno = errno == errno ? errno : 0;/' host/frame.cpp
  run ./dev.sh lint
  fails_with "lint: clang-tidy finds faults, or cannot check"
}

@test "/usr/bin/time that fails, a peak memory that is not a number" {
  cases=(
    "/usr/bin/time fails" "sed -i 's|/usr/bin/time -o|/usr/bin/time --no-such-option -o|' bench/run.sh && ./dev.sh bench"
    "failed under /usr/bin/time"
    "a peak memory that is not a number" "sed -i 's|-f %M|-f KiB%M|' bench/run.sh && ./dev.sh bench"
    "bench: no peak memory for"
  )
  plants "${cases[@]}"
}
