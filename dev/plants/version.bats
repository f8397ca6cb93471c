# The version and the release date, written once in debian/changelog, and
# the facts other files repeat.
load common

@test "the changelog's date not found" {
  sed -i '0,/^ -- /s/>  .*/>  no date/' debian/changelog
  run call changelog_time
  fails_with "debian/changelog's newest entry has no Timestamp"
}

@test "a version without its revision, and no debian/changelog" {
  cases=(
    "a version without its revision" "sed -i '1s/(\([^-]*\)-[^)]*)/(\1)/' debian/changelog && call project_version"
    "is not VERSION-REVISION"
    "no debian/changelog" "rm debian/changelog && call project_version"
    "dev.sh: dpkg-parsechangelog cannot read Version from debian/changelog"
  )
  plants "${cases[@]}"
}

@test "a changelog time that is not a number" {
  # shellcheck disable=SC2016  # the fake's own script
  fake dpkg-parsechangelog 'case "$*" in *Timestamp) echo soon ;; *) exec "$REAL" "$@" ;; esac'
  run with_fakes call changelog_time
  fails_with "dev.sh: debian/changelog's newest entry gives no time: 'soon'"
}

@test "SOURCE_DATE_EPOCH not a time" {
  SOURCE_DATE_EPOCH=yesterday run call set_source_date_epoch
  fails_with "SOURCE_DATE_EPOCH from the environment is not a time"
}

@test "a fact that another file repeats differs, or is missing" {
  local facts='call release_facts'
  cases=(
    "another version in CMakeLists.txt"
    "sed -i 's/^project(lua-hosts VERSION [^ ]*/project(lua-hosts VERSION 9.9.9/' CMakeLists.txt && $facts"
    "lint: CMakeLists.txt's project() gives version"
    "another date in a man page"
    "sed -i '/^\.TH/s/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]/1999-01-01/' man/meanhost.1 && $facts"
    "lint: man/meanhost.1 is dated"
    "no man page" "rm man/*.1 && $facts" "lint: no man page in man/"
    "LICENSE without its copyright line" "sed -i '/^Copyright (c) /d' LICENSE && $facts"
    "lint: LICENSE has no copyright line"
    "another copyright in debian/copyright"
    "sed -i 's/^Copyright: \(.*\)/Copyright: \1 and others/' debian/copyright && $facts"
    "lint: debian/copyright does not give LICENSE's copyright"
  )
  plants "${cases[@]}"
}
