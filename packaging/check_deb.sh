#!/usr/bin/env bash
# Checks the Debian package as a user gets it: its metadata and files,
# lintian, then dpkg -i into a throwaway root, Pelorin run from there on the
# sample game (inside a chroot of that root too, where nothing but the package
# is installed), man finding the page, and dpkg -r taking it all away again.
# Usage: packaging/check_deb.sh PACKAGE.deb WORK_FOLDER
set -uo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "$1")
work=$2
version=$(sed -n 's/^project(Pelorin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
source packaging/check_lib.sh

rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")

echo "# $deb"
check "file name is pelorin_${version}_amd64.deb" \
  test "$(basename "$deb")" = "pelorin_${version}_amd64.deb"

# Metadata: one line per field, as dpkg shows them.
dpkg-deb -f "$deb" > "$work/control"
field() { sed -n "s/^$1: //p" "$work/control"; }
check "Package is pelorin" test "$(field Package)" = pelorin
check "Version is $version" test "$(field Version)" = "$version"
check "Architecture is amd64" test "$(field Architecture)" = amd64
check "Section is utils" test "$(field Section)" = utils
check "Maintainer is the Pelorin authors" \
  test "$(field Maintainer)" = "The Pelorin authors <pelorin@example.org>"
check "Description has a summary and a long text" \
  test "$(grep -c '^ ' "$work/control")" -ge 3 -a -n "$(field Description)"
check "no Depends or Pre-Depends: the program is static" \
  not grep -qE '^(Pre-)?Depends:' "$work/control"

# The files, exactly these.
dpkg-deb -c "$deb" | awk '$NF !~ /\/$/ {print $1, $NF}' | sort > "$work/files"
cat > "$work/files.expected" <<'EOF'
-rw-r--r-- ./usr/share/doc/pelorin/README
-rw-r--r-- ./usr/share/doc/pelorin/changelog.gz
-rw-r--r-- ./usr/share/doc/pelorin/copyright
-rw-r--r-- ./usr/share/lintian/overrides/pelorin
-rw-r--r-- ./usr/share/man/man1/Pelorin.1.gz
-rw-r--r-- ./usr/share/man/man1/pelorin-batch.1.gz
-rwxr-xr-x ./usr/bin/Pelorin
-rwxr-xr-x ./usr/bin/pelorin-batch
EOF
sort -o "$work/files.expected" "$work/files.expected"
check "files and their modes" diff "$work/files.expected" "$work/files"

# Lintian: no error and no warning that the package does not explain (the
# one override ships in the package; RELEASING.md says why).
lintian --fail-on error,warning --display-info --pedantic "$deb" \
  > "$work/lintian.log" 2>&1
status=$?
sed 's/^/  lintian: /' "$work/lintian.log" | grep -v 'root privileges'
check "lintian: no errors, no warnings" test "$status" = 0

# Installed into a throwaway root that holds nothing but dpkg's own records.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" \
  "$root/var/lib/dpkg/triggers" "$root/tmp"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$root" --log=/dev/null "$@"; }
check "dpkg -i into the throwaway root" dpkg_root -i "$deb"
check "dpkg -s: installed" \
  grep -qx 'Status: install ok installed' <(dpkg_root -s pelorin)
check "the manual page is gzip -9 without name or time stamp" \
  cmp -s <(gzip -9nc packaging/Pelorin.1) \
  "$root/usr/share/man/man1/Pelorin.1.gz"
check "the manual page names version $version" \
  grep -qx ".Os Pelorin $version" packaging/Pelorin.1
check "the batch's manual page is gzip -9 without name or time stamp" \
  cmp -s <(gzip -9nc packaging/pelorin-batch.1) \
  "$root/usr/share/man/man1/pelorin-batch.1.gz"
check "the batch's manual page names version $version" \
  grep -qx ".Os Pelorin $version" packaging/pelorin-batch.1
check "copyright holds the MIT licence text" \
  cmp -s <(sed -n '5,$p' LICENSE) \
  <(sed -n '/^License: Expat$/,/^$/{/^$/!p}' \
      "$root/usr/share/doc/pelorin/copyright" | sed '1d; s/^ //; s/^\.$//')
check "the users' README as in packaging/" \
  cmp -s packaging/README "$root/usr/share/doc/pelorin/README"
check "changelog: its latest entry is version $version" \
  test "$(zcat "$root/usr/share/doc/pelorin/changelog.gz" | head -n 1)" = \
  "pelorin ($version) unstable; urgency=medium"

# Run as a user runs it: found on PATH, output compared byte for byte.
run_installed() {
  (cd "$work" && PATH="$root/usr/bin:/usr/bin:/bin" Pelorin "$@")
}
check_run "Pelorin GBK sample.xqf (PATH)" testdata/sample.expected 0 \
  run_installed GBK "$PWD/testdata/sample.xqf"
printf 'Pelorin GBK GBK.XQF\r\nPelorin Big5 Big5.XQF\r\n' > "$work/usage"
check_run "Pelorin without arguments: usage text" "$work/usage" 0 \
  run_installed
printf '**Error**: Source file not Exist: \r\n%s/missing.xqf' "$work" \
  > "$work/missing"
check_run "Pelorin gbk missing.xqf: message with the full path" \
  "$work/missing" 0 run_installed gbk missing.xqf
# In a chroot of the throwaway root nothing but the package is there: the
# program needs no library, no locale and no other file.
cp testdata/sample.xqf "$root/tmp/sample.xqf"
check_run "Pelorin GBK tmp/sample.xqf in a chroot of the root" \
  testdata/sample.expected 0 chroot "$root" /usr/bin/Pelorin GBK tmp/sample.xqf
# pelorin-batch on a folder, in the chroot too: the document beside the
# game is the expected one, the lines on standard error.
mkdir -p "$root/tmp/games/sub"
cp testdata/sample.xqf "$root/tmp/games/sub/Sample.XQF"
printf '%s\n' 'tmp/games/sub/Sample.XQF: converted' \
  '1 file: 1 converted, 0 with a problem, 0 not converted' > "$work/batch"
batch_in_root() { chroot "$root" /usr/bin/pelorin-batch "$@" 2>&1; }
check_run "pelorin-batch GBK tmp/games in a chroot of the root: its lines" \
  "$work/batch" 0 batch_in_root GBK tmp/games
check "pelorin-batch: the document beside the game is the expected one" \
  cmp -s testdata/sample.expected "$root/tmp/games/sub/Sample.txt"
rm -rf "$root/tmp/games"

# man finds the page through the root's manual folder and renders it
# without a warning.
export MANPATH=$root/usr/share/man MANWIDTH=80
check "man -w Pelorin finds the installed page" \
  test "$(man -w Pelorin 2>/dev/null)" = "$root/usr/share/man/man1/Pelorin.1.gz"
man Pelorin > "$work/man.txt" 2> "$work/man.err"
check "man Pelorin renders the page" \
  grep -q 'Pelorin .* convert a Chinese-chess game from XQF' "$work/man.txt"
check "man Pelorin: no warnings" test ! -s "$work/man.err"
man --warnings -l "$root/usr/share/man/man1/Pelorin.1.gz" >/dev/null \
  2> "$work/man-warnings.err"
check "man --warnings -l: none" test ! -s "$work/man-warnings.err"
zcat "$root/usr/share/man/man1/Pelorin.1.gz" > "$work/Pelorin.1"
mandoc -T lint -W warning "$work/Pelorin.1" > "$work/mandoc.log" 2>&1
check "mandoc -T lint: no warnings" test ! -s "$work/mandoc.log"
check "man -w pelorin-batch finds the installed page" \
  test "$(man -w pelorin-batch 2>/dev/null)" = \
  "$root/usr/share/man/man1/pelorin-batch.1.gz"
man --warnings -l "$root/usr/share/man/man1/pelorin-batch.1.gz" \
  > "$work/man-batch.txt" 2> "$work/man-batch.err"
check "man pelorin-batch renders the page" \
  grep -q 'pelorin-batch .* convert Chinese-chess games' "$work/man-batch.txt"
check "man --warnings -l pelorin-batch: none" test ! -s "$work/man-batch.err"
zcat "$root/usr/share/man/man1/pelorin-batch.1.gz" > "$work/pelorin-batch.1"
mandoc -T lint -W warning "$work/pelorin-batch.1" > "$work/mandoc-batch.log" 2>&1
check "mandoc -T lint pelorin-batch: no warnings" \
  test ! -s "$work/mandoc-batch.log"
unset MANPATH MANWIDTH

check "dpkg -r removes it" dpkg_root -r pelorin
check "nothing of it left in the root" \
  test -z "$(find "$root/usr" -type f 2>/dev/null)"

finish
