#!/usr/bin/env bash
# Counts instructions with callgrind and peak memory with /usr/bin/time, for
# both link modes of the Lua library, and writes results.md and scaling.png
# into build-bench/; with --record first, copies them over the recorded
# bench/results.md and bench/scaling.png too. Exits with status 1, naming
# them, when budgets are exceeded. Run it through ./dev.sh bench, which
# installs the tools and gives, as arguments, the cmake options that build
# the programs as their packages are built.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD
out_dir=$root/build-bench
record=
if [ "${1:-}" = --record ]; then
  record=yes
  shift
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake_options=("$@")
jobs=$(nproc)
N=100000   # calls in the per-call loops
default_mode=static   # the link mode CMake uses unless told otherwise

build_mode() {  # shared|static
  local dir=$out_dir/$1 static=OFF
  [ "$1" = static ] && static=ON
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOST_TESTS=OFF \
    -DHOST_LUA_STATIC=$static "${cmake_options[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target sumhost meanhost bench_floor bench_floor_sum bench_floor_mean >/dev/null
}
build_mode shared
build_mode static

# instructions PROGRAM SCRIPTNAME SCRIPT [ARGS...]: whole-process count, run
# in a fresh directory holding the script, standard input at end of file.
instructions() {
  local program=$1 name=$2 script=$3
  shift 3
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX")
  [ -n "$name" ] && printf '%s' "$script" >"$dir/$name"
  if ! (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$dir/cg.out" \
    "$program" "$@" </dev/null >/dev/null 2>"$dir/valgrind.log"); then
    echo "bench: $program failed under callgrind:" >&2
    cat "$dir/valgrind.log" >&2
    exit 1
  fi
  count "$dir/cg.out" "$program"
}

# count FILE PROGRAM: the total of a callgrind output; fails without one.
count() {
  local total
  total=$(awk '/^totals:/ { print $2 }' "$1" 2>/dev/null) || total=
  case $total in
    '' | *[!0-9]*) echo "bench: no instruction count for $2" >&2; exit 1 ;;
  esac
  echo "$total"
}

# peak_kib PROGRAM SCRIPTNAME SCRIPT [ARGS...]: median maximum resident size of 21 runs
# (it varies by a few hundred KiB from run to run).
peak_kib() {
  local program=$1 name=$2 script=$3 dir kib
  shift 3
  dir=$(mktemp -d "$work/mem.XXXXXX")
  [ -n "$name" ] && printf '%s' "$script" >"$dir/$name"
  for ((run = 0; run < 21; run++)); do
    (cd "$dir" && /usr/bin/time -o "$dir/kib" -f %M "$program" "$@" </dev/null >/dev/null) ||
      { echo "bench: $program failed under /usr/bin/time" >&2; exit 1; }
    cat "$dir/kib" >>"$dir/runs"
  done
  sort -n "$dir/runs" >"$dir/sorted"
  kib=$(sed -n 11p "$dir/sorted")
  case $kib in
    '' | *[!0-9]*) echo "bench: no peak memory for $program" >&2; exit 1 ;;
  esac
  echo "$kib"
}

# script_of PROGRAM: sets name and script to the start-up script it runs.
script_of() {
  if [ "$1" = sumhost ]; then name=add.lua script=$add_lua; else name=avg.lua script=""; fi
}

# ratio A B: A / B, to three places; fails, naming them, unless both are
# numbers and B is not 0.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a !~ /^[0-9]+(\.[0-9]+)?$/ || b !~ /^[0-9]+(\.[0-9]+)?$/ || b + 0 == 0) exit 1
    printf "%.3f", a / b }' || { echo "bench: no ratio of '$1' to '$2'" >&2; exit 1; }
}
per_call() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.1f", (a - b) / n }'; }
verdict() { awk -v r="$1" -v max="$2" 'BEGIN { print (r + 0 <= max + 0 ? "within" : "OVER") }'; }
# budget TEXT RATIO MAX: one row of the budgets' table; a budget exceeded is
# also named in $work/over.
budget() {
  local v
  v=$(verdict "$2" "$3")
  echo "| $1 ≤ $3 | $2 | $v |"
  [ "$v" = within ] || echo "$1: $2, over $3" >>"$work/over"
}

add_lua='function add(a, b) return a + b end'
loop="for i = 1, $N do average(1, 2, 3, 4, 5) end"
# Same results as the host's: a non-number counts as 0 and still counts in n.
pure_avg='function average(...)
  local n = select("#", ...)
  local total = 0
  for i = 1, n do
    total = total + (tonumber((select(i, ...))) or 0)
  end
  return total / n, total
end
'
# The first form that comes to mind, which raises an error on a non-number.
plain_avg='function average(...)
  local n = select("#", ...)
  local total = 0
  for i = 1, n do total = total + select(i, ...) end
  return total / n, total
end
'
lua_cmd="function add(a, b) return a + b end print(add(10, 15))"

{
  today=$(date -u +%Y-%m-%d)
  machine=$(uname -m)
  cpu=$(grep -m1 'model name' /proc/cpuinfo) || cpu=": an unnamed processor"
  cpu=${cpu#*:} cpu=${cpu# }
  echo "Measured $today on $jobs cores of $machine, $cpu."
  echo
  declare -A start c_floor c_host c_pure c_plain  # by program_mode, or by mode
  echo "### Start-up, whole process (instructions)"
  echo
  echo "Each program against the minimal host that takes the same steps (its floor), in the same link mode."
  echo
  echo "| program | shared Lua | static Lua | shared / floor | static / floor |"
  echo "|---|---:|---:|---:|---:|"
  for p in sumhost meanhost; do
    script_of $p
    sh=$(instructions "$out_dir/shared/bin/$p" $name "$script")
    st=$(instructions "$out_dir/static/bin/$p" $name "$script")
    fsh=$(instructions "$out_dir/shared/bin/bench_floor_${p%host}" $name "$script")
    fst=$(instructions "$out_dir/static/bin/bench_floor_${p%host}" $name "$script")
    start[${p}_shared]=$(ratio "$sh" "$fsh")
    start[${p}_static]=$(ratio "$st" "$fst")
    echo "| \`$p\` | $sh | $st | ${start[${p}_shared]} | ${start[${p}_static]} |"
    echo "| its floor: \`bench_floor_${p%host}\` | $fsh | $fst | 1.000 | 1.000 |"
  done
  i_floor=$(instructions "$out_dir/shared/bin/bench_floor" "" "")
  i_floor_static=$(instructions "$out_dir/static/bin/bench_floor" "" "")
  lua=$(command -v lua5.1) || { echo "bench: no lua5.1" >&2; exit 1; }
  i_lua=$(instructions "$lua" "" "" -e "$lua_cmd")
  echo "| bare floor: state, libraries, close | $i_floor | $i_floor_static | | |"
  echo "| \`lua5.1 -e\` add(10, 15), shared | $i_lua | | | |"
  echo
  echo "### One call of average(1, 2, 3, 4, 5) (instructions per call, loop of $N)"
  echo
  for m in shared static; do
    mean=$out_dir/$m/bin/meanhost
    f=$out_dir/$m/bin/bench_floor
    f_empty=$(instructions "$f" s.lua "" s.lua)
    f_loop=$(instructions "$f" s.lua "$loop" s.lua)
    c_floor[$m]=$(per_call "$f_loop" "$f_empty" $N)
    m_empty=$(instructions "$mean" avg.lua "")
    m_loop=$(instructions "$mean" avg.lua "$loop")
    p_empty=$(instructions "$mean" avg.lua "$pure_avg")
    p_loop=$(instructions "$mean" avg.lua "$pure_avg$loop")
    q_empty=$(instructions "$mean" avg.lua "$plain_avg")
    q_loop=$(instructions "$mean" avg.lua "$plain_avg$loop")
    c_host[$m]=$(per_call "$m_loop" "$m_empty" $N)
    c_pure[$m]=$(per_call "$p_loop" "$p_empty" $N)
    c_plain[$m]=$(per_call "$q_loop" "$q_empty" $N)
  done
  echo "| callee | shared Lua | static Lua | \`average\` / this, shared | static |"
  echo "|---|---:|---:|---:|---:|"
  echo "| \`average\` in \`meanhost\` | ${c_host[shared]} | ${c_host[static]} | 1.000 | 1.000 |"
  declare -A r_floor r_pure r_plain
  for m in shared static; do
    r_floor[$m]=$(ratio "${c_host[$m]}" "${c_floor[$m]}")
    r_pure[$m]=$(ratio "${c_host[$m]}" "${c_pure[$m]}")
    r_plain[$m]=$(ratio "${c_host[$m]}" "${c_plain[$m]}")
  done
  echo "| C function that only returns two numbers (floor) | ${c_floor[shared]} | ${c_floor[static]} | ${r_floor[shared]} | ${r_floor[static]} |"
  echo "| pure-Lua average with select and tonumber (same results), run by \`meanhost\` | ${c_pure[shared]} | ${c_pure[static]} | ${r_pure[shared]} | ${r_pure[static]} |"
  echo "| pure-Lua average with select alone (errors on non-numbers) | ${c_plain[shared]} | ${c_plain[static]} | ${r_plain[shared]} | ${r_plain[static]} |"
  mean=$out_dir/$default_mode/bin/meanhost
  mode_floor=$out_dir/$default_mode/bin/bench_floor
  echo
  echo "### Scaling with the number of arguments (instructions per call)"
  echo
  echo "| arguments | \`average\` ($default_mode) | floor | \`average\` less floor | per argument |"
  echo "|---:|---:|---:|---:|---:|"
  : >"$work/scaling.dat"
  for k in 1 10 100 1000 7000; do
    n=$((200000 / k)); [ $n -lt 200 ] && n=200
    setup="local t = {} for i = 1, $k do t[i] = i end local unpack = unpack "
    body="for i = 1, $n do average(unpack(t)) end"
    a0=$(instructions "$mean" avg.lua "$setup")
    a1=$(instructions "$mean" avg.lua "$setup$body")
    b0=$(instructions "$mode_floor" s.lua "$setup" s.lua)
    b1=$(instructions "$mode_floor" s.lua "$setup$body" s.lua)
    ca=$(per_call "$a1" "$a0" $n)
    cb=$(per_call "$b1" "$b0" $n)
    own=$(awk -v a="$ca" -v b="$cb" 'BEGIN { printf "%.1f", a - b }')
    each=$(awk -v o="$own" -v k="$k" 'BEGIN { printf "%.1f", o / k }')
    echo "| $k | $ca | $cb | $own | $each |"
    echo "$k $ca $cb $own" >>"$work/scaling.dat"
  done
  echo
  echo "### Peak memory (maximum resident set, KiB, median of 21 runs)"
  echo
  echo "| program | shared Lua | static Lua | shared / floor | static / floor |"
  echo "|---|---:|---:|---:|---:|"
  for p in sumhost meanhost; do
    script_of $p
    sh=$(peak_kib "$out_dir/shared/bin/$p" $name "$script")
    st=$(peak_kib "$out_dir/static/bin/$p" $name "$script")
    fsh=$(peak_kib "$out_dir/shared/bin/bench_floor_${p%host}" $name "$script")
    fst=$(peak_kib "$out_dir/static/bin/bench_floor_${p%host}" $name "$script")
    rsh=$(ratio "$sh" "$fsh")
    rst=$(ratio "$st" "$fst")
    echo "| \`$p\` | $sh | $st | $rsh | $rst |"
    echo "| its floor | $fsh | $fst | 1.000 | 1.000 |"
  done
  echo
  echo "### Budgets"
  echo
  echo "| budget | measured | |"
  echo "|---|---:|---|"
  for p in sumhost meanhost; do
    for m in shared static; do
      budget "\`$p\` ($m) start-up / its floor" "${start[${p}_$m]}" 1.02
    done
  done
  for m in shared static; do
    budget "one \`average\` call ($m) / floor" "${r_floor[$m]}" 1.45
  done
  for m in shared static; do
    budget "one \`average\` call ($m) / pure Lua" "${r_pure[$m]}" 0.12
  done
} | tee "$work/results.md"

cp "$work/results.md" "$out_dir/results.md"
gnuplot <<GNUPLOT
set terminal pngcairo size 720,440 font "sans,10"
set output "$out_dir/scaling.png"
set title "Instructions per call of average, by number of arguments"
set xlabel "arguments"
set ylabel "instructions per call"
set logscale xy
set key top left
set grid
plot "$work/scaling.dat" using 1:2 with linespoints title "average in meanhost", \
     "" using 1:3 with linespoints title "floor: C function returning two numbers", \
     "" using 1:4 with linespoints title "average less floor"
GNUPLOT
echo
if [ -n "$record" ]; then
  cp "$out_dir/results.md" "$out_dir/scaling.png" "$root/bench/"
  echo "wrote build-bench/results.md and build-bench/scaling.png, recorded in bench/"
else
  echo "wrote build-bench/results.md and build-bench/scaling.png"
fi
if [ -s "$work/over" ]; then
  echo "bench: budgets exceeded:" >&2
  sed 's/^/  /' "$work/over" >&2
  exit 1
fi
