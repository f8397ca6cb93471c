# shellcheck shell=bash
# reproduce, sourced by dev.sh: reprotest --auto-build builds the build
# machine's packages from dist/'s source package (dpkg-buildpackage), and
# the source package and zips from a clone of the last commit (the
# release's functions), each with its variations fixed, then varied (on a
# difference, once for each, to name those that make it); then dist/'s
# files must be the first build's bytes. Left out: user_group and
# domain_host, which reprotest applies through sudo, or a user namespace;
# for the packages, the umask, which dpkg-buildpackage and dh set; for the
# tree, the locale and time zone, which the release pins. nocheck, as
# libfaketime's shared clock takes the lowest free descriptor in each
# process, where the suite's cases of a closed stdin or stdout expect none.
declare -g jobs reproduce_packages setup build_arch  # dev.sh's, declared for shellcheck
reproduce_variations=+all,-user_group,-domain_host,time.faketimes+=+400days

reproduce() {
  local work dsc setup_dir min=$(((jobs + 1) / 2)) variations=$reproduce_variations debs tree ran status=0
  install_packages "${reproduce_packages[@]}"
  [ -e dist/SHA256SUMS ] || { echo "dev.sh: no dist/SHA256SUMS: make the release first" >&2; exit 1; }
  (cd dist && sha256sum --check --strict --quiet SHA256SUMS) ||
    { echo "reproduce: dist/ is not the release that dist/SHA256SUMS lists" >&2; exit 1; }
  dsc=$(cd dist && echo *.dsc) || exit 1
  work=$(mktemp -d /var/tmp/lua-hosts-reprotest.XXXXXX) || exit 1
  [ "$jobs" -gt 1 ] || variations+=,-num_cpus
  cpu_indices "$work/bin"
  mkdir "$work/source"
  cp dist/*.dsc dist/*.tar.* "$work/source/"
  git clone -q . "$work/tree"
  setup_dir=$(cd "$setup" && pwd -P) || exit 1
  ln -s "$setup_dir" "$work/tree/setup"
  reprotest_twice debs --variations="$variations,-umask" \
    --auto-preset-expr='_.str_replace.build_command("dpkg-buildpackage", "DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -Pnocheck -Jauto")' \
    "$work/source/$dsc" &
  debs=$!
  # shellcheck disable=SC2016  # the build's own words
  (cd "$work/tree" && reprotest_twice tree --variations="$variations,-locales,-timezone" \
    'bash -c '\''source ./dev.sh && for f in cross windows roots changelog release; do source "dev/$f.sh"; done &&
      release_platforms && release_environment && source_package &&
      for target in "${release_windows[@]}"; do release_zip "$target"; done'\' \
    'dist/*.zip dist/*.dsc dist/*.tar.*') &
  tree=$!
  ran=0
  wait "$debs" || ran=$?
  reprotest_report debs "$ran" "the build machine's packages, built with nocheck," || status=1
  ran=0
  wait "$tree" || ran=$?
  reprotest_report tree "$ran" "the source package and the zips" || status=1
  [ "$status" -eq 0 ] || { echo "reproduce: reprotest's folder is $work" >&2; exit 1; }
  same_as_dist "$work/debs-results/control/source-root" dist/*_"$build_arch".deb
  same_as_dist "$work/tree-results/control/source-root/dist" dist/*.zip dist/*.dsc dist/*.tar.*
  echo "reproduce: dist/'s $build_arch packages, source package and zips are the bytes reprotest made"
  rm -rf "$work"
}

# reprotest_twice NAME ARGS...: reprotest with ARGS, its results in
# $work/NAME-results, its log $work/NAME.log, the control build on half the CPUs.
reprotest_twice() {
  local name=$1
  shift
  PATH=$work/bin:$PATH reprotest --verbosity 1 --auto-build --min-cpus="$min" --store-dir="$work/$name-results" "$@" \
    -- null >"$work/$name.log" 2>&1
}

# reprotest_report NAME STATUS WHAT: from NAME's log (reprotest's exit
# STATUS), what reprotest varied in the second build of WHAT and what it
# then found; fails unless it found them the same.
reprotest_report() {
  local log=$work/$1.log varied lines
  varied=$(sed -n 's/^INFO:reprotest:build "experiment-1": //p' "$log") || exit 1
  if [ "$2" -eq 0 ] && [ -n "$varied" ] &&
    grep -q '^Reproducible, even when varying as much as reprotest knows how to' "$log"; then
    varied=$(sed -n 's/^vary //p' <<<"${varied//, /$'\n'}") || exit 1
    echo "reproduce: $3 the same when reprotest varies ${varied//$'\n'/ }"
    lines=$(sed -n '/^INFO:reprotest:build "experiment-1"/,/^INFO:reprotest:build successful/s/^INFO:reprotest.build:/  /p' "$log") ||
      exit 1
    # reprotest logs the time zone it fixes too.
    [[ $varied == *timezone* ]] || lines=$(grep -v '^  TIMEZONE variation' <<<"$lines") || exit 1
    printf '%s\n' "$lines"
    return 0
  fi
  lines=$(grep -A1 '^Observed unreproducibility when varying' "$log") || lines=
  if [ -n "$lines" ]; then
    echo "reproduce: $3 differ when reprotest varies: ${lines#*$'\n'}" >&2
  elif [ "$2" -ne 0 ]; then
    tail -n 20 "$log" >&2
    echo "reproduce: reprotest failed; its log is $log" >&2
  else
    echo "reproduce: reprotest passed, but its log shows no varied build; it is $log" >&2
  fi
  return 1
}

# same_as_dist DIR FILE...: each FILE of dist/ has its twin in DIR, the
# first build's, and DIR holds no other.
same_as_dist() {
  local dir=$1 file made
  shift
  made=$(find "$dir" -maxdepth 1 -type f -printf x) || exit 1
  [ ${#made} -eq $# ] || { echo "reproduce: reprotest made ${#made} files in $dir, dist/ has $# of them" >&2; exit 1; }
  for file in "$@"; do
    if ! cmp "$file" "$dir/${file##*/}"; then
      diffoscope "$file" "$dir/${file##*/}" | head -n 40 >&2 || true
      echo "reproduce: $file is not what reprotest made; reprotest's folder is $work" >&2
      exit 1
    fi
  done
}

# cpu_indices DIR: DIR/taskset, which takes the CPUs 0 to N-1 that
# reprotest gives it as places in the list of the N this process may use.
cpu_indices() {
  mkdir -p "$1"
  cat >"$1/taskset" <<'EOF'
#!/bin/sh
[ "$1 $2" = "-a -c" ] || exec /usr/bin/taskset "$@"
allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
cpus=$(awk -v allowed="$allowed" -v want="$3" 'BEGIN {
  n = split(allowed, ranges, ",")
  for (i = 1; i <= n; i++) {
    split(ranges[i], r, "-")
    for (c = r[1]; c <= (r[2] == "" ? r[1] : r[2]); c++) cpu[k++] = c
  }
  n = split(want, w, ",")
  for (i = 1; i <= n; i++) printf "%s%s", (i > 1 ? "," : ""), cpu[w[i]]
}') || exit 1
shift 3
exec /usr/bin/taskset -a -c "$cpus" "$@"
EOF
  chmod 755 "$1/taskset"
}
