#!/usr/bin/env bash
# Checks `cmake --install` from a build folder into a fresh prefix: exactly
# the program, the manual page, the README and the licence, where README
# "From source" says; the installed program run on the sample; man finding
# the page there and rendering it without a warning.
# Usage: packaging/check_install.sh BUILD_FOLDER WORK_FOLDER
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
work=$2
source packaging/check_lib.sh

rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")
prefix=$work/prefix

echo "# cmake --install $build"
check "cmake --install" cmake --install "$build" --prefix "$prefix"
(cd "$prefix" && find . -type f -printf '%M %p\n' | LC_ALL=C sort) \
  > "$work/files"
cat > "$work/files.expected" <<'EOF2'
-rw-r--r-- ./share/doc/pelorin/LICENSE
-rw-r--r-- ./share/doc/pelorin/README
-rw-r--r-- ./share/man/man1/Pelorin.1
-rw-r--r-- ./share/man/man1/pelorin-batch.1
-rwxr-xr-x ./bin/Pelorin
-rwxr-xr-x ./bin/pelorin-batch
EOF2
LC_ALL=C sort -o "$work/files.expected" "$work/files.expected"
check "installed files and their modes" diff "$work/files.expected" "$work/files"
check "the manual page as in packaging/" \
  cmp -s packaging/Pelorin.1 "$prefix/share/man/man1/Pelorin.1"
check "the batch's manual page as in packaging/" \
  cmp -s packaging/pelorin-batch.1 "$prefix/share/man/man1/pelorin-batch.1"
check "the licence as in LICENSE" \
  cmp -s LICENSE "$prefix/share/doc/pelorin/LICENSE"
check "the users' README as in packaging/" \
  cmp -s packaging/README "$prefix/share/doc/pelorin/README"
check_run "bin/Pelorin GBK sample.xqf" testdata/sample.expected 0 \
  "$prefix/bin/Pelorin" GBK testdata/sample.xqf
mkdir -p "$work/games"
cp testdata/sample.xqf "$work/games/sample.xqf"
check "bin/pelorin-batch GBK games: exit status 0" \
  "$prefix/bin/pelorin-batch" GBK "$work/games" 2> "$work/batch.err"
check "bin/pelorin-batch: the document beside the game is the expected one" \
  cmp -s testdata/sample.expected "$work/games/sample.txt"
check "man -w pelorin-batch finds share/man/man1/pelorin-batch.1" \
  test "$(MANPATH=$prefix/share/man man -w pelorin-batch 2>/dev/null)" = \
  "$prefix/share/man/man1/pelorin-batch.1"
check "man -w Pelorin finds share/man/man1/Pelorin.1" \
  test "$(MANPATH=$prefix/share/man man -w Pelorin 2>/dev/null)" = \
  "$prefix/share/man/man1/Pelorin.1"
MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/Pelorin.1" \
  > "$work/man.txt" 2> "$work/man.err"
check "man -l renders the page" grep -q '^EXIT STATUS' "$work/man.txt"
check "man --warnings -l: none" test ! -s "$work/man.err"

finish
