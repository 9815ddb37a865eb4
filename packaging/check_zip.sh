#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: its files, then unpacked into a
# folder with blanks and parentheses in its path, Pelorin.exe and the two
# drop-on helpers run under Wine. A helper is started as `wine cmd /c` on
# the .cmd with the dropped paths as its arguments (and once as Explorer
# starts it, the .cmd itself given to Wine); what it shows (pelorin-batch's
# lines and summary) is compared byte for byte, and every text file it
# writes with the native program's output.
# Usage: packaging/check_zip.sh ZIP NATIVE_PELORIN WORK_FOLDER
# (the native pelorin-batch is taken from beside NATIVE_PELORIN)
# WINEPREFIX must name a prefix made with `wineboot -i`; the Chinese locales
# come from the mingw build folder (LOCPATH), as the Wine tests use them.
set -uo pipefail
cd "$(dirname "$0")/.."
zip=$(realpath "$1")
native=$(realpath "$2")
native_batch=$(dirname "$native")/pelorin-batch
work=$3
source packaging/check_lib.sh

export WINEDEBUG=-all
if [ ! -d "${WINEPREFIX:-}" ]; then
  echo "WINEPREFIX must name a prefix made with wineboot -i" >&2
  exit 2
fi
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
# Without address-space randomisation, as the mingw preset runs Wine
# (cmake/mingw-w64.cmake says why).
wine=(setarch -R "$wine")
locales=$PWD/build/mingw/locale

rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")

echo "# $zip"
unzip -Z1 "$zip" | sort > "$work/files"
printf '%s\n' "Convert BIG5.cmd" "Convert GBK.cmd" LICENSE.txt Pelorin.exe \
  pelorin-batch.exe README.txt | sort > "$work/files.expected"
check "files in the zip, at its top" diff "$work/files.expected" "$work/files"

app="$work/My Tools (x86)/Pelorin"
mkdir -p "$app"
check "unzip" unzip -q "$zip" -d "$app"

# Every line of the text files ends with CR LF.
crlf_only() {
  [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] &&
    ! grep -q $'[^\r]$\\|^$' "$1"
}
for f in README.txt LICENSE.txt "Convert GBK.cmd" "Convert BIG5.cmd"; do
  check "$f: CR LF line ends" crlf_only "$app/$f"
done
check "LICENSE.txt is LICENSE" cmp -s <(sed 's/$/\r/' LICENSE) "$app/LICENSE.txt"

# A Windows path for a path here: drive Z: is the root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
crlf() { printf '%s\r\n' "$@"; }
# A GBK or Big5 name: the bytes that name it on disk and in the summary,
# from the UTF-8 text of this script.
encoded() { printf '%s' "$2" | iconv -f UTF-8 -t "$1"; }

# Waits for this prefix's wineserver to end by itself, so that the next run
# starts one with its own locale and rights.
wine_idle() { timeout 120 wineserver -w 2>/dev/null || true; }

# wine_in LOCALE COMMAND...: Wine with LOCALE as system locale (code page).
wine_in() {
  local locale=$1
  shift
  LC_ALL=$locale LOCPATH=$locales "${wine[@]}" "$@" < /dev/null \
    2>> "$work/wine.err"
}

# check_helper NAME EXPECTED_FILE EXPECTED_STATUS COMMAND...: COMMAND runs a
# helper; what it writes up to the final pause prompt must be exactly
# EXPECTED_FILE, and a pause prompt (Wine's own words) must follow it.
check_helper() {
  local name=$1 expected=$2 want=$3 out status head
  shift 3
  out=$work/summary.out
  "$@" > "$out"
  status=$?
  head=$(mktemp)
  head -c "$(stat -c %s "$expected")" "$out" > "$head"
  if cmp -s "$expected" "$head" && [ "$status" = "$want" ] &&
     [ "$(stat -c %s "$out")" -gt "$(stat -c %s "$expected")" ] &&
     [ "$(tail -c +"$(($(stat -c %s "$expected") + 1))" "$out" |
          tr -cd '\n' | wc -c)" = 0 ]
  then
    pass "$name"
  else
    fail "$name (exit status $status, expected $want)"
    diff <(tr -d '\r' < "$expected") <(tr -d '\r' < "$out") | sed 's/^/  /'
  fi
  rm -f "$head"
}

helper() { winpath "$app/Convert $1.cmd"; }
wine_idle

# Pelorin.exe itself, on the sample.
check_run "Pelorin.exe GBK sample.xqf" testdata/sample.expected 0 \
  wine_in C.UTF-8 "$app/Pelorin.exe" GBK "$(winpath "$PWD/testdata/sample.xqf")"
crlf 'Pelorin GBK GBK.XQF' 'Pelorin Big5 Big5.XQF' > "$work/usage"
check_run "Pelorin.exe without arguments: usage text" "$work/usage" 0 \
  wine_in C.UTF-8 "$app/Pelorin.exe"

"$native" GBK testdata/sample.xqf > "$work/sample.gbk"
"$native" BIG5 testdata/sample.xqf > "$work/sample.big5"
check "the native program's GBK document is the expected one" \
  cmp -s testdata/sample.expected "$work/sample.gbk"

# The summary line of pelorin-batch for FILES CONVERTED PROBLEMS NOT.
summary() {
  local files=$1
  [ "$files" = 1 ] && files="1 file" || files="$files files"
  crlf "$files: $2 converted, $3 with a problem, $4 not converted"
}

# 1. Code page 936, "Convert GBK.cmd": files with blanks and a GBK name, a
# name clash, files that are not XQF games, a folder with a subfolder and a
# file whose extension only begins with .xqf, an empty folder. The helper
# runs pelorin-batch.exe once and shows its lines as they are.
games="$work/games one"
W=$(winpath "$games")
G=$(encoded GBK '中炮 对局')
mkdir -p "$games/folder (a)/sub" "$games/empty"
cp testdata/sample.xqf "$games/game one.xqf"
cp testdata/sample.xqf "$games/$G.xqf"
cp testdata/sample.xqf "$games/clash.xqf"
crlf 'keep me' > "$games/clash.txt"
head -c 600 README.md > "$games/notes.xqf"
printf 'XQ' > "$games/short.xqf"
{ printf 'XQ\040'; head -c 1021 /dev/zero; } > "$games/future.xqf"
cp testdata/sample.xqf "$games/folder (a)/x.xqf"
cp testdata/sample.xqf "$games/folder (a)/sub/y.XQF"
cp testdata/sample.xqf "$games/folder (a)/z.xqfx"
{
  crlf 'Pelorin: converting with GBK' ''
  crlf "$W\\game one.xqf: converted"
  crlf "$W\\$G.xqf: converted"
  crlf "$W\\clash.xqf: converted"
  crlf "$W\\notes.xqf: not an XQF game file: it does not start with the XQF mark"
  crlf "$W\\short.xqf: not an XQF game file: shorter than 496 bytes"
  crlf "$W\\future.xqf: not an XQF game file: version 3.2 is not one of 1.0 to 1.8"
  crlf "$W\\folder (a)\\sub\\y.XQF: converted"
  crlf "$W\\folder (a)\\x.xqf: converted"
  crlf "$W\\empty: no .xqf file in this folder or below it"
  summary 8 5 0 3
  crlf ''
} > "$work/expected.1"
check_helper "GBK helper, code page 936: lines and summary" "$work/expected.1" 1 \
  wine_in zh_CN.GBK cmd /c call "$(helper GBK)" "$W\\game one.xqf" \
  "$W\\$G.xqf" "$W\\clash.xqf" "$W\\notes.xqf" "$W\\short.xqf" \
  "$W\\future.xqf" "$W\\folder (a)" "$W\\empty"
for f in "game one.txt" "$G.txt" "clash (2).txt" "folder (a)/x.txt" \
  "folder (a)/sub/y.txt"; do
  check "GBK helper: $(printf '%s' "$f" | iconv -f GBK -t UTF-8) is the native document" \
    cmp -s "$work/sample.gbk" "$games/$f"
done
check "GBK helper: clash.txt kept as it was" \
  cmp -s <(crlf 'keep me') "$games/clash.txt"
(cd "$games" && find . -type f | LC_ALL=C sort) > "$work/left.1"
printf '%s\n' "./$G.txt" "./$G.xqf" ./clash.txt "./clash (2).txt" \
  ./clash.xqf "./folder (a)/sub/y.XQF" "./folder (a)/sub/y.txt" \
  "./folder (a)/x.txt" "./folder (a)/x.xqf" "./folder (a)/z.xqfx" \
  ./future.xqf "./game one.txt" "./game one.xqf" ./notes.xqf ./short.xqf |
  LC_ALL=C sort > "$work/left.1.expected"
check "GBK helper: no other file written, none left behind" \
  diff "$work/left.1.expected" "$work/left.1"

# 2. Dropped again, as Explorer starts a helper (the .cmd handed to Wine
# itself): game one.txt is there now and is kept.
{
  crlf 'Pelorin: converting with GBK' ''
  crlf "$W\\game one.xqf: converted"
  summary 1 1 0 0
  crlf ''
} > "$work/expected.2"
check_helper "GBK helper started as Explorer does: lines and summary" \
  "$work/expected.2" 0 wine_in zh_CN.GBK "$(helper GBK)" "$W\\game one.xqf"
check "GBK helper: game one (2).txt is the native document" \
  cmp -s "$work/sample.gbk" "$games/game one (2).txt"

# 2b. A dropped path that is gone by the time the helper runs: the usage
# error, and nothing converted. Started as Explorer does, since Wine's
# `cmd /c call` turns every exit status but 0 into 1.
{
  crlf 'Pelorin: converting with GBK' ''
  crlf "pelorin-batch: no such file or folder: $W\\missing.xqf"
  "$native_batch" --help | sed 's/$/\r/'
  crlf ''
} > "$work/expected.2b"
check_helper "GBK helper, a path that is gone: the usage error" \
  "$work/expected.2b" 2 wine_in zh_CN.GBK "$(helper GBK)" \
  "$W\\game one.xqf" "$W\\missing.xqf"
check "GBK helper, a path that is gone: nothing written" \
  test ! -e "$games/game one (3).txt"
wine_idle

# 3. Code page 950, "Convert BIG5.cmd": a Big5 name with a blank, its text
# file there already.
big5="$work/games two"
B=$(encoded BIG5 '象棋 對局')
W=$(winpath "$big5")
mkdir -p "$big5"
cp testdata/sample.xqf "$big5/$B.xqf"
crlf 'keep me' > "$big5/$B.txt"
{
  crlf 'Pelorin: converting with BIG5' ''
  crlf "$W\\$B.xqf: converted"
  summary 1 1 0 0
  crlf ''
} > "$work/expected.3"
check_helper "BIG5 helper, code page 950: lines and summary" "$work/expected.3" 0 \
  wine_in zh_TW.BIG5 cmd /c call "$(helper BIG5)" "$W\\$B.xqf"
check "BIG5 helper: the Big5-named text file is the native BIG5 document" \
  cmp -s "$work/sample.big5" "$big5/$B (2).txt"
check "BIG5 helper: the text file there already kept as it was" \
  cmp -s <(crlf 'keep me') "$big5/$B.txt"
wine_idle

# 4. A read-only folder. Wine maps Windows rights to the file's mode, which
# root ignores: the run does without CAP_DAC_OVERRIDE (its wineserver too,
# hence the idle waits around it).
locked="$work/locked"
W=$(winpath "$locked")
mkdir -p "$locked"
cp testdata/sample.xqf "$locked/game.xqf"
chmod 555 "$locked"
{
  crlf 'Pelorin: converting with GBK' ''
  crlf "$W\\game.xqf: could not be written: access denied"
  summary 1 0 0 1
  crlf ''
} > "$work/expected.4"
unprivileged() {
  setpriv --inh-caps=-dac_override --bounding-set=-dac_override "$@"
}
wine_unprivileged() {
  LC_ALL=C.UTF-8 unprivileged "${wine[@]}" "$@" < /dev/null 2>> "$work/wine.err"
}
check "the read-only folder refuses a file without CAP_DAC_OVERRIDE" \
  not unprivileged touch "$locked/probe" 2>/dev/null
check_helper "GBK helper, read-only folder: lines and summary" \
  "$work/expected.4" 1 \
  wine_unprivileged cmd /c call "$(helper GBK)" "$W\\game.xqf"
check "GBK helper, read-only folder: nothing written" \
  test "$(ls -A "$locked")" = game.xqf
chmod 755 "$locked"
wine_idle

# 5. A name the system code page cannot hold: Chinese under code page 1252.
# The program gets the name with '?' in place of each such character.
# Started as Explorer does, for the exit status (see 2b).
other="$work/games three"
W=$(winpath "$other")
mkdir -p "$other"
cp testdata/sample.xqf "$other/中炮.xqf"
{
  crlf 'Pelorin: converting with GBK' ''
  crlf "pelorin-batch: no such file or folder: $W\\??.xqf (each ? stands for a character that this system's code page cannot hold: rename the file)"
  "$native_batch" --help | sed 's/$/\r/'
  crlf ''
} > "$work/expected.5"
check_helper "GBK helper, name outside code page 1252: says so" \
  "$work/expected.5" 2 wine_in C.UTF-8 "$(helper GBK)" "$W\\中炮.xqf"
check "GBK helper, name outside the code page: nothing written" \
  test "$(ls -A "$other")" = 中炮.xqf

# 6. Started with nothing dropped on it: how to use it.
{
  crlf 'Drop XQF game files, or folders holding them, onto "Convert BIG5.cmd".'
  crlf 'Each game is written as NAME.txt beside it, texts as BIG5 like the game.'
  crlf 'An existing NAME.txt is kept; the document then goes to NAME (2).txt.'
  crlf ''
} > "$work/expected.6"
check_helper "BIG5 helper with nothing dropped: how to use it" \
  "$work/expected.6" 0 wine_in C.UTF-8 cmd /c call "$(helper BIG5)"

# 7. A helper without pelorin-batch.exe beside it says so.
mkdir -p "$work/alone"
cp "$app/Convert GBK.cmd" "$work/alone/"
{
  crlf 'pelorin-batch.exe is not in the folder of "Convert GBK.cmd".'
  crlf 'Unpack the whole zip file and use the helpers from there.' ''
} > "$work/expected.7"
check_helper "GBK helper without pelorin-batch.exe: says so" "$work/expected.7" 1 \
  wine_in C.UTF-8 cmd /c call "$(winpath "$work/alone/Convert GBK.cmd")" \
  "$(winpath "$games/game one.xqf")"
wine_idle

finish
