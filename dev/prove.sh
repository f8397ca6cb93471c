# shellcheck shell=bash disable=SC2154
# The proofs of the release's checks, sourced by dev.sh: each fault that a
# check exists for, planted in a scratch clone of the tree (or in a changed
# copy of an artefact), must make the check fail with its own message.
# docs/release.md gives the table. ./dev.sh prove-checks runs the plants
# that need no whole release; with --all, those that build packages too.
# It uses temp_dir, setup, the release's functions and their packages from
# dev.sh and dev/release.sh.

# prove_checks [--all]: every plant, on a clone of the last commit; fails,
# naming each, when a plant does not give its message. prove_checks --call
# FUNCTION ARGS... (its own use, in the clone): FUNCTION of dev.sh's.
prove_checks() {
  if [ "${1:-}" = --call ]; then
    shift
    "$@"
    return
  fi
  local all=
  case "$*" in
    '') ;;
    --all) all=yes ;;
    *) echo "usage: ./dev.sh prove-checks [--all]" >&2; exit 2 ;;
  esac
  install_packages "${packages[@]}" "${release_packages[@]}" shellcheck
  local top start=$SECONDS commit setup_dir
  commit=$(git rev-parse --short HEAD) || { echo "prove-checks: the tree is no git clone" >&2; exit 1; }
  temp_dir top
  prove_top=$top prove_tree=$top/tree prove_failed=() prove_count=0
  git clone -q . "$prove_tree"
  setup_dir=$(cd "$setup" && pwd -P) || exit 1
  ln -s "$setup_dir" "$prove_tree/setup"
  prove_base=$(git -C "$prove_tree" rev-parse HEAD) || exit 1
  echo "prove-checks: the plants of the commit $commit, in a clone of it"
  prove_cheap
  [ -z "$all" ] || prove_all
  echo "prove-checks: $prove_count plants in $((SECONDS - start)) s"
  if [ ${#prove_failed[@]} -gt 0 ]; then
    echo "prove-checks: these plants did not fail as they should:" >&2
    printf '  %s\n' "${prove_failed[@]}" >&2
    exit 1
  fi
  echo "prove-checks: every plant failed with its message"
}

# plant NAME MESSAGE COMMAND...: COMMAND, run in the clone, must fail and
# print the line MESSAGE (a fixed string, part of a line); the clone is
# then put back to the commit it was made of (commit_all: a plant that the
# release must take from git).
plant() {
  local name=$1 message=$2 status=0 log line
  shift 2
  log=$prove_top/plant.log
  (cd "$prove_tree" && "$@") >"$log" 2>&1 </dev/null || status=$?
  prove_count=$((prove_count + 1))
  line=$(grep -F -m1 -- "$message" "$log") || line=
  if [ "$status" -ne 0 ] && [ -n "$line" ]; then
    echo "  failed as it should: $name: $line"
  else
    echo "  NOT PROVEN: $name: status $status; the last lines of its output:" >&2
    tail -n 8 "$log" >&2
    prove_failed+=("$name")
  fi
  git -C "$prove_tree" reset -q --hard "$prove_base"
  rm -rf "${prove_top:?}/bin"
}

# commit_all: the clone's changes committed, for what the release takes
# from its history.
commit_all() {
  git -c user.name=proof -c user.email=proof@invalid commit -q -a -m "the plant"
}

# in_clone COMMAND...: COMMAND in the clone, which must pass: the
# unchanged tree, or an artefact that the plants then change.
in_clone() {
  (cd "$prove_tree" && "$@") >"$prove_top/run.log" 2>&1 </dev/null ||
    { tail -n 20 "$prove_top/run.log" >&2; echo "prove-checks: $* fails on the unchanged tree" >&2; exit 1; }
}

# edit FILE SED-SCRIPT: the clone's FILE changed by sed, which must change it.
edit() {
  local file=$prove_tree/$1
  cp "$file" "$prove_top/before"
  sed -i "$2" "$file"
  cmp -s "$file" "$prove_top/before" && { echo "prove-checks: '$2' does not change $1" >&2; exit 1; }
  return 0
}

# fake TOOL SCRIPT: TOOL, on the PATH of the plant's command, as the shell
# script SCRIPT; REAL names the real one in it.
fake() {
  local real
  real=$(command -v "$1") || real=/bin/false
  mkdir -p "$prove_top/bin"
  printf '#!/bin/sh\nREAL=%s\n%s\n' "$real" "$2" >"$prove_top/bin/$1"
  chmod 755 "$prove_top/bin/$1"
}

# with_fakes COMMAND...: COMMAND with the fakes first on PATH.
with_fakes() {
  PATH=$prove_top/bin:$PATH "$@"
}

# call FUNCTION ARGS...: one of dev.sh's functions, in the clone.
call() {
  ./dev.sh prove-checks --call "$@"
}

# released FUNCTION ARGS...: FUNCTION under the release's environment.
released() {
  release_environment
  "$@"
}

# test_zip TARGET: test_zips for that one target.
test_zip() {
  # shellcheck disable=SC2034  # test_zips and expect read them
  release_windows=("$1") examples=$PWD/examples
  test_zips
}

# zip_changed TARGET COMMAND...: the clone's dist/ zip of TARGET unpacked,
# COMMAND run in its folder, and zipped again in place.
zip_changed() {
  local target=$1 zip
  shift
  zip=$(cd "$prove_tree/dist" && echo lua-hosts-*-"$target".zip)
  rm -rf "$prove_top/zip"
  mkdir -p "$prove_top/zip"
  cp "$prove_top/$zip" "$prove_tree/dist/$zip"
  unzip -q "$prove_tree/dist/$zip" -d "$prove_top/zip"
  (cd "$prove_top/zip"/lua-hosts-* && "$@")
  rm "$prove_tree/dist/$zip"
  (cd "$prove_top/zip" && zip -X -q -r "$prove_tree/dist/$zip" .)
}

# poke FILE OFFSET HEX: the byte at OFFSET of FILE set to HEX.
poke() {
  printf '%b' "\\x$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# pe_offset FILE: the offset of its PE header.
pe_offset() {
  local pe
  pe=$(od --endian=little -An -t u4 -j 60 -N 4 "$1") || exit 1
  echo "${pe// /}"
}

# A program and its debugging information built here, as a package ships
# them: hardened by Debian's flags, or with one of them undone.
small_program() {
  local dir=$prove_top/small flags
  mkdir -p "$dir"
  printf '#include <stdio.h>\nint main(int argc, char **argv) { printf("%%d %%s\\n", argc, argv[0]); return 0; }\n' \
    >"$dir/small.c"
  flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS) || exit 1
  local ldflags cppflags
  ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS) || exit 1
  cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) || exit 1
  # shellcheck disable=SC2086  # the flags are words
  gcc $cppflags $flags -o "$dir/small" "$dir/small.c" $ldflags "$@"
  objcopy --only-keep-debug "$dir/small" "$dir/small.debug"
  objcopy --strip-debug "$dir/small"
}

# The plants that need no whole release.
prove_cheap() {
  local sums
  echo "prove-checks: the platform table's one reader, and the probe of the suite's architectures"
  plant "a row with a field too few" "fields, its heading" \
    eval 'sed -i "0,/^linux[[:space:]]/{/^linux[[:space:]]/s/[[:space:]]*[^[:space:]]*\$//}" cmake/platforms.txt && ./dev.sh list test-arch'
  plant "a key of two rows" "the key has two rows" \
    eval 'sed -i "0,/^linux[[:space:]]/{/^linux[[:space:]]/p}" cmake/platforms.txt && ./dev.sh list test-arch'
  # shellcheck disable=SC2016  # expanded in the plant, where prove_top is set
  plant "no Release file of the suite in apt's lists" "hold no Release file of" \
    eval 'mkdir -p "$prove_top/lists" && echo "Dir::State::Lists \"$prove_top/lists/\";" >"$prove_top/apt.conf" &&
      APT_CONFIG=$prove_top/apt.conf ./dev.sh list test-arch'
  echo "prove-checks: the version, the date and the facts other files repeat"
  plant "the changelog's date not found" "debian/changelog's newest entry has no Timestamp" \
    eval 'sed -i "0,/^ -- /s/>  .*/>  no date/" debian/changelog && ./dev.sh prove-checks --call released true'
  plant "a version without its revision" "is not VERSION-REVISION" \
    eval 'sed -i "1s/(\([^-]*\)-[^)]*)/(\1)/" debian/changelog && ./dev.sh prove-checks --call project_version'
  plant "no debian/changelog" "dev.sh: dpkg-parsechangelog cannot read Version from debian/changelog" \
    eval 'rm debian/changelog && ./dev.sh prove-checks --call project_version'
  # shellcheck disable=SC2016  # the fake's own script
  fake dpkg-parsechangelog 'case "$*" in *Timestamp) echo soon ;; *) exec "$REAL" "$@" ;; esac'
  plant "a changelog time that is not a number" "dev.sh: debian/changelog's newest entry gives no time: 'soon'" \
    with_fakes call released true
  plant "SOURCE_DATE_EPOCH not a time" "SOURCE_DATE_EPOCH from the environment is not a time" \
    env SOURCE_DATE_EPOCH=yesterday ./dev.sh prove-checks --call set_source_date_epoch
  plant "project()'s version differs" "lint: CMakeLists.txt's project() gives version" \
    eval 'sed -i "s/^project(lua-hosts VERSION [^ ]*/project(lua-hosts VERSION 9.9.9/" CMakeLists.txt &&
      ./dev.sh prove-checks --call release_facts'
  plant "a man page's date differs" "lint: man/meanhost.1 is dated" \
    eval 'sed -i "/^\.TH/s/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]/1999-01-01/" man/meanhost.1 &&
      ./dev.sh prove-checks --call release_facts'
  plant "no man page" "lint: no man page in man/" \
    eval 'rm man/*.1 && ./dev.sh prove-checks --call release_facts'
  plant "LICENSE without its copyright line" "lint: LICENSE has no copyright line" \
    eval 'sed -i "/^Copyright (c) /d" LICENSE && ./dev.sh prove-checks --call release_facts'
  plant "debian/copyright's holder differs" "lint: debian/copyright does not give LICENSE's copyright" \
    eval 'sed -i "s/^Copyright: \(.*\)/Copyright: \1 and others/" debian/copyright &&
      ./dev.sh prove-checks --call release_facts'
  plant "a README too long" "lint: README.md holds" \
    eval 'sed -n "/^## How values/,/^## In your own/p" README.md >more.md && cat more.md >>README.md &&
      ./dev.sh prove-checks --call lint_readme'
  plant "an exercise names a test that passes" "exercises: mul.patch: the tests that fail are not those" \
    eval 'sed -i "s|^Table/SumhostCase.OutputAndStatus/Sum\$|&Twice|" docs/exercises.md &&
      ./dev.sh prove-checks --call check_exercises mul.patch'
  plant "an exercise's change made in the working tree" \
    "exercises: mul.patch does not apply to your tracked files, which differ from HEAD" \
    eval 'git apply docs/exercises/mul.patch && ./dev.sh prove-checks --call check_exercises'
  plant "an exercise's change committed" "exercises: stderr.patch is in HEAD already" \
    eval 'git apply docs/exercises/stderr.patch && commit_all && ./dev.sh prove-checks --call check_exercises'
  plant "the one-case command runs two tests" "exercises: docs/exercises.md's command ctest -R" \
    eval 'sed -i "s|SumhostCase.OutputAndStatus/Sum( .\$)|ErrorValueNotAString|" docs/exercises.md &&
      ./dev.sh prove-checks --call check_exercises minmax.patch'

  echo "prove-checks: the source package and lintian"
  fake lintian 'echo "internal error: the check crashed" >&2; exit 2'
  plant "lintian crashes on the source package" "dev.sh: lintian finds an error or a warning in dist/" \
    with_fakes call released source_package
  plant "lintian finds an error in the source package" "dev.sh: lintian finds an error or a warning in dist/" \
    eval 'printf "\nFiles: no/such/file\nCopyright: 2026 x\nLicense: Expat\n" >>debian/copyright && commit_all &&
      ./dev.sh prove-checks --call released source_package'

  echo "prove-checks: the zips' notices, from the links' maps"
  in_clone call released release_zip x64
  # Made again in the used tree, with nothing changed, it still passes.
  in_clone call released release_zip x64
  cp "$prove_tree"/dist/lua-hosts-*-win64.zip "$prove_top/"
  cp "$prove_tree/build-release-windows-x64/bin/sumhost.map" "$prove_top/sumhost.map"
  # The map option taken out, in a tree whose earlier build left its maps.
  plant "no link map" "dev.sh: no link map $prove_tree/build-release-windows-x64/bin/sumhost.map" \
    eval 'sed -i "/LINKER:-Map=/d" CMakeLists.txt && ./dev.sh prove-checks --call released release_zip x64'
  : >"$prove_top/empty.map"
  plant "a link map that lists nothing" "the link map $prove_top/empty.map lists nothing that the link took" \
    call notices "$prove_top/empty.map"
  sed 's/liblua5\.1\.a/libother.a/' "$prove_top/sumhost.map" >"$prove_top/other.map"
  plant "a library that no notice covers" "libother.a, which no notice covers" \
    call notices "$prove_top/other.map"
  grep -v 'libmingw\|libmsvcrt\|crt2\.o\|libkernel32' "$prove_top/sumhost.map" >"$prove_top/nomingw.map"
  plant "no map at all" "dev.sh: no link map to read" call notices
  # shellcheck disable=SC2016  # the fake's own script
  fake awk 'case "$*" in *.map) exit 2 ;; esac; exec "$REAL" "$@"'
  plant "awk cannot read a map" "dev.sh: awk cannot read the link map $prove_top/sumhost.map" \
    with_fakes call notices "$prove_top/sumhost.map"
  grep -v '^[^ ].*lib\(mingw32\|mingwex\|msvcrt\|kernel32\)\.a(' "$prove_top/sumhost.map" >"$prove_top/nomembers.map"
  plant "no member of the MinGW-w64 runtime's libraries" \
    "show no member of the MinGW-w64 runtime's libraries" call notices "$prove_top/nomembers.map"
  fake dpkg-query 'exit 0'
  plant "no version of mingw-w64-common" "dev.sh: dpkg-query gives no version of mingw-w64-common" \
    with_fakes call notices "$prove_top/sumhost.map"
  plant "nothing taken from the MinGW-w64 runtime" "show nothing taken from mingw-w64: its notice would be empty" \
    call notices "$prove_top/nomingw.map"

  echo "prove-checks: the zips as their users get them"
  plant "a zip cut short" "release-test: unzip cannot unpack lua-hosts-1.0.0-win64.zip" \
    eval "head -c 1000 '$prove_top/lua-hosts-1.0.0-win64.zip' >dist/lua-hosts-1.0.0-win64.zip &&
      ./dev.sh prove-checks --call test_zip x64"
  plant "LICENSE without its copyright line, in release-test" "release-test: LICENSE has no copyright line" \
    eval 'sed -i "/^Copyright (c) /d" LICENSE && ./dev.sh prove-checks --call test_zip x64'
  plant "a program cut short" "sumhost.exe has no PE header's offset" \
    eval "zip_changed win64 truncate -s 50 sumhost.exe; ./dev.sh prove-checks --call test_zip x64"
  local exe=sumhost.exe
  plant "a zip with a file too many" "release-test: lua-hosts-1.0.0-win64.zip holds" \
    eval "zip_changed win64 touch extra.txt; ./dev.sh prove-checks --call test_zip x64"
  plant "a NOTICES.txt entry that lists nothing (the notices of an empty map)" \
    "release-test: lua-hosts-1.0.0-win64/NOTICES.txt: its entry 1 lists nothing that the link took" \
    eval "zip_changed win64 sed -i 's/^\(  1\. Lua [^:]*:\).*/\1 \r/' NOTICES.txt;
      ./dev.sh prove-checks --call test_zip x64"
  plant "a program for another machine" "release-test: lua-hosts-1.0.0-win64/$exe is not for x64" \
    eval "zip_changed win64 eval 'poke $exe \$((\$(pe_offset $exe) + 4)) 4c'
      ./dev.sh prove-checks --call test_zip x64"
  plant "a program with no PE header" "has no PE header at offset" \
    eval "zip_changed win64 eval 'poke $exe \$(pe_offset $exe) 00'
      ./dev.sh prove-checks --call test_zip x64"
  plant "a program without DEP" "release-test: lua-hosts-1.0.0-win64/$exe: no NX_COMPAT" \
    eval "zip_changed win64 eval 'poke $exe \$((\$(pe_offset $exe) + 24 + 71)) 00'
      ./dev.sh prove-checks --call test_zip x64"
  plant "a 64-bit program without high-entropy ASLR" "release-test: lua-hosts-1.0.0-win64/$exe: no HIGH_ENTROPY_VA" \
    eval "zip_changed win64 eval 'poke $exe \$((\$(pe_offset $exe) + 24 + 70)) 40'
      ./dev.sh prove-checks --call test_zip x64"
  plant "a program that imports another DLL" "not KERNEL32.dll and msvcrt.dll alone" \
    eval "zip_changed win64 perl -pi -e 's/msvcrt\.dll/msvcrx.dll/g' $exe
      ./dev.sh prove-checks --call test_zip x64"
  plant "a version resource without its product name" "release-test: lua-hosts-1.0.0-win64/$exe: no \"ProductName\"" \
    eval "zip_changed win64 perl -pi -e 's/P\0r\0o\0d\0u\0c\0t\0N\0/P\0r\0o\0d\0u\0c\0t\0X\0/g' $exe
      ./dev.sh prove-checks --call test_zip x64"
  fake x86_64-w64-mingw32-objdump 'exit 1'
  plant "objdump that cannot read the program" "x86_64-w64-mingw32-objdump cannot read lua-hosts-1.0.0-win64/$exe" \
    eval "cp '$prove_top'/lua-hosts-*-win64.zip dist/ && PATH='$prove_top/bin':\$PATH ./dev.sh prove-checks --call test_zip x64"
  fake strings 'exit 1'
  plant "strings cannot read the program" "release-test: strings cannot read lua-hosts-1.0.0-win64/$exe" \
    eval "cp '$prove_top'/lua-hosts-*-win64.zip dist/ && PATH='$prove_top/bin':\$PATH ./dev.sh prove-checks --call test_zip x64"
  plant "a script that does not give the output" "release-test: lua-hosts-1.0.0-win64 sumhost.exe: status" \
    eval "zip_changed win64 sed -i 's/a + b/a - b/' add.lua
      ./dev.sh prove-checks --call test_zip x64"

  echo "prove-checks: the programs' hardening, as a package ships them"
  small_program
  local small=$prove_top/small/small debug=$prove_top/small/small.debug
  in_clone call hardened small.deb "$small" "$debug"
  small_program -fno-stack-protector
  plant "-fno-stack-protector after -fstack-protector-strong" \
    "release-test: small.deb: small: a unit's last stack protector option is -fno-stack-protector" \
    call hardened small.deb "$small" "$debug"
  small_program
  objcopy --strip-debug "$debug"
  plant "a program with no DWARF" "release-test: small.deb: $debug names no compiler" \
    call hardened small.deb "$small" "$debug"
  small_program
  fake nm 'exit 1'
  plant "nm fails" "release-test: small.deb: nm cannot read the symbols of small" \
    with_fakes call hardened small.deb "$small" "$debug"
  fake hardening-check 'echo "Can'"'"'t exec objdump" >&2; exit 2'
  plant "hardening-check cannot read the program" "release-test: small.deb: small: hardening-check gives no full report" \
    with_fakes call hardened small.deb "$small" "$debug"
  # shellcheck disable=SC2016  # the fake's own script
  fake readelf 'case "$*" in *--debug-dump=info*) exit 1 ;; esac; exec "$REAL" "$@"'
  plant "readelf cannot read the debugging information" \
    "release-test: readelf cannot read the debugging information of $debug" \
    with_fakes call hardened small.deb "$small" "$debug"
  small_program -Wl,-z,lazy
  plant "lazy binding" "release-test: small.deb: small: Immediate binding is not on" \
    call hardened small.deb "$small" "$debug"

  echo "prove-checks: the signature"
  prove_signature

  echo "prove-checks: reproduce's inputs"
  sums=$(cd "$prove_tree/dist" && sha256sum -- *.zip) || exit 1
  plant "reproduce of a dist/ that is not its SHA256SUMS" "reproduce: dist/ is not the release that dist/SHA256SUMS lists" \
    eval "printf '%s\n' '$sums' >dist/SHA256SUMS && echo changed >>dist/lua-hosts-1.0.0-win64.zip && ./dev.sh reproduce"
  # A dist/ of every kind of file that reprotest compares, as SHA256SUMS
  # lists them, for a reprotest that fails, and one that passes but says
  # nothing.
  cp "$prove_top"/lua-hosts-*-win64.zip "$prove_tree/dist/"
  (cd "$prove_tree/dist" && touch a.deb a.tar.gz a.dsc && sha256sum -- *.zip a.* >SHA256SUMS)
  fake reprotest 'echo "reprotest: an error" >&2; exit 1'
  plant "reprotest fails with no report" "reproduce: reprotest failed; its log is" \
    with_fakes ./dev.sh reproduce
  kept_work
  fake reprotest 'exit 0'
  plant "reprotest passes with no varied build" "reproduce: reprotest passed, but its log shows no varied build" \
    with_fakes ./dev.sh reproduce
  kept_work
  # shellcheck disable=SC2016  # the plant's own script
  plant "reproduce with no release" "dev.sh: no dist/SHA256SUMS: make the release first" \
    eval 'mv dist dist.kept && ./dev.sh reproduce; status=$?; mv dist.kept dist; exit $status'

  echo "prove-checks: bench"
  fake valgrind 'exit 1'
  plant "a program that fails under callgrind" "failed under callgrind:" with_fakes ./dev.sh bench
  fake valgrind 'exit 0'
  plant "callgrind that writes no count" "bench: no instruction count for" with_fakes ./dev.sh bench
  # shellcheck disable=SC2016  # the fake's own script
  fake valgrind 'for a in "$@"; do case $a in --callgrind-out-file=*) echo "totals: 0" >"${a#*=}" ;; esac; done'
  plant "a count of 0" "bench: no ratio of '0' to '0'" with_fakes ./dev.sh bench
  plant "a budget exceeded" "bench: budgets exceeded:" \
    eval 'sed -i "s/ 0\.12\$/ 0.05/" bench/run.sh && ./dev.sh bench'

  echo "prove-checks: lint"
  plant "a source file not as clang-format formats it" "code should be clang-formatted" \
    eval 'sed -i "0,/^  /s/^  /      /" host/frame.cpp && ./dev.sh lint'
  plant "no C++ source" "lint: no C++ source to check" eval 'git rm -q "*.cpp" && ./dev.sh lint'
  plant "no man page built" "lint: no man page to check" \
    eval 'rm -rf build/man && ./dev.sh prove-checks --call lint_man'
  # shellcheck disable=SC2016  # the planted line, as it is written
  plant "a masked status in a shell script" "SC2312" \
    eval 'echo "ls \"\$(false)\" >/dev/null" >>bench/run.sh && ./dev.sh prove-checks --call lint_shell'
  plant "a man page with an unknown request" "macro 'XX' not defined" \
    eval 'echo ".XX" >>man/sumhost.1 && cmake --preset default >/dev/null && ./dev.sh prove-checks --call lint_man'
}

# kept_work: the folder that reproduce kept for its log, as the last
# plant's output names it, removed.
kept_work() {
  local log
  log=$(grep -o -m1 '/var/tmp/lua-hosts-reprotest\.[A-Za-z0-9]*' "$prove_top/plant.log") || return 0
  rm -rf "$log"
}

# The signature's checks, on a SHA256SUMS of the clone's zip signed with a
# key made for them.
prove_signature() {
  local gnupg=$prove_top/gnupg key
  mkdir -m 700 "$gnupg"
  GNUPGHOME=$gnupg gpg --batch --quiet --passphrase '' --quick-generate-key "proof <proof@lua-hosts.invalid>" \
    ed25519 sign never 2>/dev/null
  GNUPGHOME=$gnupg gpg --batch --quiet --check-trustdb 2>/dev/null
  key=$(GNUPGHOME=$gnupg gpg --batch --with-colons --list-keys) || exit 1
  key=$(awk -F: '/^fpr/ { print $10; exit }' <<<"$key")
  (cd "$prove_tree/dist" && sha256sum -- *.zip >SHA256SUMS)
  GNUPGHOME=$gnupg gpg --batch --quiet --local-user "$key" --armor --detach-sign \
    --output "$prove_tree/dist/SHA256SUMS.asc" "$prove_tree/dist/SHA256SUMS"
  cp "$prove_tree/dist/SHA256SUMS" "$prove_tree/dist/SHA256SUMS.asc" "$prove_top/"
  export GNUPGHOME=$gnupg
  in_clone call test_signature
  plant "a signature of another file" "release-test: dist/SHA256SUMS.asc does not verify" \
    eval 'echo more >>dist/SHA256SUMS && ./dev.sh prove-checks --call test_signature'
  cp "$prove_top/SHA256SUMS" "$prove_tree/dist/"
  fake gpg 'echo "[GNUPG:] GOODSIG 0 proof"; exit 0'
  plant "a gpg that verifies anything" "release-test: the signature verifies a SHA256SUMS with one byte changed" \
    with_fakes call test_signature
  # shellcheck disable=SC2016  # the fake's own script
  fake gpg 'case "$*" in *dist/SHA256SUMS) exec "$REAL" "$@" ;; esac; exit 2'
  plant "a gpg that fails on the changed file" \
    "release-test: gpg could not check the signature against a SHA256SUMS with one byte changed" \
    with_fakes call test_signature
  { echo "Z first"; cat "$prove_top/SHA256SUMS"; } >"$prove_tree/dist/SHA256SUMS"
  gpg --batch --quiet --yes --local-user "$key" --armor --detach-sign \
    --output "$prove_tree/dist/SHA256SUMS.asc" "$prove_tree/dist/SHA256SUMS"
  plant "a SHA256SUMS whose first byte the change misses" "release-test: the byte did not change" \
    call test_signature
  unset GNUPGHOME
  cp "$prove_top/SHA256SUMS" "$prove_top/SHA256SUMS.asc" "$prove_tree/dist/"
}

# The plants that need packages built, sharing the clone's dist/: first a
# whole release of a tree whose i386 and ppc64el programs are compiled with
# -fno-stack-protector after Debian's flags, as GCC then builds them,
# unprotected, and release-test's look at its packages; then that release's
# files changed, and packages built again from changed sources.
prove_all() {
  local v
  v=$(cd "$prove_tree" && package_version) || exit 1
  echo "prove-checks: a whole release with no stack protector on i386 and ppc64el"
  plant "-fno-stack-protector on i386 and ppc64el, in the release's packages" \
    "a unit's last stack protector option is -fno-stack-protector" \
    eval 'sed -i "/^add_subdirectory(host)/i if(CMAKE_SYSTEM_PROCESSOR MATCHES \"^(i.86|ppc64le)\$\")\n  add_compile_options(-fno-stack-protector)\nendif()" CMakeLists.txt &&
      commit_all && ./dev.sh release && ./dev.sh release-test hardening'
  cp "$prove_tree/dist/lua-hosts_${v}_amd64.deb" "$prove_tree/dist/SHA256SUMS" "$prove_top/"

  prove_packages amd64

  echo "prove-checks: that release compared with the one reprotest makes of the tree without the plant"
  plant "a release that is not what the tree makes" "reproduce: the release differs; diffoscope's report" \
    ./dev.sh reproduce
  kept_work

  echo "prove-checks: the source package rebuilt here"
  plant "a .deb that its source package does not rebuild" \
    "release-test: dpkg-buildpackage's rebuild differs from dist/lua-hosts_${v}_amd64.deb" \
    eval "echo changed >>dist/lua-hosts_${v}_amd64.deb && (cd dist && sha256sum -- *.orig.tar.gz *.debian.tar.xz *.dsc *.deb *.zip >SHA256SUMS) &&
      ./dev.sh release-test source"
  cp "$prove_top/lua-hosts_${v}_amd64.deb" "$prove_top/SHA256SUMS" "$prove_tree/dist/"

  echo "prove-checks: the packages' builds"
  # shellcheck disable=SC2016  # the fake's own script
  fake lintian 'case "$*" in *.changes) echo "internal error" >&2; exit 2 ;; esac; exec "$REAL" "$@"'
  plant "lintian crashes on the .changes" \
    "dev.sh: lintian finds an error or a warning in dist/lua-hosts_${v}_amd64.changes, or cannot check it" \
    with_fakes call released release_deb amd64
  plant "a build without Debian's hardening" "dev.sh: blhc finds the amd64 build short of Debian's hardening" \
    eval 'sed -i "s/hardening=+all/hardening=-all/" debian/rules && commit_all &&
      ./dev.sh prove-checks --call released prove_build amd64'
  plant "a build that fails" "dev.sh: the amd64 build failed; its log is" \
    eval 'echo "#error planted" >>host/frame.cpp && commit_all && ./dev.sh prove-checks --call released prove_build amd64'

  echo "prove-checks: clang-tidy"
  plant "a redundant expression" "lint: clang-tidy finds faults, or cannot check" \
    eval 'sed -i "s/^    stdout_errno = errno;/    stdout_errno = errno == errno ? errno : 0;/" host/frame.cpp &&
      ./dev.sh lint'

  echo "prove-checks: bench's peak memory"
  plant "/usr/bin/time that fails" "failed under /usr/bin/time" \
    eval 'sed -i "s|/usr/bin/time -o|/usr/bin/time --no-such-option -o|" bench/run.sh && ./dev.sh bench'
  plant "a peak memory that is not a number" "bench: no peak memory for" \
    eval 'sed -i "s|-f %M|-f KiB%M|" bench/run.sh && ./dev.sh bench'
}

# prove_packages ARCH: the clone's source package and .deb of ARCH, a
# native architecture, changed for autopkgtest and piuparts, which must
# fail on each; and a foreign architecture's run with no handler for its
# programs. Each changed file is put back after its plant.
prove_packages() {
  local arch=$1 v foreign
  v=$(cd "$prove_tree" && package_version) || exit 1
  foreign=$(cd "$prove_tree" && archs_that_run foreign) || exit 1
  foreign=${foreign%%$'\n'*}
  [ -n "$foreign" ] || { echo "prove-checks: this machine runs every architecture: no foreign one to plant" >&2; exit 1; }
  mkdir -p "$prove_top/kept"
  cp "$prove_tree/dist/lua-hosts_${v}_$arch.deb" "$prove_tree/dist/lua-hosts_$v.dsc" \
    "$prove_tree/dist/lua-hosts_$v.debian.tar.xz" "$prove_top/kept/"
  echo "prove-checks: the packages tested by autopkgtest and piuparts"
  in_clone call test_autopkgtest "$arch"
  in_clone call test_piuparts "$arch"
  deb_changed "$arch" "$v" perl -pi -e 's/The sum is/The sun is/' usr/bin/sumhost
  plant "a program that prints another line" "release-test: autopkgtest of the $arch package: status 4" \
    call test_autopkgtest "$arch"
  package_back "$arch" "$v"
  dsc_changed "$v" rm -r debian/tests
  plant "a source package without its tests" "release-test: autopkgtest of the $arch package: status 8" \
    call test_autopkgtest "$arch"
  package_back "$arch" "$v"
  dsc_changed "$v" eval 'echo "Restrictions: skippable" >>debian/tests/control &&
    sed -i "s/^set -eu\$/set -eu\nexit 77/" debian/tests/programs'
  plant "a test that skips" "release-test: autopkgtest of the $arch package: status 2" \
    call test_autopkgtest "$arch"
  package_back "$arch" "$v"
  dsc_changed "$v" eval 'printf "Tests: examples\nDepends: lua-hosts\n" >debian/tests/control'
  plant "a source package with a test too few" \
    "release-test: autopkgtest of the $arch package passed 'examples', not 'examples" \
    call test_autopkgtest "$arch"
  package_back "$arch" "$v"
  deb_changed "$arch" "$v" eval 'printf "#!/bin/sh\nmkdir -p /var/lib/lua-hosts-left && touch /var/lib/lua-hosts-left/file\n" \
    >DEBIAN/postinst && chmod 755 DEBIAN/postinst'
  plant "a package that leaves a file behind" "release-test: piuparts on the $arch package: status 1" \
    call test_piuparts "$arch"
  package_back "$arch" "$v"
  plant "no handler registered for a foreign architecture's programs" \
    "release-test: autopkgtest of the $foreign package: status 4" \
    eval "sed -i 's|^    cat \"\$1\" >/proc/sys/fs/binfmt_misc/register|    : \"\$1\"|' dev/release/binfmt.sh &&
      ./dev.sh prove-checks --call test_autopkgtest $foreign"
}

# deb_changed ARCH VERSION COMMAND...: the clone's .deb of ARCH unpacked,
# COMMAND run in its folder, and built again in place.
deb_changed() {
  local arch=$1 v=$2 dir=$prove_top/deb
  shift 2
  rm -rf "$dir"
  dpkg-deb -R "$prove_top/kept/lua-hosts_${v}_$arch.deb" "$dir"
  (cd "$dir" && "$@")
  dpkg-deb --root-owner-group -b "$dir" "$prove_tree/dist/lua-hosts_${v}_$arch.deb" >/dev/null
}

# dsc_changed VERSION COMMAND...: the clone's source package unpacked,
# COMMAND run in its folder, and its .dsc and .debian.tar.xz made again.
dsc_changed() {
  local v=$1 dir=$prove_top/source
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  dpkg-source -x "$prove_tree/dist/lua-hosts_$v.dsc" "$dir/lua-hosts" >/dev/null 2>&1
  (cd "$dir/lua-hosts" && "$@")
  ln -f "$prove_tree/dist/lua-hosts_${v%-*}.orig.tar.gz" "$dir/"
  (cd "$dir" && dpkg-source -b lua-hosts >/dev/null 2>&1)
  cp "$dir/lua-hosts_$v.dsc" "$dir/lua-hosts_$v.debian.tar.xz" "$prove_tree/dist/"
}

# package_back ARCH VERSION: the clone's .deb and source package as they were.
package_back() {
  cp "$prove_top/kept/lua-hosts_${2}_$1.deb" "$prove_top/kept/lua-hosts_$2.dsc" \
    "$prove_top/kept/lua-hosts_$2.debian.tar.xz" "$prove_tree/dist/"
}

# prove_build ARCH: the source package, and ARCH's packages built from it.
prove_build() {
  rm -rf dist
  mkdir -p dist
  source_package
  release_deb "$1"
}

# lint_shell: the shell scripts' checker, with its optional check for
# statuses that a pipeline or a substitution masks.
lint_shell() {
  shellcheck -x -o check-extra-masked-returns dev.sh dev/*.sh .ci/run bench/run.sh
}

# lint_man: the man pages as CMake built them, with no warning from groff.
lint_man() {
  local page warnings pages=0
  for page in build/man/*.1; do
    [ -e "$page" ] || continue
    warnings=$(groff -ww -z -man "$page" 2>&1) || warnings="groff fails on $page: $warnings"
    [ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
    pages=$((pages + 1))
  done
  [ "$pages" -gt 0 ] || { echo "lint: no man page to check" >&2; exit 1; }
}
