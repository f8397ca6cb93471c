# shellcheck shell=bash
# reproduce, sourced by dev.sh: Debian's reprotest makes the release again
# from a clone of the tree with its setup/, under every variation it can
# apply here, and compares its dist/ with this one's (less the signature),
# which must be the release of the last commit. It uses reproduce_packages,
# install_packages and setup from dev.sh. Left out: user_group and
# domain_host, which reprotest applies through its own use of sudo, which
# fails on this machine, or (domain_host) through a user namespace, in
# which sbuild's unshare mode has no subordinate IDs to map. The release
# is made unsigned, as a signature carries its time, and with nocheck:
# piuparts fails under the variations, and the checks make nothing that
# the release ships.
declare -g reproduce_packages setup  # dev.sh's, declared for shellcheck
reproduce_variations=+all,-user_group,-domain_host

reproduce() {
  local work log variations report
  install_packages "${reproduce_packages[@]}"
  [ -e dist/SHA256SUMS ] || { echo "dev.sh: no dist/SHA256SUMS: make the release first" >&2; exit 1; }
  (cd dist && sha256sum --check --strict --quiet SHA256SUMS) ||
    { echo "reproduce: dist/ is not the release that dist/SHA256SUMS lists" >&2; exit 1; }
  work=$(mktemp -d /var/tmp/lua-hosts-reprotest.XXXXXX)
  # reprotest keeps each build's artefacts under source-root/.
  mkdir -p "$work/control/source-root/dist"
  cp dist/*.deb dist/*.zip dist/*.tar.* dist/*.dsc dist/SHA256SUMS "$work/control/source-root/dist/"
  git clone -q . "$work/tree"
  [ -d "$setup" ] && rsync -a "$setup" "$work/tree/"
  if (cd "$work/tree" && reprotest --verbosity 1 --variations="$reproduce_variations" \
    --store-dir="$work/store" --control-build="$work/control" \
    'env -u RELEASE_SIGNING_KEY LUA_HOSTS_NOCHECK=1 ./dev.sh release' \
    'dist/*.deb dist/*.zip dist/*.tar.* dist/*.dsc dist/SHA256SUMS' >"$work/reprotest.log" 2>&1); then
    # A pass counts only where the log shows the second build and its variations.
    log=$(sed -n 's/^INFO:reprotest:build "experiment-1": /reproduce: reprotest built it again: /p' \
      "$work/reprotest.log") || exit 1
    variations=$(grep '^INFO:reprotest.build:[A-Z_]* variation: ' "$work/reprotest.log") || variations=
    if [ -z "$log" ] || [ -z "$variations" ]; then
      echo "reproduce: reprotest passed, but its log shows no varied build; it is $work/reprotest.log" >&2
      exit 1
    fi
    printf '%s\n' "$log" "${variations//INFO:reprotest.build:/  }"
    echo "reproduce: the release is the same under reprotest's variations ($reproduce_variations)," \
      "made again with nocheck: no suite, autopkgtest or piuparts in its builds"
    rm -rf "$work"
    return 0
  fi
  tail -n 20 "$work/reprotest.log" >&2
  report=$(find "$work/store" -name '*.diffoscope.out' 2>/dev/null) || report=
  if [ -n "$report" ]; then
    echo "reproduce: the release differs; diffoscope's report, ${report%%$'\n'*}, begins:" >&2
    head -n 40 "${report%%$'\n'*}" >&2
  else
    echo "reproduce: reprotest failed; its log is $work/reprotest.log" >&2
  fi
  exit 1
}
