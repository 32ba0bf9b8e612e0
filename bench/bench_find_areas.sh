#!/usr/bin/env bash
# Area discovery (-F) over a tree of DIRS directories (default 20,000: 200
# directories of 99 subdirectories each, every tenth holding a FILES.BBS),
# run twice: the first run appends the new areas, the second finds them all
# in the area list. Prints the times of both and of a `find` over the tree.
# Usage: bench/bench_find_areas.sh [build directory] [dirs]
set -euo pipefail
build=${1:-build}
dirs=${2:-20000}
tyd=$(cd "$build" && pwd)/tyd
work=$(mktemp -d /tmp/tyd-bench-find-XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
sub() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

top=$((dirs / 100))
for ((i = 0; i < top; i++)); do
  p=$(printf '%s/ROOT/T%03d' "$work" "$i")
  mkdir -p "$p"
  for ((j = 0; j < 99; j++)); do
    mkdir "$p/S$j"
    if ((j % 10 == 0)); then : > "$p/S$j/FILES.BBS"; fi
  done
done
printf 'OUTFILE %s/OUT.TXT\r\n' "$work" > "$work/TYD.INI"
: > "$work/TYD.DIR"
ln -s "$tyd" "$work/tyd"

find "$work/ROOT" -type d > /dev/null  # warm the caches
t0=$(now)
find "$work/ROOT" -name FILES.BBS > /dev/null
t1=$(now)
(cd "$work" && TEMP="$work" TYD_DRIVE_C="$work" ./tyd -F "C:\\ROOT" > /dev/null)
t2=$(now)
(cd "$work" && TEMP="$work" TYD_DRIVE_C="$work" ./tyd -F "C:\\ROOT" > /dev/null)
t3=$(now)

total=$(find "$work/ROOT" -type d | wc -l)
added=$(grep -c '^Path' "$work/TYD.DIR" || true)
printf 'find areas: %d directories, %d areas appended\n' "$((total - 1))" "$added"
printf 'find -name FILES.BBS  %8.3f s\n' "$(sub "$t1" "$t0")"
printf 'tyd -F (first run)    %8.3f s\n' "$(sub "$t2" "$t1")"
printf 'tyd -F (second run)   %8.3f s\n' "$(sub "$t3" "$t2")"
