# shellcheck shell=bash disable=SC2154
# (run.sh's and same_output.sh's variables: quick, work, pelorin, ...)
# Sourced, from the project root, by bench/run.sh and bench/same_output.sh:
# builds another git revision's release program beside the working tree, and
# prints run.sh's paired comparison with it (run.sh --against REV).

# Builds revision $1 (anything `git rev-parse` takes) from its own sources,
# unpacked with `git archive` into bench/work/against/SHA/, with its own
# release build folder there; the unpacked sources and the build are kept
# for the next run. Sets against_sha, against_short and against_pelorin.
build_against() {
  local rev=$1 dir log
  against_sha=$(git rev-parse --verify --quiet "$rev^{commit}") ||
    { echo "not a revision: $rev" >&2; return 1; }
  against_short=$(git rev-parse --short "$against_sha")
  dir=bench/work/against/$against_sha
  log=bench/work/against/$against_sha.log
  if [ ! -f "$dir.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    git archive "$against_sha" | tar -x -C "$dir"
    touch "$dir.unpacked"
  fi
  echo "building $rev ($against_short) in $dir/build/release..." >&2
  # The revision's own release preset; a revision without presets gets the
  # same settings by hand.
  if grep -q '"release"' "$dir/CMakePresets.json" 2>/dev/null; then
    (cd "$dir" && cmake --workflow --preset release) >"$log" 2>&1
  else
    {
      cmake -S "$dir" -B "$dir/build/release" -DCMAKE_BUILD_TYPE=Release \
        -DPELORIN_TESTS=OFF &&
        cmake --build "$dir/build/release" -j2
    } >"$log" 2>&1
  fi || { cat "$log" >&2; return 1; }
  against_pelorin=$PWD/$dir/build/release/Pelorin
  [ -x "$against_pelorin" ] ||
    { echo "$rev built no $dir/build/release/Pelorin" >&2; return 1; }
}

# This issue's budget, against the revision: CPU of every 1, 16 and 128 MB
# file, their geometric mean, the typical game, and peak RSS of every file.
budget_cpu_file=1.20
budget_cpu_mean=1.10
budget_cpu_typical=1.05
budget_rss=1.10

against_runs_for() {
  if [ "$quick" = 1 ]; then
    case $1 in 1) echo 21 ;; 16) echo 7 ;; *) echo 3 ;; esac
  elif [ "$2" = branches ]; then
    echo 7
  else
    case $1 in 1) echo 41 ;; 16) echo 15 ;; *) echo 5 ;; esac
  fi
}

# Prints "identical" when $1 writes the same document and exits alike on
# GBK $2 as the working tree's program did into $3.
same_document() {
  local theirs mine=0
  theirs=$(
    set +e
    "$1" GBK "$2" 2>/dev/null | cmp -s - "$3"
    echo "${PIPESTATUS[0]} ${PIPESTATUS[1]}"
  )
  "$pelorin" GBK "$2" >/dev/null 2>&1 || mine=$?
  if [ "$theirs" = "$mine 0" ]; then
    echo identical
  else
    echo DIFFERS
  fi
}

# Prints the peak RSS in KiB (GNU time %M) of program $1, then of $2,
# converting GBK $3, the largest of $4 runs taken in turns. (cpu_time's
# figure would carry its own memory: its children share it up to their
# exec.)
peak_rss() {
  local i first=0 second=0 kb
  for ((i = 0; i < $4; i++)); do
    kb=$(/usr/bin/time -f %M "$1" GBK "$3" 2>&1 >/dev/null | tail -n 1)
    ((kb > first)) && first=$kb
    kb=$(/usr/bin/time -f %M "$2" GBK "$3" 2>&1 >/dev/null | tail -n 1)
    ((kb > second)) && second=$kb
  done
  echo "$first $second"
}

# The paired table: per benchmark file the revision and the working tree run
# in turns under cpu_time, then the typical game with cat. Uses run.sh's
# settings (sizes, versions, kinds, wanted, work, pelorin, cpu_time). Both
# programs run from fresh copies made alike, so that their own pages count
# alike in the peak RSS (how a program file came into the page cache moves
# it by up to 150 KiB).
print_against() {
  local results=$work/against.$$ bin=$work/against/bin
  mkdir -p "$bin"
  rm -f "$bin/rev" "$bin/tree"
  cp "$against_pelorin" "$bin/rev"
  cp "$pelorin" "$bin/tree"
  sync
  local rev=$PWD/$bin/rev tree=$PWD/$bin/tree
  : >"$results"
  echo
  echo "Pelorin working tree ($(git rev-parse --short HEAD)$(
    git diff --quiet HEAD -- 2>/dev/null || echo ', with changes')) against" \
    "$against_rev ($against_short) on $(nproc) CPUs; load average at start:" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "CPU = user + system, median of runs taken in turns (REV, tree, then"
  echo "tree, REV, ...); CPU x = median over the rounds of tree / REV in the"
  echo "same round; RSS = peak resident memory, GNU time %M, the largest of"
  echo "3 runs each (2 at 128 MB); doc = the tree's document and exit code"
  echo "again from REV (GBK)."
  echo "Budget: CPU x <= $budget_cpu_file per file, geometric mean <=" \
    "$budget_cpu_mean; RSS x <= $budget_rss;"
  echo "documents identical. '<<' marks what is outside it."
  echo
  printf '%-20s %6s %5s %9s %9s %6s %8s %8s %6s %9s %s\n' \
    file MB runs "REV ms" "tree ms" "CPU x" "REV MiB" "tree MiB" "RSS x" \
    doc budget
  local size version kind name file runs
  for size in "${sizes[@]}"; do
    for version in 10 18; do
      for kind in "${kinds[@]}"; do
        wanted "$kind" "$size" || continue
        name=$kind-v$version-${size}M
        file=$work/$name.xqf
        runs=$(against_runs_for "$size" "$kind")
        # name bytes runs, REV's and the tree's median CPU, the ratio, failed
        # runs, doc, REV's and the tree's peak RSS.
        printf '%s %s %s %s %s %s\n' "$name" "$(stat -c %s "$file")" "$runs" \
          "$("$cpu_time" --runs "$runs" -- "$rev" GBK "$file" \
            -- "$tree" GBK "$file" | paste -sd' ' |
            awk '{ print $1, $7, $12, $5 + $11 }')" \
          "$(same_document "$rev" "$file" "$work/$name.expected")" \
          "$(peak_rss "$rev" "$tree" "$file" $((size > 16 ? 2 : 3)))" |
          tee -a "$results" |
          awk -v fc="$budget_cpu_file" -v fr="$budget_rss" '{
            rss = $10 / ($9 > 0 ? $9 : 1)
            over = ""
            if ($6 > fc) over = over " cpu"
            if (rss > fr) over = over " rss"
            if ($8 != "identical") over = over " doc"
            if ($7 > 0) over = over " failed"
            printf "%-20s %6.1f %5d %9.1f %9.1f %6.3f %8.2f %8.2f %6.3f",
              $1, $2 / 1048576, $3, $4 / 1000, $5 / 1000, $6,
              $9 / 1024, $10 / 1024, rss
            printf " %9s %s\n", $8, (over == "" ? "ok" : "<<" over)
          }'
      done
    done
  done
  echo
  awk -v fc="$budget_cpu_file" -v fm="$budget_cpu_mean" \
    -v fr="$budget_rss" -v quick="$quick" '{
      rss = $10 / ($9 > 0 ? $9 : 1)
      logs += log($6); n++
      if (n == 1 || $6 > worst) { worst = $6; worstName = $1 }
      if (n == 1 || rss > worstRss) { worstRss = rss; worstRssName = $1 }
      if ($8 != "identical") differ++
    } END {
      mean = exp(logs / n)
      printf "Geometric mean of CPU x over %d files%s: %.3f (budget <= %s)%s\n",
        n, (quick == 1 ? " (--quick: no 128 MB files)" : ""), mean, fm,
        (mean > fm ? "  <<" : "")
      printf "Worst CPU x: %.3f, %s (budget <= %s)%s\n", worst, worstName, fc,
        (worst > fc ? "  <<" : "")
      printf "Worst RSS x: %.3f, %s (budget <= %s)%s\n", worstRss,
        worstRssName, fr, (worstRss > fr ? "  <<" : "")
      printf "Documents: %d of %d identical%s\n", n - differ, n,
        (differ > 0 ? "  <<" : "")
    }' "$results"
  rm -f "$results"

  local typical=$work/typical.xqf
  local startup_runs=$((quick == 1 ? 300 : 1000))
  echo
  echo "Typical game: $(stat -c %s "$typical") bytes, $startup_runs runs in" \
    "turns of REV, tree and cat"
  "$cpu_time" --runs "$startup_runs" -- "$rev" GBK "$typical" \
    -- "$tree" GBK "$typical" -- cat "$typical" | paste -sd' ' |
    awk -v ft="$budget_cpu_typical" -v fr="$budget_rss" \
      -v doc="$(same_document "$rev" "$typical" "$work/typical.expected")" \
      -v rss="$(peak_rss "$rev" "$tree" "$typical" 5)" '{
      rev = $1; tree = $7; cat = $13; ratio = $12
      split(rss, kb, " "); rss = kb[2] / (kb[1] > 0 ? kb[1] : 1)
      printf "  median CPU: REV %d us, tree %d us, cat %d us\n", rev, tree, cat
      printf "  tree / REV %.3f (median over the rounds; budget <= %s)%s\n",
        ratio, ft, (ratio > ft ? "  <<" : "")
      printf "  tree / cat %.3f (medians; budget <= 1)%s\n", tree / cat,
        (tree > cat ? "  <<" : "")
      printf "  peak RSS: REV %d KiB, tree %d KiB, x %.3f%s\n",
        kb[1], kb[2], rss, (rss > fr ? "  <<" : "")
      printf "  document: %s%s\n", doc, (doc != "identical" ? "  <<" : "")
      if ($5 + $11 + $17 > 0) print "  failed runs: " $5 + $11 + $17 "  <<"
    }'
  echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
}
