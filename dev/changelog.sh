# shellcheck shell=bash
# What debian/changelog's newest entry holds, written there once: the
# version and the time of the release; and lint's check that the files
# that repeat them agree. Sourced by dev.sh, it uses nothing of it.

# changelog_field FIELD: the FIELD of the newest entry; fails where it is
# missing.
changelog_field() {
  local value
  value=$(dpkg-parsechangelog -l debian/changelog -S "$1") ||
    { echo "dev.sh: dpkg-parsechangelog cannot read $1 from debian/changelog" >&2; exit 1; }
  [ -n "$value" ] || { echo "dev.sh: debian/changelog's newest entry has no $1" >&2; exit 1; }
  echo "$value"
}

# The Debian version, VERSION-REVISION; fails, naming it, where it is not.
package_version() {
  local version
  version=$(changelog_field Version) || exit 1
  case $version in
    [0-9]*-[0-9a-z]*) echo "$version" ;;
    *) echo "dev.sh: debian/changelog's version '$version' is not VERSION-REVISION" >&2; exit 1 ;;
  esac
}

# The version: the Debian version less its revision.
project_version() {
  local version
  version=$(package_version) || exit 1
  echo "${version%-*}"
}

# changelog_time: the time of the newest entry, in seconds since the epoch.
changelog_time() {
  local time
  time=$(changelog_field Timestamp) || exit 1
  case $time in
    *[!0-9]*) echo "dev.sh: debian/changelog's newest entry gives no time: '$time'" >&2; exit 1 ;;
  esac
  echo "$time"
}

# release_facts: the version and release date that other files repeat
# agree with debian/changelog's, and the copyright line of debian/copyright
# with LICENSE's; ./dev.sh lint runs it.
release_facts() {
  local version time date year_holder got page pages=0
  version=$(project_version) || exit 1
  time=$(changelog_time) || exit 1
  date=$(date -u -d "@$time" +%F) || exit 1
  got=$(sed -n 's/^project(lua-hosts VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt) || exit 1
  [ "$got" = "$version" ] ||
    { echo "lint: CMakeLists.txt's project() gives version '$got', debian/changelog $version" >&2; exit 1; }
  for page in man/*.1; do
    [ -e "$page" ] || continue
    got=$(awk '$1 == ".TH" { print $4; exit }' "$page") || exit 1
    [ "$got" = "$date" ] ||
      { echo "lint: $page is dated '$got', debian/changelog's release $date" >&2; exit 1; }
    pages=$((pages + 1))
  done
  [ "$pages" -gt 0 ] || { echo "lint: no man page in man/" >&2; exit 1; }
  year_holder=$(sed -n 's/^Copyright (c) //p' LICENSE) || exit 1
  [ -n "$year_holder" ] || { echo "lint: LICENSE has no copyright line" >&2; exit 1; }
  grep -Fx "Copyright: $year_holder" debian/copyright >/dev/null ||
    { echo "lint: debian/copyright does not give LICENSE's copyright, $year_holder" >&2; exit 1; }
  echo "lint: version $version and date $date as debian/changelog gives them, in project() and $pages man pages"
}

