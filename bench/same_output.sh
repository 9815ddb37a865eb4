#!/usr/bin/env bash
# Checks that the working tree's program writes what git revision REV's
# writes: for every game of testdata/, of the fuzzer's starting corpus and of
# the benchmark (bench/run.sh's files), with GBK and with BIG5, the same
# document, the same messages and the same exit code; and, where traced, the
# same sequence of write() calls (descriptor and size) when standard output
# is a pipe and when it is a terminal (a pseudo-terminal from `script`,
# the calls recorded by strace).
#
#   bench/same_output.sh REV              documents of the 1, 16 and 128 MB
#                                         files; writes traced on the tests,
#                                         the corpus, the typical game and
#                                         the 1 MB files (5 to 15 minutes)
#   bench/same_output.sh REV --quick      documents of the 1 and 16 MB files;
#                                         writes traced on the tests, the
#                                         corpus and the typical game
#   bench/same_output.sh REV --trace-sizes "1 16"
#                                         writes traced on those sizes too
#                                         (a terminal costs about 30 us a
#                                         write under strace: a 1 MB game
#                                         makes up to 1.2 million)
#
# Prints a line per difference and a summary per group; exits 1 on any
# difference. Needs strace and script (Debian: strace, bsdutils) besides
# what bench/run.sh needs; installs nothing itself.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bench/same_output.sh REV [--quick] [--trace-sizes \"1 16\"]" >&2
  exit 2
}
if [ $# -lt 1 ] || [ -z "$1" ] || [ "${1#-}" != "$1" ]; then usage; fi
against_rev=$1
shift
quick=0
trace_sizes=(1)
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1; trace_sizes=() ;;
    --trace-sizes)
      [ $# -ge 2 ] || usage
      read -r -a trace_sizes <<<"$2"
      shift
      ;;
    *) usage ;;
  esac
  shift
done

missing=()
for tool in strace script cmp md5sum sed awk; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  echo "on Debian: apt-get install -y strace bsdutils diffutils" >&2
  exit 1
fi

# The working tree's program and the benchmark files, as bench/run.sh makes
# them; the full set of sizes unless --quick.
if [ $quick = 1 ]; then
  bench/run.sh --generate --quick
else
  bench/run.sh --generate
fi
work=bench/work
pelorin=$PWD/build/release/Pelorin
cmake --build "$work/build" --target make_fuzz_corpus \
  >"$work/build-corpus.log" 2>&1 ||
  { cat "$work/build-corpus.log" >&2; exit 1; }
# shellcheck source=bench/against.sh
. bench/against.sh
build_against "$against_rev" || exit 1

# The corpus's inputs are a code-page byte and then the file: the files,
# each once, are the games.
corpus=$work/fuzz_corpus
rm -rf "$corpus" "$corpus.inputs" && mkdir -p "$corpus" "$corpus.inputs"
"$work/build/make_fuzz_corpus" "$corpus.inputs" >/dev/null
for input in "$corpus.inputs"/*; do
  game=$corpus/$(basename "$input").xqf
  tail -c +2 "$input" >"$game"
  for other in "$corpus"/*.xqf; do
    if [ "$other" != "$game" ] && cmp -s "$other" "$game"; then
      rm "$game"
      break
    fi
  done
done
rm -rf "$corpus.inputs"

scratch=$work/same_output
rm -rf "$scratch" && mkdir -p "$scratch"

# The write() calls of a strace log as "descriptor size result" lines; any
# other line (a signal) as it is.
write_sizes() {
  sed -E 's/^write\(([0-9]+), .*, ([0-9]+)\) += (-?[0-9]+).*/\1 \2 \3/' "$1"
}

# Runs program $1 on code word $2 and game $3 with standard output a pipe;
# writes $4.doc (checksum of the document), $4.err (the messages) and
# $4.exit; with $5 = trace, $4.pipe (the write sizes) too.
run_pipe() {
  local status
  if [ "$5" = trace ]; then
    status=$(
      set +e
      strace -qq -s 0 -e trace=write -o "$4.strace" "$1" "$2" "$3" \
        2>"$4.err" | md5sum >"$4.doc"
      echo "${PIPESTATUS[0]}"
    )
    write_sizes "$4.strace" >"$4.pipe"
    rm -f "$4.strace"
  else
    status=$(
      set +e
      "$1" "$2" "$3" 2>"$4.err" | md5sum >"$4.doc"
      echo "${PIPESTATUS[0]}"
    )
  fi
  echo "$status" >"$4.exit"
}

# The same with standard output, and error, a terminal: writes $4.tty (the
# write sizes, and the exit code last).
run_terminal() {
  local command status=0
  command=$(printf '%q ' strace -qq -s 0 -e trace=write -o "$4.strace" \
    "$1" "$2" "$3")
  SHELL=/bin/bash script -qfec "$command" /dev/null </dev/null >/dev/null ||
    status=$?
  { write_sizes "$4.strace"; echo "exit $status"; } >"$4.tty"
  rm -f "$4.strace"
}

# Compares REV's ($2) and the tree's ($3) write sizes on what $1 names, for
# game $4 and code word $5: prints the first difference and succeeds when
# they differ.
differs() {
  local what=$1 rev=$2 tree=$3 game=$4 word=$5
  cmp -s "$rev" "$tree" && return 1
  echo "DIFFERS writes on $what: $game $word: from write $(
    cmp "$rev" "$tree" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p'):" \
    "$(wc -l <"$rev") and $(wc -l <"$tree") writes"
}

# Checks one group: name, whether its writes are traced ("trace" or ""),
# then the games. Prints the group's summary; counts differences in `failed`.
failed=0
check_group() {
  local group=$1 trace_group=$2; shift 2
  local game word base trace size prog tag first
  local docs=0 docs_same=0 pipes=0 pipes_same=0 ttys=0 ttys_same=0
  for game in "$@"; do
    trace=$trace_group
    if [ "$trace" = size ]; then
      trace=
      for size in "${trace_sizes[@]}"; do
        case $game in *-"${size}M".xqf | */typical.xqf) trace=trace ;; esac
      done
      [ "$game" != "$work/typical.xqf" ] || trace=trace
    fi
    for word in GBK BIG5; do
      base=$scratch/$(basename "$game")-$word
      echo "  $game $word${trace:+ (writes traced)}" >&2
      for tag in rev tree; do
        if [ $tag = rev ]; then prog=$against_pelorin; else prog=$pelorin; fi
        run_pipe "$prog" "$word" "$game" "$base.$tag" "$trace"
        [ -z "$trace" ] || run_terminal "$prog" "$word" "$game" "$base.$tag"
      done
      docs=$((docs + 1))
      if cat "$base.rev".{doc,err,exit} |
        cmp -s - <(cat "$base.tree".{doc,err,exit}); then
        docs_same=$((docs_same + 1))
      else
        first=$(cmp <("$against_pelorin" "$word" "$game" 2>/dev/null) \
          <("$pelorin" "$word" "$game" 2>/dev/null) 2>&1 | head -n 1 |
          sed -e 's/^[^ ]* [^ ]* differ: /documents differ at /' \
            -e 's/^cmp: EOF on [^ ]* /one document ends /') || true
        echo "DIFFERS document: $game $word: exit $(cat "$base.rev.exit") and" \
          "$(cat "$base.tree.exit"), messages $(cmp -s "$base.rev.err" \
          "$base.tree.err" && echo the same || echo different)," \
          "${first:-documents the same}"
      fi
      if [ -n "$trace" ]; then
        pipes=$((pipes + 1)); ttys=$((ttys + 1))
        differs "a pipe" "$base.rev.pipe" "$base.tree.pipe" \
          "$game" "$word" || pipes_same=$((pipes_same + 1))
        differs "a terminal" "$base.rev.tty" "$base.tree.tty" \
          "$game" "$word" || ttys_same=$((ttys_same + 1))
      fi
      rm -f "$base".*
    done
  done
  failed=$((failed + docs - docs_same + pipes - pipes_same + ttys - ttys_same))
  summary+=("$(printf '%-16s %3d games x GBK, BIG5: documents %d/%d the same;' \
    "$group" $# "$docs_same" "$docs")$(printf \
    ' writes on a pipe %d/%d, on a terminal %d/%d' "$pipes_same" "$pipes" \
    "$ttys_same" "$ttys")")
}

summary=()
echo "Working tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD -- ||
  echo ', with changes')) against $against_rev ($against_short)"
check_group tests trace testdata/*.xqf
check_group "fuzz corpus" trace "$corpus"/*.xqf
if [ $quick = 1 ]; then sizes=(1 16); else sizes=(1 16 128); fi
games=("$work/typical.xqf")
for size in "${sizes[@]}"; do
  for game in "$work"/*-"${size}M".xqf; do
    [ -f "$game" ] && games+=("$game")
  done
done
check_group "benchmark files" size "${games[@]}"
echo
printf '%s\n' "${summary[@]}"
traced="the typical game"
[ ${#trace_sizes[@]} = 0 ] || traced+=" and the ${trace_sizes[*]} MB files"
echo "(benchmark files: writes traced on $traced)"
if [ $failed -gt 0 ]; then
  echo "$failed differences"
  exit 1
fi
echo "no difference"
