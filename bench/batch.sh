#!/usr/bin/env bash
# Benchmark of the batch command: a synthetic collection (make_collection:
# 2000 games of 10 to 120 moves in 8 folders, three in five masked with one
# of three makers' texts, a few cut short or no game) converted by Pelorin
# once per file, as a shell loop does it, and by pelorin-batch with 1 and 2
# workers. Prints wall time, CPU time (user + system) and peak resident
# memory (GNU time), and checks that each document of the batch is the
# program's own, apart from the games read with a learned mask.
#
#   bench/batch.sh [--files N] [--build FOLDER]
#
# --build names a release build folder that holds Pelorin, pelorin-batch
# and make_collection (configured with -DPELORIN_BENCH=ON); without it one
# is made under bench/work/build-batch. Needs /usr/bin/time (Debian: time).
set -euo pipefail
cd "$(dirname "$0")/.."

files=2000
build=
while [ $# -gt 0 ]; do
  case $1 in
    --files) files=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "usage: bench/batch.sh [--files N] [--build FOLDER]" >&2; exit 2 ;;
  esac
  shift
done
[ -x /usr/bin/time ] || { echo "missing: /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$PWD/bench/work/batch
mkdir -p "$work"
if [ -z "$build" ]; then
  build=$PWD/bench/work/build-batch
  echo "building (release, bench tools)..." >&2
  {
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELORIN_TESTS=OFF \
      -DPELORIN_BENCH=ON -DPELORIN_WERROR=ON &&
      cmake --build "$build" -j2 --target Pelorin pelorin-batch make_collection
  } > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
fi
pelorin=$(realpath "$build/Pelorin")
batch=$(realpath "$build/pelorin-batch")

games=$work/games
rm -rf "$games" "$work"/out-*
"$build/make_collection" "$games" --files "$files"
count=$(find "$games" -name '*.xqf' | wc -l)
bytes=$(du -sb "$games" | cut -f1)
echo "collection: $count files, $((bytes / 1024)) KiB, $(nproc) cores"

# measure NAME COMMAND...: one line of figures from GNU time.
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2>&1 || true
  # GNU time puts "Command exited with non-zero status N" first.
  read -r wall user sys rss < <(tail -n 1 "$work/time")
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" \
    'BEGIN { printf "%-34s %7.2f s wall %7.2f s CPU %8d KiB peak RSS\n", n, w, u + s, r }'
}

# Pelorin once per file, each document under out-single; the folders are
# made beforehand, the list of files read from a file.
(cd "$games" && find . -name '*.xqf' | sort) > "$work/list"
(cd "$games" && find . -type d) | while IFS= read -r d; do
  mkdir -p "$work/out-single/$d"
done
single() {
  cd "$games"
  while IFS= read -r f; do
    "$pelorin" GBK "$f" > "$1/${f%.*}.txt"
  done < "$work/list"
}
export -f single
export games pelorin work
sync
measure "Pelorin once per file (sh loop)" bash -c 'single "$0"' "$work/out-single"
measure "pelorin-batch -j 1" "$batch" GBK -j 1 -o "$work/out-1" "$games"
measure "pelorin-batch -j 2" "$batch" GBK -j 2 -o "$work/out-2" "$games"
measure "pelorin-batch (one per core)" "$batch" GBK -o "$work/out-n" "$games"

# The documents: the batch's with 1 and 2 workers alike, and each the
# program's own unless the batch read its moves with a learned mask.
"$batch" GBK -o "$work/out-lines" "$games" 2> "$work/lines" || true
tail -n 1 "$work/lines"
learned=$(grep -c 'learned from the other files' "$work/lines" || true)
differ=0
while IFS= read -r f; do
  rel=${f#"$work/out-single/"}
  if [ -f "$work/out-1/$rel" ] && ! cmp -s "$f" "$work/out-1/$rel"; then
    differ=$((differ + 1))
  fi
done < <(find "$work/out-single" -name '*.txt')
echo "documents that differ from the program's: $differ" \
  "(games read with a learned mask: $learned)"
if diff -r -q "$work/out-1" "$work/out-2" > /dev/null; then
  echo "1 and 2 workers: the same documents"
else
  echo "1 and 2 workers: documents differ"
fi
