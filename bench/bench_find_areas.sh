#!/usr/bin/env bash
# Area discovery (-F) over a tree of DIRS directories (default 20,000: 200
# directories of 99 subdirectories each, every tenth holding a FILES.BBS)
# against its floor, `find ROOT -type d` writing to a file, measured side by
# side: each round runs the floor, a first run of -F (the area list empty:
# every area is appended) and a second one (every area is found in the
# list). Prints the best of ROUNDS rounds of each and the ratios of the
# best times to the floor's; the target is 1.10.
# Usage: bench/bench_find_areas.sh [build directory] [dirs] [rounds]
set -euo pipefail
build=${1:-build}
dirs=${2:-20000}
rounds=${3:-7}
tyd=$(cd "$build" && pwd)/tyd
work=$(mktemp -d /tmp/tyd-bench-find-XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
sub() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

top=$((dirs / 100))
(
  cd "$work"
  for ((i = 0; i < top; i++)); do
    t=$(printf 'ROOT/T%03d' "$i")
    for ((j = 0; j < 99; j++)); do echo "$t/S$j"; done
  done | xargs mkdir -p
  for ((i = 0; i < top; i++)); do
    t=$(printf 'ROOT/T%03d' "$i")
    for ((j = 0; j < 99; j += 10)); do echo "$t/S$j/FILES.BBS"; done
  done | xargs touch
)
printf 'OUTFILE %s/OUT.TXT\r\n' "$work" > "$work/TYD.INI"
ln -s "$tyd" "$work/tyd"

runTyd() { (cd "$work" && TEMP="$work" TYD_DRIVE_C="$work" ./tyd -F "C:\\ROOT" > /dev/null); }

find "$work/ROOT" -type d > /dev/null  # warm the caches
: > "$work/TYD.DIR"
runTyd
bestFind=999 bestFirst=999 bestSecond=999
for ((r = 0; r < rounds; r++)); do
  : > "$work/TYD.DIR"
  t0=$(now)
  find "$work/ROOT" -type d > "$work/find.out"
  t1=$(now)
  runTyd
  t2=$(now)
  runTyd
  t3=$(now)
  f=$(sub "$t1" "$t0") a=$(sub "$t2" "$t1") b=$(sub "$t3" "$t2")
  if less "$f" "$bestFind"; then bestFind=$f; fi
  if less "$a" "$bestFirst"; then bestFirst=$a; fi
  if less "$b" "$bestSecond"; then bestSecond=$b; fi
done

total=$(wc -l < "$work/find.out")
added=$(grep -c '^Path' "$work/TYD.DIR" || true)
printf 'find areas: %d directories, %d areas appended, best of %d rounds\n' \
  "$((total - 1))" "$added" "$rounds"
printf 'find -type d > file   %8.3f s\n' "$bestFind"
printf 'tyd -F (first run)    %8.3f s   %s x find (target 1.10)\n' "$bestFirst" \
  "$(div "$bestFirst" "$bestFind")"
printf 'tyd -F (second run)   %8.3f s   %s x find (target 1.10)\n' "$bestSecond" \
  "$(div "$bestSecond" "$bestFind")"
