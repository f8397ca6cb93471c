# shellcheck shell=bash
# release-test, sourced by dev.sh: what the tools that built the release
# (dev/release.sh) do not check, each file in dist/ used the way its user
# gets it: SHA256SUMS, what it lists and its signature, the packages' files
# and hardening, the zips, and the source package, its orig tarball the
# last commit's files, rebuilt on this machine to the same .debs. It uses
# packages, release_packages, install_packages, build_arch, temp_dir,
# at_exit, windows_target (w_ variables), wine_env, release_archs and
# release_windows from dev.sh, dev/windows.sh and dev/roots.sh, and
# dev/changelog.sh.
declare -g packages release_packages build_arch release_archs release_windows w_packages w_zip w_machine \
  w_triplet w_flags w_loader  # their globals, declared for shellcheck

# fail MESSAGE: release-test stops with MESSAGE.
fail() {
  echo "release-test: $*" >&2
  exit 1
}

# test_signature: where RELEASE_SIGNING_KEY names the release's key, by its
# full fingerprint, dist/SHA256SUMS.asc must be there and verify
# SHA256SUMS by that key alone, as gpgv checks it against a keyring of
# that one key.
test_signature() {
  local keys
  if [ -z "${RELEASE_SIGNING_KEY:-}" ]; then
    echo "release-test: no RELEASE_SIGNING_KEY: the signature is not checked"
    return 0
  fi
  [ -e dist/SHA256SUMS.asc ] || fail "no dist/SHA256SUMS.asc, though a key is given"
  temp_dir keys
  gpg --batch --export "$RELEASE_SIGNING_KEY" >"$keys/release.gpg"
  [ -s "$keys/release.gpg" ] || fail "gpg exports no key $RELEASE_SIGNING_KEY"
  gpgv --keyring "$keys/release.gpg" dist/SHA256SUMS.asc dist/SHA256SUMS ||
    fail "dist/SHA256SUMS.asc does not verify by $RELEASE_SIGNING_KEY"
  echo "release-test: SHA256SUMS.asc verifies SHA256SUMS by $RELEASE_SIGNING_KEY"
}

# test_listed: SHA256SUMS lists exactly the source package, each release
# architecture's .deb and -dbgsym and each zip, and dist/ holds no other
# file but SHA256SUMS itself, its signature, and the build records (the
# .buildinfo and .changes) of each release architecture.
test_listed() {
  local version upstream listed want file arch known target
  version=$(package_version) || exit 1
  upstream=$(project_version) || exit 1
  listed=$(sed -n 's/^[0-9a-f]\{64\} [ *]//p' dist/SHA256SUMS) || exit 1
  listed=$(LC_ALL=C sort <<<"$listed") || exit 1
  want="lua-hosts_$upstream.orig.tar.gz"$'\n'"lua-hosts_$version.debian.tar.xz"$'\n'"lua-hosts_$version.dsc"
  known=$'SHA256SUMS\nSHA256SUMS.asc'
  for arch in "${release_archs[@]}"; do
    want+=$'\n'"lua-hosts_${version}_$arch.deb"$'\n'"lua-hosts-dbgsym_${version}_$arch.deb"
    known+=$'\n'"lua-hosts_${version}_$arch.buildinfo"$'\n'"lua-hosts_${version}_$arch.changes"
  done
  for target in "${release_windows[@]}"; do
    windows_target "$target"
    want+=$'\n'"lua-hosts-$upstream-$w_zip.zip"
  done
  want=$(LC_ALL=C sort <<<"$want") || exit 1
  if [ "$listed" != "$want" ]; then
    diff <(echo "$want") <(echo "$listed") >&2 || true
    fail "dist/SHA256SUMS does not list exactly the release's packages and zips"
  fi
  for file in dist/* dist/.[!.]* dist/..?*; do
    [ -e "$file" ] || [ -L "$file" ] || continue
    grep -qxF -- "${file#dist/}" <<<"$listed"$'\n'"$known" ||
      fail "dist/ holds ${file#dist/}, which dist/SHA256SUMS does not list"
  done
  echo "release-test: dist/SHA256SUMS lists the release's packages and zips, and dist/ holds no other file"
}

# expect WHAT PROGRAM COMMAND...: COMMAND, given Enter on standard input,
# prints exactly what PROGRAM prints for the shipped examples
# (examples/PROGRAM.out, with CR LF line ends when w_crlf is set) and the
# prompt, nothing on standard error, and ends with status 0.
expect() {
  local what=$1 program=$2 got status=0
  shift 2
  temp_dir got
  if [ -n "${w_crlf:-}" ]; then sed 's/$/\r/' "$examples/$program.out"; else cat "$examples/$program.out"; fi >"$got/want"
  printf 'Press enter to exit\xa1\x4b' >>"$got/want"
  printf '\n' | "$@" >"$got/out" 2>"$got/err" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$got/err" ] || ! cmp -s "$got/want" "$got/out"; then
    echo "release-test: $what: status $status, standard error:" >&2
    cat "$got/err" >&2
    diff <(od -c "$got/want") <(od -c "$got/out") >&2 || true
    rm -rf "$got"
    exit 1
  fi
  rm -rf "$got"
  echo "release-test: $what: as expected"
}

# producers DEBUG ROOT: the DW_AT_producer, the compiler and its options, of
# every unit in the debugging information file DEBUG, one a line; where
# dwz moved the strings into a file of their own, it is read from ROOT, the
# folder the -dbgsym package was unpacked into. Fails, naming the file,
# where readelf cannot read it or it has no unit; run it in a subshell.
producers() {
  local debug=$1 root=$2 info alt strings='' list
  # A debugging information file's program headers make readelf complain
  # on standard error, whatever it then reads.
  info=$(readelf --debug-dump=info "$debug" 2>/dev/null) ||
    fail "readelf cannot read the debugging information of $debug"
  alt=$(readelf -z --string-dump=.gnu_debugaltlink "$debug" 2>/dev/null) || fail "readelf cannot read $debug"
  alt=$(sed -n 's/^ *\[ *0\]  //p' <<<"$alt")
  if [ -n "$alt" ]; then
    strings=$(readelf -z --string-dump=.debug_str "$root$alt") || fail "readelf cannot read the strings of $root$alt"
  fi
  # The strings first, each "[ OFFSET]  TEXT"; then the units.
  list=$(awk '
    NR == FNR { if (match($0, /^ *\[ *[0-9a-f]+\]  /)) {
      offset = substr($0, 1, RLENGTH); gsub(/[][ ]/, "", offset); text[offset] = substr($0, RLENGTH + 1) }
      next }
    /DW_AT_producer/ {
      if (match($0, /\(alt indirect string, offset: 0x[0-9a-f]+\)/)) {
        offset = substr($0, RSTART, RLENGTH - 1); sub(/.*0x/, "", offset)
        if (!(offset in text)) { print "release-test: no string at " offset > "/dev/stderr"; exit 1 }
        print text[offset]
      } else { sub(/.*\): /, ""); print }
    }' <(printf '%s\n' "$strings") - <<<"$info") || exit 1
  [ -n "$list" ] || fail "$debug has no compile unit"
  echo "$list"
}

# hardened DEB PROGRAM DEBUG: hardening-check's full report on PROGRAM, in
# which the five protections that Debian's hardening=+all gives every
# architecture all read yes. The stack protector is decided from what took
# effect: GCC takes the last -f[no-]stack-protector* option, which in
# every unit of DEBUG, the program's debugging information, must be
# -fstack-protector-strong (or -all). hardening-check sees the protector
# only in a function it guards: where there is none (no local array, no
# local whose address is taken), the program must reference no guard.
hardened() {
  local deb=$1 program=$2 debug=$3 report feature producers unprotected symbols name=${2##*/}
  # Its status counts what Debian 12 does not give; its objdump cannot read
  # every architecture. Its report must hold every line, yes or no.
  report=$(hardening-check "$program" 2>/dev/null || true)
  producers=$(producers "$debug" "${debug%%/usr/lib/debug/*}") || fail "$deb: $debug names no compiler"
  unprotected=$(awk '{
      last = "no option"
      for (i = 1; i <= NF; i++) if ($i ~ /^-f(no-)?stack-protector/) last = $i
      if (last != "-fstack-protector-strong" && last != "-fstack-protector-all") print last ": " $0
    }' <<<"$producers") || exit 1
  if [ -n "$unprotected" ]; then
    echo "$unprotected" >&2
    fail "$deb: $name: a unit's last stack protector option is ${unprotected%%:*}"
  fi
  if grep -q "^ Stack protected: no, not found!" <<<"$report"; then
    symbols=$(nm -D "$program") || symbols=
    [ -n "$symbols" ] || fail "$deb: nm cannot read the symbols of $name"
    if ! grep -q __stack_chk_fail <<<"$symbols"; then
      report=${report/Stack protected: no, not found!/Stack protected: yes}
      echo "release-test: $deb: $name: no function needs the stack protector;" \
        "every unit was compiled with -fstack-protector-strong last"
    fi
  fi
  for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" <<<"$report" && continue
    echo "$report" >&2
    grep -q "^ $feature: no" <<<"$report" || fail "$deb: $name: hardening-check gives no full report"
    fail "$deb: $name: $feature is not on"
  done
  echo "release-test: $deb: $name hardened"
}

# shared_lua DEB PROGRAM DEPENDS: PROGRAM needs the distribution's shared
# Lua library, liblua5.1.so.0, and DEPENDS, the package's Depends field,
# names the package that holds it, liblua5.1-0.
shared_lua() {
  local dynamic needed name=${2##*/}
  dynamic=$(readelf -d "$2") || fail "$1: readelf cannot read the dynamic section of $name"
  needed=$(sed -n 's/.*(NEEDED) *Shared library: \[\(.*\)\]$/\1/p' <<<"$dynamic")
  [ -n "$needed" ] || fail "$1: $name needs no shared library"
  grep -qx 'liblua5\.1\.so\.0' <<<"$needed" || fail "$1: $name does not need liblua5.1.so.0"
  awk -v RS=, '{ gsub(/^[ \n]+|[ \n]+$/, ""); split($0, word, /[ (]/) } word[1] == "liblua5.1-0" { found = 1 }
    END { exit !found }' <<<"$3" || fail "$1: its Depends, $3, names no liblua5.1-0"
}

# deb_files DEB ROOT: the .deb DEB, unpacked in ROOT, holds both man pages
# and the README, each as gzip made it, and the examples and its copyright
# file as examples/ and debian/ hold them.
deb_files() {
  local deb=$1 root=$2 file doc=$2/usr/share/doc/lua-hosts
  for file in usr/share/man/man1/sumhost.1.gz usr/share/man/man1/meanhost.1.gz; do
    gzip -t "$root/$file" 2>/dev/null || fail "$deb holds no man page /$file"
  done
  gzip -d -c "$doc/README.md.gz" >"$root.readme" 2>/dev/null || fail "$deb holds no /usr/share/doc/lua-hosts/README.md.gz"
  cmp -s README.md "$root.readme" || fail "$deb: its README.md.gz is not README.md"
  rm -f "$root.readme"
  for file in add.lua avg.lua; do
    cmp -s "examples/$file" "$doc/examples/$file" || fail "$deb: its examples/$file is not examples/$file"
  done
  cmp -s debian/copyright "$doc/copyright" || fail "$deb: its copyright file is not debian/copyright"
}

# test_hardening ARCH: the .deb of ARCH unpacked, with its -dbgsym beside
# it: its files, and each program hardened, its debugging information
# found by its build ID, and linked against the shared Lua that its
# Depends names.
test_hardening() {
  local arch=$1 deb unpacked program id version notes depends
  version=$(package_version) || exit 1
  deb=dist/lua-hosts_${version}_$arch.deb
  depends=$(dpkg-deb -f "$deb" Depends) || fail "$deb: dpkg-deb cannot read its Depends"
  temp_dir unpacked
  dpkg-deb -x "$deb" "$unpacked"
  dpkg-deb -x "dist/lua-hosts-dbgsym_${version}_$arch.deb" "$unpacked"
  deb_files "$deb" "$unpacked"
  for program in sumhost meanhost; do
    notes=$(readelf -n "$unpacked/usr/bin/$program") || fail "$deb: readelf cannot read the notes of $program"
    id=$(sed -n 's/^ *Build ID: //p' <<<"$notes")
    [ -s "$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
      fail "$deb: $program: no debugging information for build ID '$id'"
    hardened "$deb" "$unpacked/usr/bin/$program" "$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    shared_lua "$deb" "$unpacked/usr/bin/$program" "$depends"
  done
  rm -rf "$unpacked"
}

# pe_machine FILE: the machine of a PE file's header, as 0x and four hex
# digits: at the offset that 0x3c holds, "PE\0\0" and then the machine.
# Fails, naming the file, where it holds no such header; run it in a
# subshell.
pe_machine() {
  local pe bytes
  pe=$(od --endian=little -An -t u4 -j 60 -N 4 "$1" 2>/dev/null) || pe=
  pe=${pe// /}
  case $pe in '' | *[!0-9]*) fail "$1 has no PE header's offset" ;; esac
  bytes=$(od -An -t x1 -j "$pe" -N 6 "$1" 2>/dev/null) || bytes=
  bytes=${bytes// /}
  [[ $bytes =~ ^50450000[0-9a-f]{4}$ ]] || fail "$1 has no PE header at offset $pe"
  # The machine's two bytes, little-endian.
  printf '0x%s\n' "${bytes:10:2}${bytes:8:2}"
}

# Each zip unpacked into an empty folder, its programs run from there under
# a fresh Wine prefix of the target's architecture; their PE machine,
# imports and version resource read back, each from the whole report of
# its tool.
test_zips() {
  local target name unpacked prefix exe want version copyright files dump imports flags resource wine_env
  version=$(project_version) || exit 1
  copyright=$(grep -m1 '^Copyright (c) ' LICENSE) || fail "LICENSE has no copyright line"
  for target in "${release_windows[@]}"; do
    windows_target "$target"
    install_packages "${w_packages[@]}"
    name=lua-hosts-$version-$w_zip
    temp_dir unpacked
    unzip -q "dist/$name.zip" -d "$unpacked" || fail "unzip cannot unpack $name.zip"
    files=$(cd "$unpacked" && find .) || exit 1
    files=$(sort <<<"$files") || exit 1
    want=$(printf '%s\n' . "./$name" "./$name/"{LICENSE.txt,NOTICES.txt,README.txt,add.lua,avg.lua,meanhost.exe,sumhost.exe})
    [ "$files" = "$want" ] || fail "$name.zip holds ${files//$'\n'/ }"
    temp_dir prefix
    for exe in sumhost meanhost; do
      want=$(pe_machine "$unpacked/$name/$exe.exe") || exit 1
      [ "$want" = "$w_machine" ] || fail "$name/$exe.exe is not for $target"
      dump=$("$w_triplet-objdump" -p "$unpacked/$name/$exe.exe") || dump=
      [ -n "$dump" ] || fail "$w_triplet-objdump cannot read $name/$exe.exe"
      imports=$(sed -n 's/^\tDLL Name: //p' <<<"$dump") || exit 1
      imports=$(sort <<<"$imports") || exit 1
      imports=${imports//$'\n'/ }
      [ "$imports" = "KERNEL32.dll msvcrt.dll" ] ||
        fail "$name/$exe.exe imports $imports, not KERNEL32.dll and msvcrt.dll alone"
      flags=$(awk '/^DllCharacteristics/ { on = 1; next } on && /^[ \t]/ { print $1; next } { on = 0 }' \
        <<<"$dump") || exit 1
      for want in ${w_flags//,/ }; do
        grep -qx "$want" <<<"$flags" || fail "$name/$exe.exe: no $want"
      done
      dump=$(llvm-readobj --coff-resources "$unpacked/$name/$exe.exe") || dump=
      [ -n "$dump" ] || fail "llvm-readobj cannot read the resources of $name/$exe.exe"
      resource=$(version_resource <<<"$dump") || fail "$name/$exe.exe: no version resource"
      want=$(resource_wanted "$exe" "$version" "$copyright") || exit 1
      if [ "$resource" != "$want" ]; then
        diff <(echo "$want") <(echo "$resource") >&2 || true
        fail "$name/$exe.exe: its version resource is not the release's"
      fi
    done
    notices_listed "$name/NOTICES.txt" "$unpacked/$name/NOTICES.txt"
    # The first start makes the prefix: Wine's own messages go to a log.
    wine_env "$prefix"
    "${wine_env[@]}" "$w_loader" wineboot -i >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
    rm -f "$prefix.log"
    (cd "$unpacked/$name" && export w_crlf=1 &&
      expect "$name sumhost.exe" sumhost "${wine_env[@]}" "$w_loader" sumhost.exe &&
      expect "$name meanhost.exe" meanhost "${wine_env[@]}" "$w_loader" meanhost.exe) ||
      { "${wine_env[@]}" wineserver -k || true; exit 1; }
    "${wine_env[@]}" wineserver -k || true
    zip_texts "$name" "$unpacked/$name" "$version"
    rm -rf "$unpacked" "$prefix"
  done
}

# windows_copy NAME FILE: FILE, the zip's NAME, is standard input as
# Notepad shows it: with CR LF line ends, after a byte order mark where the
# text is not ASCII.
windows_copy() {
  local want=$2.want
  cat >"$want"
  {
    if LC_ALL=C grep -q '[^[:print:][:space:]]' "$want"; then printf '\xef\xbb\xbf'; fi
    sed 's/$/\r/' "$want"
  } >"$want.crlf"
  cmp -s "$want.crlf" "$2" || fail "$1 is not its source with CR LF line ends"
  rm -f "$want" "$want.crlf"
}

# zip_texts NAME FOLDER VERSION: the zip's texts, in FOLDER, are the tree's:
# the scripts as examples/ holds them, LICENSE.txt and README.txt as
# LICENSE and packaging/README-windows.txt (of VERSION) as Notepad shows
# them, and every line of NOTICES.txt ends in CR LF.
zip_texts() {
  local name=$1 folder=$2 script readme
  for script in add.lua avg.lua; do
    cmp -s "examples/$script" "$folder/$script" || fail "$name/$script is not examples/$script"
  done
  windows_copy "$name/LICENSE.txt" "$folder/LICENSE.txt" <LICENSE
  readme=$(sed "s/@PROJECT_VERSION@/$3/" packaging/README-windows.txt) || exit 1
  windows_copy "$name/README.txt" "$folder/README.txt" <<<"$readme"
  if grep -q -v $'\r$' "$folder/NOTICES.txt"; then fail "$name/NOTICES.txt has a line without CR LF"; fi
}

# version_resource: from llvm-readobj's report of a program's resources on
# standard input, the one VERSIONINFO resource's fixed file and product
# versions and each string of its StringFileInfo, one a line: "fixed
# FileVersion 1.0.0.0", "040904B0 ProductName: lua-hosts". Fails where
# there is not exactly one, or its structure does not hold together.
version_resource() {
  awk '
    function hex(s) { return index("0123456789ABCDEF", toupper(s)) - 1 }
    function word(o) { if (o + 1 >= n) bad = 1; return b[o] + 256 * b[o + 1] }
    function align(o) { return o + (4 - o % 4) % 4 }
    # The UTF-16 string at o, up to its zero; next is where it ends.
    function text(o, s, c) {
      s = ""
      while ((c = word(o)) != 0 && !bad) { s = s (c >= 32 && c < 127 ? sprintf("%c", c) : sprintf("\\u%04x", c)); o += 2 }
      next_at = o + 2
      return s
    }
    function version(o) { return word(o + 2) "." word(o) "." word(o + 6) "." word(o + 4) }
    /^ *Type: / { type = $2 }
    /^ *Data \($/ { if (type == "VERSIONINFO") { on = 1; blocks++ }; next }
    on && /^ *\)$/ { on = 0; next }
    on {
      sub(/^ *[0-9A-Fa-f]+: /, ""); sub(/ *\|.*$/, ""); gsub(/ /, "")
      for (i = 1; i < length($0); i += 2) b[n++] = 16 * hex(substr($0, i, 1)) + hex(substr($0, i + 1, 1))
    }
    END {
      if (blocks != 1 || n == 0) exit 1
      end = word(0)
      if (text(6) != "VS_VERSION_INFO" || end > n) exit 1
      fixed = align(next_at)
      # The signature 0xFEEF04BD, in decimal for every awk.
      if (word(fixed) != 1213 || word(fixed + 2) != 65263) exit 1
      print "fixed FileVersion " version(fixed + 8)
      print "fixed ProductVersion " version(fixed + 16)
      for (c = align(fixed + word(2)); c < end && !bad; c = align(c + word(c))) {
        if (text(c + 6) != "StringFileInfo") continue
        for (t = align(next_at); t < c + word(c) && !bad; t = align(t + word(t))) {
          table = text(t + 6)
          for (s = align(next_at); s < t + word(t) && !bad; s = align(s + word(s))) {
            key = text(s + 6)
            print table " " key ": " (word(s + 2) ? text(align(next_at)) : "")
          }
        }
      }
      if (bad) exit 1
    }'
}

# resource_wanted PROGRAM VERSION COPYRIGHT: what version_resource must
# read in PROGRAM.exe, from the project's own files: its description as
# add_host_program gives it, the copyright line of LICENSE and its
# licence, its first line.
resource_wanted() {
  local program=$1 version=$2 copyright=$3 description licence
  description=$(sed -n "s/^add_host_program($program \"\([^\"]*\)\".*/\1/p" "$program/CMakeLists.txt")
  [ -n "$description" ] || fail "$program/CMakeLists.txt gives no description of $program"
  licence=$(head -n 1 LICENSE)
  [ -n "$licence" ] || fail "LICENSE's first line names no licence"
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version '$version' is not MAJOR.MINOR.PATCH"
  printf '%s\n' "fixed FileVersion $version.0" "fixed ProductVersion $version.0" \
    "040904B0 CompanyName: ${copyright#Copyright (c) [0-9]* }" \
    "040904B0 FileDescription: $description" "040904B0 FileVersion: $version" \
    "040904B0 InternalName: $program" "040904B0 LegalCopyright: $copyright, $licence" \
    "040904B0 OriginalFilename: $program.exe" "040904B0 ProductName: lua-hosts" \
    "040904B0 ProductVersion: $version"
}

# notices_listed NAME FILE: each of the three entries at the top of a zip's
# NOTICES.txt, FILE, lists what the link took from it.
notices_listed() {
  local n
  for n in 1 2 3; do
    grep -q "^  $n\. [^:]*: [^ ].*"$'\r'"\$" "$2" || fail "$1: its entry $n lists nothing that the link took"
  done
}

# test_orig: the orig tarball holds the last commit's files but debian/,
# each as the tree has it, under lua-hosts-VERSION/ alone; where the tree is
# no git clone, that it holds no other file is not checked, and it says so.
test_orig() {
  local upstream orig dir files file want
  upstream=$(project_version) || exit 1
  orig=lua-hosts_$upstream.orig.tar.gz
  temp_dir dir
  tar -xzf "dist/$orig" -C "$dir" || fail "tar cannot unpack dist/$orig"
  files=$(cd "$dir" && find . -mindepth 1 -maxdepth 1) || exit 1
  [ "$files" = "./lua-hosts-$upstream" ] || fail "dist/$orig holds ${files//$'\n'/ }, not lua-hosts-$upstream/ alone"
  files=$(cd "$dir/lua-hosts-$upstream" && find . ! -type d -printf '%P\n') || exit 1
  files=$(LC_ALL=C sort <<<"$files") || exit 1
  while IFS= read -r file; do
    case $file in debian/*) fail "dist/$orig holds $file" ;; esac
    cmp -s "$file" "$dir/lua-hosts-$upstream/$file" || fail "dist/$orig: $file is not the tree's"
  done <<<"$files"
  if want=$(git ls-files -- ':!debian' 2>/dev/null) && [ -n "$want" ]; then
    want=$(LC_ALL=C sort <<<"$want") || exit 1
    if [ "$files" != "$want" ]; then
      diff <(echo "$want") <(echo "$files") >&2 || true
      fail "dist/$orig does not hold exactly the last commit's files but debian/"
    fi
    echo "release-test: dist/$orig holds the last commit's files but debian/"
  else
    echo "release-test: git lists no file here: dist/$orig checked against the tree's files, not git's list"
  fi
  rm -rf "$dir"
}

# The source package unpacked by dpkg-source outside any git work tree
# and built there by dpkg-buildpackage, on this machine rather than in a
# clean root, with nocheck (the suite ran in the release's build): the
# release's packages of this machine, byte for byte.
test_source_package() {
  local dir file version
  version=$(package_version) || exit 1
  temp_dir dir /var/tmp/lua-hosts-source
  dpkg-source -x "dist/lua-hosts_$version.dsc" "$dir/rebuild" >/dev/null
  if (cd "$dir/rebuild" && git rev-parse --git-dir >/dev/null 2>&1); then fail "$dir is inside a git work tree"; fi
  (cd "$dir/rebuild" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -b -us -uc >"$dir/build.log" 2>&1) ||
    { tail -n 30 "$dir/build.log" >&2; exit 1; }
  for file in "lua-hosts_${version}_$build_arch.deb" "lua-hosts-dbgsym_${version}_$build_arch.deb"; do
    cmp "dist/$file" "$dir/$file" || fail "dpkg-buildpackage's rebuild differs from dist/$file"
  done
  echo "release-test: lua-hosts_$version.dsc rebuilt to dist's $build_arch packages"
  rm -rf "$dir"
}

# release_test [PART...]: all the checks, or those named: hardening (of
# each architecture's package), zips, source (the source package).
release_test() {
  export LC_ALL=C
  examples=$PWD/examples
  local part parts=("$@") arch
  [ $# -gt 0 ] || parts=(hardening zips source)
  install_packages "${packages[@]}" "${release_packages[@]}"
  (cd dist && sha256sum --check --strict --quiet SHA256SUMS)
  test_listed
  test_signature
  for part in "${parts[@]}"; do
    case $part in
      hardening) for arch in "${release_archs[@]}"; do test_hardening "$arch"; done ;;
      zips) test_zips ;;
      source) test_orig && test_source_package ;;
      *) echo "dev.sh: release-test checks hardening, zips or source" >&2; exit 2 ;;
    esac
  done
}
