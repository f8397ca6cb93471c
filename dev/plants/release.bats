# The release's checks that need no whole release, each proven by its
# fault: the zips' notices, the zips as their users get them, the
# programs' hardening as a package ships them, the signature, reproduce's
# inputs, and a release of a changed tree. Each @test is a table of plants.
# shellcheck disable=SC2016  # the plants write lines of code as they are written
load common

file_setup() {
  call eval 'release_environment && release_zip x64' >"$BATS_FILE_TMPDIR/zip.log" 2>&1
  V=$(call package_version)
  upstream=$(version)
  win64=lua-hosts-$upstream-win64.zip
  export V upstream win64
  cp "dist/$win64" build-release-windows-x64/bin/sumhost.map "$BATS_FILE_TMPDIR/"
}

# After each plant, dist/ holds the zip alone.
plant_reset() {
  rm -rf dist
  mkdir dist
  cp "$BATS_FILE_TMPDIR/$win64" dist/
}

# fails_on TOOL PATTERN: a fake TOOL that fails, printing nothing, where
# its arguments match the case pattern PATTERN, and runs the real one
# otherwise.
fails_on() { fake "$1" "case \"\$*\" in $2) exit 2 ;; esac; exec \"\$REAL\" \"\$@\""; }

lintian_crashes() { fake lintian 'echo "internal error: the check crashed" >&2; exit 2'; }

@test "a source package or a zip made of a faulty tree, and a release of a changed one" {
  cases=(
    "lintian crashes on the source package" 'lintian_crashes && with_fakes call eval "release_environment && source_package"'
    "dev.sh: lintian finds an error or a warning in dist/lua-hosts_$V.dsc"
    "lintian finds an error in the source package"
    'printf "\nFiles: no/such/file\nCopyright: 2026 x\nLicense: Expat\n" >>debian/copyright && commit_all &&
      call eval "release_environment && source_package"'
    "W: lua-hosts source: superfluous-file-pattern
dev.sh: lintian finds an error or a warning in dist/lua-hosts_$V.dsc"
    "no link map" 'sed -i "/LINKER:-Map=/d" CMakeLists.txt && call eval "release_environment && release_zip x64"'
    "dev.sh: no link map $CLONE/build-release-windows-x64/bin/sumhost.map"
    "a release of a tree with uncommitted changes" 'echo changed >>README.md && ./dev.sh release'
    "dev.sh: the release is made of the last commit, and these files differ from it:
M README.md"
  )
  plants "${cases[@]}"
}

# mapped FILTER...: notices of the zip's link map as FILTER, a command
# reading it on its input, leaves it.
mapped() {
  "$@" <"$BATS_FILE_TMPDIR/sumhost.map" >"$BATS_TEST_TMPDIR/m.map"
  call notices "$BATS_TEST_TMPDIR/m.map"
}

@test "a link map that the notices cannot come from" {
  cases=(
    "a link map that lists nothing" 'mapped true' "lists nothing that the link took"
    "a library that no notice covers" 'mapped sed "s/liblua5\.1\.a/libother.a/"' "libother.a, which no notice covers"
    "no map at all" 'call notices' "dev.sh: no link map to read"
    "awk cannot read a map" 'fails_on awk "*.map" && with_fakes mapped cat' "dev.sh: awk cannot read the link map"
    "no member of the MinGW-w64 runtime's libraries"
    'mapped grep -v "^[^ ].*lib\(mingw32\|mingwex\|msvcrt\|kernel32\)\.a("'
    "show no member of the MinGW-w64 runtime's libraries"
    "no version of mingw-w64-common" 'fake dpkg-query "exit 0" && with_fakes mapped cat'
    "dev.sh: dpkg-query gives no version of mingw-w64-common"
    "nothing taken from the MinGW-w64 runtime" 'mapped grep -v "libmingw\|libmsvcrt\|crt2\.o\|libkernel32"'
    "show nothing taken from mingw-w64: its notice would be empty"
  )
  plants "${cases[@]}"
}

test_zip() { call eval 'release_windows=(x64) examples=$PWD/examples && test_zips'; }

# zipped COMMAND...: the win64 zip unpacked, COMMAND run in its folder,
# zipped again into dist/; then release-test's check of that zip.
zipped() {
  local dir=$BATS_TEST_TMPDIR/zip
  rm -rf "$dir"
  mkdir -p "$dir"
  unzip -q "$BATS_FILE_TMPDIR/$win64" -d "$dir"
  (cd "$dir"/lua-hosts-* && "$@")
  rm -f "dist/$win64"
  (cd "$dir" && zip -X -q -r "$CLONE/dist/$win64" .)
  test_zip
}

# poke OFFSET HEX: the byte of sumhost.exe at OFFSET past its PE header
# set to HEX.
poke() {
  local pe
  pe=$(od --endian=little -An -t u4 -j 60 -N 4 sumhost.exe)
  printf '%b' "\\x$2" | dd of=sumhost.exe bs=1 seek=$((${pe// /} + $1)) conv=notrunc status=none
}

@test "the zip made again, unchanged, passes" {
  run call eval 'release_environment && release_zip x64 && release_windows=(x64) examples=$PWD/examples && test_zips'
  assert_success
}

@test "a zip that its users would not get as they should" {
  cases=(
    "a zip cut short" 'head -c 1000 "$BATS_FILE_TMPDIR/$win64" >"dist/$win64" && test_zip'
    "release-test: unzip cannot unpack $win64"
    "LICENSE without its copyright line" 'sed -i "/^Copyright (c) /d" LICENSE && test_zip'
    "release-test: LICENSE has no copyright line"
    "a program cut short" 'zipped truncate -s 50 sumhost.exe' "sumhost.exe has no PE header's offset"
    "a zip with a file too many" 'zipped touch extra.txt' "release-test: $win64 holds"
    "a NOTICES.txt entry that lists nothing" "zipped sed -i 's/^\(  1\. Lua [^:]*:\).*/\1 \r/' NOTICES.txt"
    "NOTICES.txt: its entry 1 lists nothing that the link took"
    "a program for another machine" 'zipped poke 4 4c' "sumhost.exe is not for x64"
    "a program with no PE header" 'zipped poke 0 00' "has no PE header at offset"
    "a program without DEP" 'zipped poke 95 00' "sumhost.exe: no NX_COMPAT"
    "a 64-bit program without high-entropy ASLR" 'zipped poke 94 40' "sumhost.exe: no HIGH_ENTROPY_VA"
    "a program that imports another DLL" "zipped perl -pi -e 's/msvcrt\.dll/msvcrx.dll/g' sumhost.exe"
    "not KERNEL32.dll and msvcrt.dll alone"
    "a version resource without its product name"
    "zipped perl -pi -e 's/P\0r\0o\0d\0u\0c\0t\0N\0/P\0r\0o\0d\0u\0c\0t\0X\0/g' sumhost.exe"
    "> 040904B0 ProductXame: lua-hosts
release-test: lua-hosts-$upstream-win64/sumhost.exe: its version resource is not the release's"
    "a FileVersion string of another version, the release's still in the program"
    "zipped perl -0777 -pi -e 's/(F\0i\0l\0e\0V\0e\0r\0s\0i\0o\0n\0\0\0\0\0)\d/\${1}9/' sumhost.exe"
    "> 040904B0 FileVersion: 9.0.0
sumhost.exe: its version resource is not the release's"
    "a fixed file version of another major version" "zipped perl -0777 -pi -e 's/(\xbd\x04\xef\xfe.{6})../\${1}\x09\x00/s' sumhost.exe"
    "> fixed FileVersion 9.0.0.0
sumhost.exe: its version resource is not the release's"
    "no version resource in the report" "fake llvm-readobj 'echo Resources [' && with_fakes test_zip"
    "release-test: lua-hosts-$upstream-win64/sumhost.exe: no version resource"
    "objdump that cannot read the program" "fake x86_64-w64-mingw32-objdump 'exit 1' && with_fakes test_zip"
    "x86_64-w64-mingw32-objdump cannot read"
    "llvm-readobj that cannot read the program" "fake llvm-readobj 'exit 1' && with_fakes test_zip"
    "release-test: llvm-readobj cannot read the resources of lua-hosts-$upstream-win64/sumhost.exe"
    "a script that does not give the output" "zipped sed -i 's/a + b/a - b/' add.lua" "sumhost.exe: status"
    "a script that is not the example, with the same output" 'zipped sed -i "\$a -- more" avg.lua'
    "release-test: lua-hosts-$upstream-win64/avg.lua is not examples/avg.lua"
    "a LICENSE.txt with LF line ends" 'zipped sed -i "s/\r\$//" LICENSE.txt'
    "release-test: lua-hosts-$upstream-win64/LICENSE.txt is not its source with CR LF line ends"
    "a README.txt of another version" 'zipped sed -i "s/^\(.\{0,3\}lua-hosts\) [0-9.]* for/\1 0.0.0 for/" README.txt'
    "release-test: lua-hosts-$upstream-win64/README.txt is not its source with CR LF line ends"
    "a NOTICES.txt line without CR LF" 'zipped sed -i "\$s/\r\$//" NOTICES.txt'
    "release-test: lua-hosts-$upstream-win64/NOTICES.txt has a line without CR LF"
  )
  plants "${cases[@]}"
}

# small FLAGS...: a program and its debugging information, built as a
# package ships them: Debian's flags, then FLAGS.
# shellcheck disable=SC2120  # the plants' lines pass FLAGS
small() {
  local dir=$BATS_TEST_TMPDIR flags
  printf '#include <stdio.h>\nint main(int c, char **v) { printf("%%d %%s\\n", c, v[0]); return 0; }\n' >"$dir/small.c"
  flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)
  eval "$flags"
  # shellcheck disable=SC2086  # the flags are words
  gcc $CPPFLAGS $CFLAGS -o "$dir/small" "$dir/small.c" $LDFLAGS "$@"
  objcopy --only-keep-debug "$dir/small" "$dir/small.debug"
  objcopy --strip-debug "$dir/small"
}

# hardened: release-test's check of the small program.
hardened() { call hardened small.deb "$BATS_TEST_TMPDIR/small" "$BATS_TEST_TMPDIR/small.debug"; }

@test "a program hardened passes; one short of hardening fails" {
  small
  run hardened
  assert_success
  cases=(
    "-fno-stack-protector after -fstack-protector-strong" 'small -fno-stack-protector && hardened'
    "small: a unit's last stack protector option is -fno-stack-protector"
    "a program with no DWARF" 'small && objcopy --strip-debug "$BATS_TEST_TMPDIR/small.debug" && hardened'
    "small.debug names no compiler"
    "nm fails" "small && fake nm 'exit 1' && with_fakes hardened" "release-test: small.deb: nm cannot read the symbols of small"
    "hardening-check cannot read the program" "small && fake hardening-check 'exit 2' && with_fakes hardened"
    "small: hardening-check gives no full report"
    "readelf cannot read the debugging information" 'small && fails_on readelf "*--debug-dump=info*" && with_fakes hardened'
    "release-test: readelf cannot read the debugging information of"
    "lazy binding" 'small -Wl,-z,lazy && hardened' "small: Immediate binding is not on"
  )
  plants "${cases[@]}"
}

# shared_lua DEPENDS: release-test's check that the small program needs the
# shared Lua, and that DEPENDS names its package.
shared_lua() { call shared_lua small.deb "$BATS_TEST_TMPDIR/small" "$1"; }

@test "a program linked against the shared Lua that its Depends names passes; one short of either fails" {
  small -Wl,--no-as-needed -llua5.1
  run shared_lua "libc6 (>= 2.34), liblua5.1-0"
  assert_success
  cases=(
    "a program that does not need the shared Lua" 'small && shared_lua "libc6 (>= 2.34), liblua5.1-0"'
    "release-test: small.deb: small does not need liblua5.1.so.0"
    "a Depends without the shared Lua's package"
    'small -Wl,--no-as-needed -llua5.1 && shared_lua "libc6 (>= 2.34), liblua5.1-0-dev"'
    "release-test: small.deb: its Depends, libc6 (>= 2.34), liblua5.1-0-dev, names no liblua5.1-0"
    "readelf that cannot read the program" 'small && fails_on readelf "-d *" && with_fakes shared_lua liblua5.1-0'
    "release-test: small.deb: readelf cannot read the dynamic section of small"
  )
  plants "${cases[@]}"
}

# deb_root: in the test's folder root/, the files that a .deb must hold,
# made from the clone's; deb_files: release-test's check of them.
deb_root() {
  local root=$BATS_TEST_TMPDIR/root doc=$BATS_TEST_TMPDIR/root/usr/share/doc/lua-hosts program
  rm -rf "$root"
  mkdir -p "$root/usr/share/man/man1" "$doc/examples"
  for program in sumhost meanhost; do gzip -n -c "man/$program.1" >"$root/usr/share/man/man1/$program.1.gz"; done
  gzip -n -c README.md >"$doc/README.md.gz"
  cp examples/add.lua examples/avg.lua "$doc/examples/"
  cp debian/copyright "$doc/"
}

deb_files() { call deb_files x.deb "$BATS_TEST_TMPDIR/root"; }

@test "a .deb of the tree's files passes; one short of them fails" {
  deb_root
  run deb_files
  assert_success
  # shellcheck disable=SC2034  # the plants' lines read it
  doc=$BATS_TEST_TMPDIR/root/usr/share/doc/lua-hosts
  cases=(
    "a .deb without a man page" 'deb_root && rm "$BATS_TEST_TMPDIR/root/usr/share/man/man1/meanhost.1.gz" && deb_files'
    "release-test: x.deb holds no man page /usr/share/man/man1/meanhost.1.gz"
    "a .deb of another README" 'deb_root && echo more >>README.md && deb_files'
    "release-test: x.deb: its README.md.gz is not README.md"
    "a .deb whose example differs" 'deb_root && echo "-- more" >>"$doc/examples/avg.lua" && deb_files'
    "release-test: x.deb: its examples/avg.lua is not examples/avg.lua"
    "a .deb without its copyright file" 'deb_root && rm "$doc/copyright" && deb_files'
    "release-test: x.deb: its copyright file is not debian/copyright"
  )
  plants "${cases[@]}"
}

# orig [PATHSPEC...]: in dist/, an orig tarball of the clone's last
# commit as git archive gives it: of PATHSPEC, or of all but debian/.
# shellcheck disable=SC2120  # the plants' lines pass PATHSPEC
orig() {
  git archive --format=tar.gz --prefix="lua-hosts-$upstream/" -o "dist/lua-hosts_$upstream.orig.tar.gz" HEAD \
    -- "${@:-:!debian}"
}

test_orig() { call test_orig; }

@test "an orig tarball of the last commit but debian/ passes; one of other files fails" {
  orig ":!debian"
  run test_orig
  assert_success
  cases=(
    "an orig tarball with debian/" 'orig . && test_orig' "release-test: dist/lua-hosts_$upstream.orig.tar.gz holds debian/"
    "an orig tarball without a file of the commit" 'orig ":!debian" ":!README.md" && test_orig'
    "< README.md
release-test: dist/lua-hosts_$upstream.orig.tar.gz does not hold exactly the last commit's files but debian/"
    "an orig tarball of a file that the tree has changed" 'orig && echo changed >>README.md && test_orig'
    "release-test: dist/lua-hosts_$upstream.orig.tar.gz: README.md is not the tree's"
    "an orig tarball of another folder"
    'git archive --format=tar.gz --prefix=other/ -o "dist/lua-hosts_$upstream.orig.tar.gz" HEAD && test_orig'
    "release-test: dist/lua-hosts_$upstream.orig.tar.gz holds ./other, not lua-hosts-$upstream/ alone"
    "an orig tarball that tar cannot unpack" 'echo x >"dist/lua-hosts_$upstream.orig.tar.gz" && test_orig'
    "release-test: tar cannot unpack dist/lua-hosts_$upstream.orig.tar.gz"
  )
  plants "${cases[@]}"
}

# signed NAME: the fingerprint of a new key of NAME in the plant's own
# keyring (GNUPGHOME).
signed() {
  local keys
  gpg --batch --quiet --passphrase '' --quick-generate-key "$1 <$1@lua-hosts.invalid>" ed25519 sign never 2>/dev/null
  keys=$(gpg --batch --with-colons --list-keys "$1 <$1@lua-hosts.invalid>")
  awk -F: '/^fpr/ { print $10; exit }' <<<"$keys"
}

sign() { gpg --batch --yes --quiet --local-user "$1" --armor --detach-sign --output dist/SHA256SUMS.asc dist/SHA256SUMS; }

# sums: dist/ of the zip alone and its SHA256SUMS, unsigned.
sums() {
  rm -rf dist && mkdir dist && cp "$BATS_FILE_TMPDIR/$win64" dist/ && (cd dist && sha256sum -- *.zip >SHA256SUMS)
}

@test "a signature by the release key passes; a wrong one, or sums, fail" {
  export GNUPGHOME=$BATS_TEST_TMPDIR/gnupg
  mkdir -m 700 "$GNUPGHOME"
  key=$(signed release)
  # shellcheck disable=SC2034  # a plant's line reads it
  other=$(signed other)
  sums
  sign "$key"
  RELEASE_SIGNING_KEY=$key run call test_signature
  assert_success
  cases=(
    "a signature of another file"
    'sums && sign "$key" && echo more >>dist/SHA256SUMS && RELEASE_SIGNING_KEY=$key call test_signature'
    "release-test: dist/SHA256SUMS.asc does not verify by $key"
    "a signature by another key" 'sums && sign "$other" && RELEASE_SIGNING_KEY=$key call test_signature'
    "release-test: dist/SHA256SUMS.asc does not verify by $key"
    "no signature, though a key is given" 'sums && RELEASE_SIGNING_KEY=$key call test_signature'
    "release-test: no dist/SHA256SUMS.asc, though a key is given"
    "a SHA256SUMS line that is not well formed" 'sums && echo "not a sum" >>dist/SHA256SUMS && ./dev.sh release-test zips'
    "sha256sum: WARNING: 1 line is improperly formatted"
  )
  plants "${cases[@]}"
}

# listed: dist/ as a release leaves it, its files empty but the win64 zip:
# the source package, each release architecture's .deb, -dbgsym and build
# records, each Windows target's zip, and SHA256SUMS, which lists all but
# the records.
listed() {
  local archs zips arch zip
  archs=$(call released_archs)
  zips=$(call eval 'release_platforms && for target in "${release_windows[@]}"; do windows_target "$target" && echo "$w_zip"; done')
  sums
  (cd dist && touch "lua-hosts_$upstream.orig.tar.gz" "lua-hosts_$V.debian.tar.xz" "lua-hosts_$V.dsc" &&
    for zip in $zips; do touch "lua-hosts-$upstream-$zip.zip"; done &&
    for arch in $archs; do
      touch "lua-hosts_${V}_$arch.deb" "lua-hosts-dbgsym_${V}_$arch.deb" \
        "lua-hosts_${V}_$arch.buildinfo" "lua-hosts_${V}_$arch.changes"
    done && sha256sum -- *.tar.* *.dsc *.deb *.zip >SHA256SUMS)
}

test_listed() { call eval "release_platforms && test_listed"; }

@test "dist/ as a release leaves it passes; a file too many, or one listed or not that should not be, fails" {
  listed
  touch dist/SHA256SUMS.asc
  run test_listed
  assert_success
  cases=(
    "a file in dist/ that SHA256SUMS does not list" 'listed && touch dist/notes.txt && test_listed'
    "release-test: dist/ holds notes.txt, which dist/SHA256SUMS does not list"
    "a hidden file in dist/ that SHA256SUMS does not list" 'listed && touch dist/.notes && test_listed'
    "release-test: dist/ holds .notes, which dist/SHA256SUMS does not list"
    "a build record of no release architecture" 'listed && touch "dist/lua-hosts_${V}_mips.changes" && test_listed'
    "release-test: dist/ holds lua-hosts_${V}_mips.changes, which dist/SHA256SUMS does not list"
    "a SHA256SUMS that lists a build record"
    'listed && (cd dist && sha256sum -- "lua-hosts_${V}_amd64.changes" >>SHA256SUMS) && test_listed'
    "> lua-hosts_${V}_amd64.changes
release-test: dist/SHA256SUMS does not list exactly the release's packages and zips"
    "a SHA256SUMS without a zip" 'listed && sed -i "/win32/d" dist/SHA256SUMS && test_listed'
    "< lua-hosts-$upstream-win32.zip
release-test: dist/SHA256SUMS does not list exactly the release's packages and zips"
  )
  plants "${cases[@]}"
}

# reproduce_faked: reproduce of a dist/ of every kind of file reprotest
# compares, as SHA256SUMS lists them; the folder it keeps for its log goes.
reproduce_faked() {
  local status=0 work
  (cd dist && touch a.deb a.tar.gz a.dsc && sha256sum -- *.zip a.* >SHA256SUMS)
  with_fakes ./dev.sh reproduce >"$BATS_TEST_TMPDIR/reproduce.log" 2>&1 || status=$?
  cat "$BATS_TEST_TMPDIR/reproduce.log"
  work=$(grep -o -m1 '/var/tmp/lua-hosts-reprotest\.[A-Za-z0-9]*' "$BATS_TEST_TMPDIR/reproduce.log") || work=
  [ -z "$work" ] || rm -rf "$work"
  return "$status"
}

@test "reproduce of no release, of another, or by a reprotest that shows nothing" {
  cases=(
    "reproduce of a dist/ that is not its SHA256SUMS" 'sums && echo changed >>"dist/$win64" && ./dev.sh reproduce'
    "reproduce: dist/ is not the release that dist/SHA256SUMS lists"
    "reproduce with no release" 'rm -rf dist && ./dev.sh reproduce' "dev.sh: no dist/SHA256SUMS: make the release first"
    "reprotest fails with no report" "fake reprotest 'echo reprotest: an error >&2; exit 1' && reproduce_faked" "reproduce: reprotest failed; its log is"
    "reprotest passes with no varied build" "fake reprotest 'exit 0' && reproduce_faked"
    "reproduce: reprotest passed, but its log shows no varied build"
  )
  plants "${cases[@]}"
}

# The packages' builds, two at once: one that fails fails the release,
# with its own lines, once the others have run and shown theirs.
@test "one of the packages' builds, run two at once, fails" {
  run call eval 'release_archs=(one two three) jobs=2
    release_deb() { echo "dist/$1"; [ "$1" != two ] || { echo "the $1 build failed" >&2; exit 1; }; }
    release_debs'
  fails_with "dev.sh: the builds of two failed"
  assert_output --partial "the two build failed"
  assert_output --partial "dist/three"
}
