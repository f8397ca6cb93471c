# The version and the release date, written once in debian/changelog, and
# the facts other files repeat.
load common

@test "the changelog's date not found" {
  sed -i '0,/^ -- /s/>  .*/>  no date/' debian/changelog
  run call changelog_time
  fails_with "debian/changelog's newest entry has no Timestamp"
}

@test "a version without its revision" {
  sed -i '1s/(\([^-]*\)-[^)]*)/(\1)/' debian/changelog
  run call project_version
  fails_with "is not VERSION-REVISION"
}

@test "no debian/changelog" {
  rm debian/changelog
  run call project_version
  fails_with "dev.sh: dpkg-parsechangelog cannot read Version from debian/changelog"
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

@test "project()'s version differs" {
  sed -i 's/^project(lua-hosts VERSION [^ ]*/project(lua-hosts VERSION 9.9.9/' CMakeLists.txt
  run call release_facts
  fails_with "lint: CMakeLists.txt's project() gives version"
}

@test "a man page's date differs" {
  sed -i '/^\.TH/s/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]/1999-01-01/' man/meanhost.1
  run call release_facts
  fails_with "lint: man/meanhost.1 is dated"
}

@test "no man page" {
  rm man/*.1
  run call release_facts
  fails_with "lint: no man page in man/"
}

@test "LICENSE without its copyright line" {
  sed -i '/^Copyright (c) /d' LICENSE
  run call release_facts
  fails_with "lint: LICENSE has no copyright line"
}

@test "debian/copyright's holder differs" {
  sed -i 's/^Copyright: \(.*\)/Copyright: \1 and others/' debian/copyright
  run call release_facts
  fails_with "lint: debian/copyright does not give LICENSE's copyright"
}
