#!/usr/bin/env bash
# Benchmark: builds the release program, generates large games under
# bench/work/ and prints Pelorin's CPU time (user + system) against `cat` of
# the same file and against the floor that the output rules impose: the same
# output bytes written in 128-byte writes (dd ibs=1M obs=128) into the same
# sink, standard output on /dev/null; and against the reading floor
# (read_floor): the game file read in one read into one buffer of fresh
# memory, as the converter must read it, plus those same writes. Also peak
# resident memory (GNU time %M) and the start-up cost on a typical game of 5
# to 6 KB (legal moves, masked with the standard text, as a real game is).
#
#   bench/run.sh           full run: 1, 16 and 128 MB files (2 to 5 minutes)
#   bench/run.sh --quick   1 and 16 MB files, fewer runs (about 1 minute)
#   bench/run.sh --against REV [--quick]
#                          the same files, and the typical game, converted by
#                          git revision REV (built under bench/work/against/)
#                          and by the working tree in turns: both CPU times,
#                          their ratio, both peak RSS, whether the documents
#                          are the same, and lines outside the budget marked
#                          (bench/against.sh)
#   bench/run.sh --generate [--quick]
#                          builds and writes the files, and stops
#
# Needs, besides the build tools (g++ cmake): hyperfine time
# (Debian packages). Installs nothing itself.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
against_rev=
generate_only=0
usage() {
  echo "usage: bench/run.sh [--quick] [--against REV | --generate]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --against)
      if [ $# -lt 2 ] || [ -z "$2" ]; then usage; fi
      against_rev=$2
      shift
      ;;
    --generate) generate_only=1 ;;
    *) usage ;;
  esac
  shift
done

missing=()
for tool in cmake g++ hyperfine dd cat awk; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ -x /usr/bin/time ] || missing+=("/usr/bin/time")
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]}" >&2
  echo "on Debian: apt-get install -y g++ cmake hyperfine time" >&2
  exit 1
fi

work=bench/work
mkdir -p "$work"
echo "building (release preset and bench tools)..." >&2
cmake --workflow --preset release >"$work/build-release.log" 2>&1 ||
  { cat "$work/build-release.log" >&2; exit 1; }
{
  cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
    -DPELORIN_TESTS=OFF -DPELORIN_BENCH=ON -DPELORIN_WERROR=ON &&
    cmake --build "$work/build" --target make_large_game cpu_time read_floor
} >"$work/build-bench.log" 2>&1 || { cat "$work/build-bench.log" >&2; exit 1; }
if [ -n "$against_rev" ]; then
  # shellcheck source=bench/against.sh
  . bench/against.sh
  build_against "$against_rev" || exit 1
fi

pelorin=$PWD/build/release/Pelorin
generate=$PWD/$work/build/make_large_game
cpu_time=$PWD/$work/build/cpu_time
read_floor=$PWD/$work/build/read_floor

# Makes $work/NAME.xqf with the given options unless it is there already
# (made by the same generator with the same options), and NAME.expected,
# Pelorin's document for it (the bytes the floor writes), unless it is newer
# than both.
make_game() {
  local name=$1; shift
  local file=$work/$name.xqf
  local expected=$work/$name.expected
  if [ ! -f "$file" ] || [ "$generate" -nt "$file" ] ||
    [ "$(cat "$work/$name.options" 2>/dev/null)" != "$*" ]; then
    "$generate" "$@" "$file"
    echo "$*" >"$work/$name.options"
  fi
  if [ ! -f "$expected" ] || [ "$file" -nt "$expected" ] ||
    [ "$pelorin" -nt "$expected" ]; then
    "$pelorin" GBK "$file" >"$expected"
  fi
}

if [ $quick = 1 ]; then
  sizes=(1 16); startup_runs=300
else
  sizes=(1 16 128); startup_runs=1000
fi
kinds=(moves comments variations branches)
options_moves="--comments 0 --variations 0"
options_comments="--comments 85 --variations 2"
options_variations="--comments 5 --variations 40 --line 4"
# Crafted: nearly every record opens a branch of one move, the most tree
# per byte of body; only at 16 MB (its document is 10 to 20 times larger).
options_branches="--comments 0 --variations 90 --line 1"
wanted() { [ "$1" != branches ] || [ "$2" = 16 ]; }

echo "generating files under $work/..." >&2
make_game typical --size 5600 --version 18 --comments 10 --variations 3 --random 7 --legal
for size in "${sizes[@]}"; do
  for version in 10 18; do
    for kind in "${kinds[@]}"; do
      wanted "$kind" "$size" || continue
      opts=options_$kind
      # shellcheck disable=SC2086
      make_game "$kind-v$version-${size}M" --size "${size}M" \
        --version "$version" ${!opts} --random "$size$version"
    done
  done
done

# The files just written go to disk now, not while the runs are timed.
sync
[ $generate_only = 0 ] || exit 0
if [ -n "$against_rev" ]; then
  print_against
  exit 0
fi

runs_for() {
  if [ $quick = 1 ]; then
    case $1 in 1) echo 11 ;; *) echo 5 ;; esac
  elif [ "$2" = branches ]; then
    echo 5
  else
    case $1 in 1) echo 21 ;; 16) echo 11 ;; *) echo 5 ;; esac
  fi
}

echo
echo "Pelorin $(git rev-parse --short HEAD 2>/dev/null || echo '?') on" \
  "$(nproc) CPUs; load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU = user + system, median of paired runs; floor = dd ibs=1M obs=128"
echo "of the same output into the same sink (/dev/null); x c+fl = against"
echo "cat + floor; read fl = the file read in one read into one buffer of"
echo "fresh memory, as the converter reads it, plus the floor's writes; MB/s"
echo "of input per CPU second; RSS = GNU time %M, xsize = RSS / file size."
echo "branches-* are crafted: a branch for nearly every record."
echo
printf '%-20s %6s %6s %8s %7s %8s %6s %7s %7s %8s %6s %6s %7s %5s %6s %3s\n' \
  file MB out-MB "CPU ms" "cat ms" "floor ms" "x cat" "x floor" \
  "x c+fl" "rd fl ms" "x rdfl" "MB/s" "RSS MiB" xsize limit ok
for size in "${sizes[@]}"; do
  for version in 10 18; do
    for kind in "${kinds[@]}"; do
      wanted "$kind" "$size" || continue
      name=$kind-v$version-${size}M
      file=$work/$name.xqf
      expected=$work/$name.expected
      read -r -a times < <("$cpu_time" --runs "$(runs_for "$size" "$kind")" \
        -- "$pelorin" GBK "$file" \
        -- cat "$file" \
        -- dd if="$expected" ibs=1M obs=128 status=none \
        -- "$read_floor" "$file" "$expected" | awk '{print $1}' |
        paste -sd' ')
      rss=$(/usr/bin/time -f %M "$pelorin" GBK "$file" 2>&1 >/dev/null)
      bytes=$(stat -c %s "$file")
      outbytes=$(stat -c %s "$expected")
      factor=4
      if [ "$version" = 10 ] || [ "$kind" = comments ]; then factor=2.5; fi
      awk -v name="$name" -v b="$bytes" -v o="$outbytes" -v p="${times[0]}" \
        -v c="${times[1]}" -v f="${times[2]}" -v r="${times[3]}" \
        -v rss="$rss" -v k="$factor" '
        BEGIN {
          mb = b / 1048576; limit = k * b / 1024 + 4096
          printf "%-20s %6.1f %6.1f %8.1f %7.1f %8.1f %6.2f %7.2f %7.2f %8.1f %6.2f %6.0f %7.1f %5.2f %6s %3s\n",
            name, mb, o / 1048576, p / 1000, c / 1000, f / 1000,
            p / (c > 0 ? c : 1), p / (f > 0 ? f : 1), p / (c + f),
            r / 1000, p / (r > 0 ? r : 1),
            mb / (p / 1e6), rss / 1024, rss * 1024 / b, k "x+4",
            (rss <= limit ? "yes" : "NO")
        }'
      printf '%s %s %s\n' "$name" "$bytes" "${times[0]}" >>"$work/scaling.$$"
    done
  done
done

echo
echo "Scaling: MB/s of Pelorin's CPU time per kind at each size (linear when"
echo "the figures stay level)."
awk '{
  split($1, part, "-"); key = part[1] "-" part[2]; size = part[3]
  rate[key, size] = ($2 / 1048576) / ($3 / 1e6); keys[key] = 1; sizes[size] = 1
} END {
  for (key in keys) {
    line = sprintf("%-16s", key)
    n = split("1M 16M 128M", order, " ")
    for (i = 1; i <= n; i++)
      if ((key, order[i]) in rate)
        line = line sprintf(" %6s %7.0f MB/s", order[i], rate[key, order[i]])
    print line
  }
}' "$work/scaling.$$" | sort
rm -f "$work/scaling.$$"

typical=$work/typical.xqf
echo
echo "Start-up: $(stat -c %s "$typical")-byte game, $startup_runs paired runs"
read -r -a startup < <("$cpu_time" --runs "$startup_runs" \
  -- "$pelorin" GBK "$typical" -- cat "$typical" | awk '{print $1}' |
  paste -sd' ')
awk -v p="${startup[0]}" -v c="${startup[1]}" 'BEGIN {
  printf "  median CPU: Pelorin %d us, cat %d us, ratio %.2f\n", p, c, p / c }'
hyperfine -N --runs "$startup_runs" --warmup 20 \
  --export-json "$work/startup.json" \
  "$pelorin GBK $typical" "cat $typical" >/dev/null 2>&1
awk -F'[:,]' '
  /"command"/ { name = $2 }
  /"user"/ { user = $2 }
  /"system"/ { cpu[++n] = (user + $2) * 1e6; names[n] = name }
  END {
    printf "  hyperfine mean CPU: Pelorin %.0f us, cat %.0f us, ratio %.2f\n",
      cpu[1], cpu[2], cpu[1] / cpu[2]
  }' "$work/startup.json"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
