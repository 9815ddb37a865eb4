#!/usr/bin/env bash
# Every surface tells the same of every file of one synthetic collection:
# pelorin-batch (the core's judgement, the files read together), the Windows
# zip's drop-on helper under Wine, and the web page in Chromium with all the
# files in one list. Each says, per file, the judgement's words; the lines
# are compared by file name, and the helper's documents with the batch's.
# Usage: packaging/check_surfaces.sh NATIVE_DIR PAGE_DIR ZIP WORK_FOLDER
# NATIVE_DIR holds pelorin-batch and make_collection (the web build's native
# folder), PAGE_DIR the built page; WINEPREFIX must name a prefix made with
# `wineboot -i`, as for packaging/check_zip.sh.
set -uo pipefail
cd "$(dirname "$0")/.."
native=$(realpath "$1")
page=$(realpath "$2")
zip=$(realpath "$3")
work=$4
source packaging/check_lib.sh

export WINEDEBUG=-all
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ ! -d "${WINEPREFIX:-}" ]; then
  echo "WINEPREFIX must name a prefix made with wineboot -i" >&2
  exit 2
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
locales=$PWD/build/mingw/locale

rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")
echo "# every surface on one collection"

# The collection: games of three makers' texts and the standard one, some
# cut short, one in a hundred no game at all; written three times over.
"$native/make_collection" "$work/games" --files 120 --random 23
cp -r "$work/games" "$work/batch"
cp -r "$work/games" "$work/helper"

# NAME: words, from lines "PATH: words" (the summary and a folder's own
# line left out), sorted.
by_name() {
  tr -d '\r' | grep -i '\.xqf: ' | sed 's|^.*[/\\]\([^/\\]*\.[xX][qQ][fF]\): |\1: |' |
    LC_ALL=C sort
}

"$native/pelorin-batch" GBK "$work/batch" 2> "$work/batch.err" > /dev/null
by_name < "$work/batch.err" > "$work/batch.lines"
check "pelorin-batch: a line for every game" \
  test "$(wc -l < "$work/batch.lines")" = "$(find "$work/games" -iname '*.xqf' | wc -l)"

app="$work/app"
mkdir -p "$app" && unzip -q "$zip" -d "$app"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
LC_ALL=zh_CN.GBK LOCPATH=$locales setarch -R "$wine" cmd /c call \
  "$(winpath "$app/Convert GBK.cmd")" "$(winpath "$work/helper")" \
  < /dev/null > "$work/helper.out" 2>> "$work/wine.err"
timeout 120 wineserver -w 2>/dev/null || true
by_name < "$work/helper.out" > "$work/helper.lines"
check "the drop-on helper says what pelorin-batch says" \
  diff "$work/batch.lines" "$work/helper.lines"
(cd "$work/batch" && find . -name '*.txt' | LC_ALL=C sort) > "$work/batch.txt"
(cd "$work/helper" && find . -name '*.txt' | LC_ALL=C sort) > "$work/helper.txt"
check "the drop-on helper writes the documents pelorin-batch writes" \
  diff "$work/batch.txt" "$work/helper.txt"
same_documents() {
  while read -r f; do
    cmp -s "$work/batch/$f" "$work/helper/$f" || return 1
  done < "$work/batch.txt"
}
check "and byte for byte" same_documents

node web/test/surfaces.mjs --page "$page" --folder "$work/games" \
  --out "$work/page.lines"
check "the page says what pelorin-batch says" \
  diff "$work/batch.lines" "$work/page.lines"

# Not all alike: the collection must hold each kind of file the surfaces
# tell apart.
for words in 'converted$' 'learned from the other files' 'unreadable' \
  'stops early' 'not an XQF game file'; do
  check "the collection has a file that is '$words'" \
    grep -q "$words" "$work/batch.lines"
done
finish
