# The release's checks that need no whole release, each proven by its
# fault: the zips' notices, the zips as their users get them, the
# programs' hardening as a package ships them, the signature, reproduce's
# inputs, and a release of a changed tree.
# shellcheck disable=SC2016  # the plants write lines of code as they are written
load common

file_setup() {
  call eval 'release_environment && release_zip x64' >"$BATS_FILE_TMPDIR/zip.log" 2>&1
  V=$(call package_version)
  win64=lua-hosts-$(version)-win64.zip
  export V win64
  cp "dist/$win64" build-release-windows-x64/bin/sumhost.map "$BATS_FILE_TMPDIR/"
}

# zipped COMMAND...: the win64 zip unpacked, COMMAND run in its folder,
# zipped again into dist/; then release-test's check of that zip.
zipped() {
  local dir=$BATS_TEST_TMPDIR/zip
  mkdir -p "$dir"
  unzip -q "$BATS_FILE_TMPDIR/$win64" -d "$dir"
  (cd "$dir"/lua-hosts-* && "$@")
  rm -f "dist/$win64"
  (cd "$dir" && zip -X -q -r "$CLONE/dist/$win64" .)
  test_zip
}

test_zip() { call eval 'release_windows=(x64) examples=$PWD/examples && test_zips'; }

# poke FILE OFFSET HEX: the byte at OFFSET of FILE set to HEX.
poke() { printf '%b' "\\x$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

pe() { local pe; pe=$(od --endian=little -An -t u4 -j 60 -N 4 sumhost.exe); echo $((${pe// /} + $1)); }

@test "lintian crashes on the source package" {
  fake lintian 'echo "internal error: the check crashed" >&2; exit 2'
  run with_fakes call eval 'release_environment && source_package'
  assert_failure
  assert_output --partial "dev.sh: lintian finds an error or a warning in dist/lua-hosts_$V.dsc"
}

@test "lintian finds an error in the source package" {
  printf '\nFiles: no/such/file\nCopyright: 2026 x\nLicense: Expat\n' >>debian/copyright
  commit_all
  run call eval 'release_environment && source_package'
  assert_failure
  assert_output --partial "W: lua-hosts source: superfluous-file-pattern"
  assert_output --partial "dev.sh: lintian finds an error or a warning in dist/lua-hosts_$V.dsc"
}

@test "the zip made again, unchanged, passes" {
  run call eval 'release_environment && release_zip x64 && release_windows=(x64) examples=$PWD/examples && test_zips'
  assert_success
}

@test "no link map" {
  sed -i "/LINKER:-Map=/d" CMakeLists.txt
  run call eval 'release_environment && release_zip x64'
  assert_failure
  assert_output --partial "dev.sh: no link map $CLONE/build-release-windows-x64/bin/sumhost.map"
}

@test "a link map that lists nothing" {
  : >"$BATS_TEST_TMPDIR/empty.map"
  run call notices "$BATS_TEST_TMPDIR/empty.map"
  assert_failure
  assert_output --partial "lists nothing that the link took"
}

@test "a library that no notice covers" {
  sed 's/liblua5\.1\.a/libother.a/' "$BATS_FILE_TMPDIR/sumhost.map" >"$BATS_TEST_TMPDIR/other.map"
  run call notices "$BATS_TEST_TMPDIR/other.map"
  assert_failure
  assert_output --partial "libother.a, which no notice covers"
}

@test "no map at all" {
  run call notices
  assert_failure
  assert_output --partial "dev.sh: no link map to read"
}

@test "awk cannot read a map" {
  # shellcheck disable=SC2016  # the fake's own script
  fake awk 'case "$*" in *.map) exit 2 ;; esac; exec "$REAL" "$@"'
  run with_fakes call notices "$BATS_FILE_TMPDIR/sumhost.map"
  assert_failure
  assert_output --partial "dev.sh: awk cannot read the link map"
}

@test "no member of the MinGW-w64 runtime's libraries" {
  grep -v '^[^ ].*lib\(mingw32\|mingwex\|msvcrt\|kernel32\)\.a(' "$BATS_FILE_TMPDIR/sumhost.map" >"$BATS_TEST_TMPDIR/m.map"
  run call notices "$BATS_TEST_TMPDIR/m.map"
  assert_failure
  assert_output --partial "show no member of the MinGW-w64 runtime's libraries"
}

@test "no version of mingw-w64-common" {
  fake dpkg-query 'exit 0'
  run with_fakes call notices "$BATS_FILE_TMPDIR/sumhost.map"
  assert_failure
  assert_output --partial "dev.sh: dpkg-query gives no version of mingw-w64-common"
}

@test "nothing taken from the MinGW-w64 runtime" {
  grep -v 'libmingw\|libmsvcrt\|crt2\.o\|libkernel32' "$BATS_FILE_TMPDIR/sumhost.map" >"$BATS_TEST_TMPDIR/m.map"
  run call notices "$BATS_TEST_TMPDIR/m.map"
  assert_failure
  assert_output --partial "show nothing taken from mingw-w64: its notice would be empty"
}

@test "a zip cut short" {
  head -c 1000 "$BATS_FILE_TMPDIR/$win64" >"dist/$win64"
  run test_zip
  assert_failure
  assert_output --partial "release-test: unzip cannot unpack $win64"
}

@test "LICENSE without its copyright line, in release-test" {
  sed -i "/^Copyright (c) /d" LICENSE
  run test_zip
  assert_failure
  assert_output --partial "release-test: LICENSE has no copyright line"
}

@test "a program cut short" {
  run zipped truncate -s 50 sumhost.exe
  assert_failure
  assert_output --partial "sumhost.exe has no PE header's offset"
}

@test "a zip with a file too many" {
  run zipped touch extra.txt
  assert_failure
  assert_output --partial "release-test: $win64 holds"
}

@test "a NOTICES.txt entry that lists nothing" {
  run zipped sed -i 's/^\(  1\. Lua [^:]*:\).*/\1 \r/' NOTICES.txt
  assert_failure
  assert_output --partial "NOTICES.txt: its entry 1 lists nothing that the link took"
}

@test "a program for another machine" {
  run zipped eval 'poke sumhost.exe $(pe 4) 4c'
  assert_failure
  assert_output --partial "sumhost.exe is not for x64"
}

@test "a program with no PE header" {
  run zipped eval 'poke sumhost.exe $(pe 0) 00'
  assert_failure
  assert_output --partial "has no PE header at offset"
}

@test "a program without DEP" {
  run zipped eval 'poke sumhost.exe $(pe 95) 00'
  assert_failure
  assert_output --partial "sumhost.exe: no NX_COMPAT"
}

@test "a 64-bit program without high-entropy ASLR" {
  run zipped eval 'poke sumhost.exe $(pe 94) 40'
  assert_failure
  assert_output --partial "sumhost.exe: no HIGH_ENTROPY_VA"
}

@test "a program that imports another DLL" {
  run zipped perl -pi -e 's/msvcrt\.dll/msvcrx.dll/g' sumhost.exe
  assert_failure
  assert_output --partial "not KERNEL32.dll and msvcrt.dll alone"
}

@test "a version resource without its product name" {
  run zipped perl -pi -e 's/P\0r\0o\0d\0u\0c\0t\0N\0/P\0r\0o\0d\0u\0c\0t\0X\0/g' sumhost.exe
  assert_failure
  assert_output --partial "sumhost.exe: no \"ProductName\""
}

@test "objdump that cannot read the program" {
  fake x86_64-w64-mingw32-objdump 'exit 1'
  cp "$BATS_FILE_TMPDIR/$win64" dist/
  run with_fakes test_zip
  assert_failure
  assert_output --partial "x86_64-w64-mingw32-objdump cannot read"
}

@test "strings cannot read the program" {
  fake strings 'exit 1'
  cp "$BATS_FILE_TMPDIR/$win64" dist/
  run with_fakes test_zip
  assert_failure
  assert_output --partial "release-test: strings cannot read"
}

@test "a script that does not give the output" {
  run zipped sed -i 's/a + b/a - b/' add.lua
  assert_failure
  assert_output --partial "sumhost.exe: status"
}

# small FLAGS...: a program and its debugging information, built as a
# package ships them: Debian's flags, then FLAGS; then hardened's check.
small() {
  local dir=$BATS_TEST_TMPDIR
  printf '#include <stdio.h>\nint main(int c, char **v) { printf("%%d %%s\\n", c, v[0]); return 0; }\n' >"$dir/small.c"
  local flags
  flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
  eval "$flags"
  # shellcheck disable=SC2086  # the flags are words
  gcc $CPPFLAGS $CFLAGS -o "$dir/small" "$dir/small.c" $LDFLAGS "$@"
  objcopy --only-keep-debug "$dir/small" "$dir/small.debug"
  objcopy --strip-debug "$dir/small"
}

hardened() { call hardened small.deb "$BATS_TEST_TMPDIR/small" "$BATS_TEST_TMPDIR/small.debug"; }

@test "a program hardened passes" {
  small
  run hardened
  assert_success
}

@test "-fno-stack-protector after -fstack-protector-strong" {
  small -fno-stack-protector
  run hardened
  assert_failure
  assert_output --partial "small: a unit's last stack protector option is -fno-stack-protector"
}

@test "a program with no DWARF" {
  small
  objcopy --strip-debug "$BATS_TEST_TMPDIR/small.debug"
  run hardened
  assert_failure
  assert_output --partial "small.debug names no compiler"
}

@test "nm fails" {
  small
  fake nm 'exit 1'
  run with_fakes hardened
  assert_failure
  assert_output --partial "release-test: small.deb: nm cannot read the symbols of small"
}

@test "hardening-check cannot read the program" {
  small
  fake hardening-check 'echo "cannot exec objdump" >&2; exit 2'
  run with_fakes hardened
  assert_failure
  assert_output --partial "small: hardening-check gives no full report"
}

@test "readelf cannot read the debugging information" {
  small
  # shellcheck disable=SC2016  # the fake's own script
  fake readelf 'case "$*" in *--debug-dump=info*) exit 1 ;; esac; exec "$REAL" "$@"'
  run with_fakes hardened
  assert_failure
  assert_output --partial "release-test: readelf cannot read the debugging information of"
}

@test "lazy binding" {
  small -Wl,-z,lazy
  run hardened
  assert_failure
  assert_output --partial "small: Immediate binding is not on"
}

# signed KEY: dist/SHA256SUMS of the zip, signed by KEY, a key made in the
# plant's own keyring, whose fingerprint is printed.
signed() {
  local keys
  gpg --batch --quiet --passphrase '' --quick-generate-key "$1 <$1@lua-hosts.invalid>" ed25519 sign never 2>/dev/null
  keys=$(gpg --batch --with-colons --list-keys "$1 <$1@lua-hosts.invalid>")
  awk -F: '/^fpr/ { print $10; exit }' <<<"$keys"
}

sign() { gpg --batch --yes --quiet --local-user "$1" --armor --detach-sign --output dist/SHA256SUMS.asc dist/SHA256SUMS; }

sums() {
  export GNUPGHOME=$BATS_TEST_TMPDIR/gnupg
  mkdir -p "$GNUPGHOME" && chmod 700 "$GNUPGHOME"
  rm -f dist/SHA256SUMS.asc && mkdir -p dist && cp "$BATS_FILE_TMPDIR/$win64" dist/ && (cd dist && sha256sum -- *.zip >SHA256SUMS)
}

@test "a signature by the release key passes" {
  sums
  key=$(signed release)
  sign "$key"
  RELEASE_SIGNING_KEY=$key run call test_signature
  assert_success
}

@test "a signature of another file" {
  sums
  key=$(signed release)
  sign "$key"
  echo more >>dist/SHA256SUMS
  RELEASE_SIGNING_KEY=$key run call test_signature
  assert_failure
  assert_output --partial "release-test: dist/SHA256SUMS.asc does not verify by $key"
}

@test "a signature by another key" {
  sums
  key=$(signed release)
  other=$(signed other)
  sign "$other"
  RELEASE_SIGNING_KEY=$key run call test_signature
  assert_failure
  assert_output --partial "release-test: dist/SHA256SUMS.asc does not verify by $key"
}

@test "no signature, though a key is given" {
  sums
  key=$(signed release)
  RELEASE_SIGNING_KEY=$key run call test_signature
  assert_failure
  assert_output --partial "release-test: no dist/SHA256SUMS.asc, though a key is given"
}

@test "a SHA256SUMS line that is not well formed" {
  sums
  echo "not a sum" >>dist/SHA256SUMS
  run ./dev.sh release-test zips
  assert_failure
  assert_output --partial "sha256sum: WARNING: 1 line is improperly formatted"
}

@test "a release of a tree with uncommitted changes" {
  echo changed >>README.md
  run ./dev.sh release
  assert_failure
  assert_output --partial "dev.sh: the release is made of the last commit, and these files differ from it:"
  assert_output --partial "M README.md"
}

@test "reproduce of a dist/ that is not its SHA256SUMS" {
  sums
  echo changed >>"dist/$win64"
  run ./dev.sh reproduce
  assert_failure
  assert_output --partial "reproduce: dist/ is not the release that dist/SHA256SUMS lists"
}

# shellcheck disable=SC2030  # bats's run sets output for each test alone
@test "reproduce with no release" {
  rm -rf dist
  run ./dev.sh reproduce
  assert_failure
  assert_output --partial "dev.sh: no dist/SHA256SUMS: make the release first"
}

# A dist/ of every kind of file reprotest compares, as SHA256SUMS lists
# them, for a reprotest that fails and one that passes but says nothing;
# the folder reproduce keeps for its log goes.
reproduce_faked() {
  mkdir -p dist
  cp "$BATS_FILE_TMPDIR/$win64" dist/
  (cd dist && touch a.deb a.tar.gz a.dsc && sha256sum -- *.zip a.* >SHA256SUMS)
  run with_fakes ./dev.sh reproduce
  local work
  # shellcheck disable=SC2031  # bats's run sets output in this function's shell
  work=$(grep -o -m1 '/var/tmp/lua-hosts-reprotest\.[A-Za-z0-9]*' <<<"$output") || work=
  [ -z "$work" ] || rm -rf "$work"
}

@test "reprotest fails with no report" {
  fake reprotest 'echo "reprotest: an error" >&2; exit 1'
  reproduce_faked
  assert_failure
  assert_output --partial "reproduce: reprotest failed; its log is"
}

@test "reprotest passes with no varied build" {
  fake reprotest 'exit 0'
  reproduce_faked
  assert_failure
  assert_output --partial "reproduce: reprotest passed, but its log shows no varied build"
}
