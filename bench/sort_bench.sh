#!/usr/bin/env bash
# Times "tyd -S" on one list of 1,000,000 lines (500,000 entries with a
# continuation line each) against "LC_ALL=C sort -s -f -k1,1" of the same
# file, and prints both times and their ratio. Then shows the peak memory of
# every editing command on a list of 10,000 lines and on the big list: the
# streaming commands (-D, -DF, -GA, -GD, -DE) stay the same size, -S holds
# the list.
#
# usage: bench/sort_bench.sh [BUILD_DIR] [ENTRIES]
set -euo pipefail
set -f  # the file masks of the commands stay as written
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
entries=${2:-500000}
work=$(mktemp -d /tmp/tyd-sort-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/area"
ln -s "$build/tyd" "$work/bin/tyd"
printf 'OUTFILE allfiles.txt\r\nDLCOUNTER [00]\r\n' > "$work/bin/TYD.INI"
printf 'NAME Bench\r\nPATH %s/area/\r\n\r\n' "$work" > "$work/bin/TYD.DIR"
python3 "$here/gen_filesbbs.py" "$work/list.bbs" "$entries"
lines=$(wc -l < "$work/list.bbs")
bytes=$(wc -c < "$work/list.bbs")

now() { date +%s.%N; }
# The smaller of a time and the best so far (empty at first).
min() { awk -v t="$1" -v b="$2" 'BEGIN { print (b == "" || t + 0 < b + 0) ? t : b }'; }
best_tyd=; best_sort=
for round in 1 2 3; do
  cp "$work/list.bbs" "$work/area/FILES.BBS"
  t0=$(now); (cd "$work" && env -i PATH=/usr/bin:/bin "$work/bin/tyd" -S > /dev/null); t1=$(now)
  tyd=$(awk "BEGIN{print $t1 - $t0}")
  t0=$(now); LC_ALL=C sort -s -f -k1,1 "$work/list.bbs" > "$work/sorted.txt"; t1=$(now)
  srt=$(awk "BEGIN{print $t1 - $t0}")
  best_tyd=$(min "$tyd" "$best_tyd")
  best_sort=$(min "$srt" "$best_sort")
done
cmp -s <(sort "$work/list.bbs") <(sort "$work/area/FILES.BBS") || { echo "sorted list lost lines" >&2; exit 1; }

printf 'list: %d lines, %d bytes\n' "$lines" "$bytes"
printf 'tyd -S                      : %.3f s (best of 3)\n' "$best_tyd"
printf 'LC_ALL=C sort -s -f -k1,1   : %.3f s (best of 3)\n' "$best_sort"
printf 'ratio tyd/sort              : %.2f\n' "$(awk "BEGIN{print $best_tyd / $best_sort}")"

# Peak resident memory (KB) of one run over a copy of the given list.
peak() {
  local list=$1; shift
  cp "$list" "$work/area/FILES.BBS"
  (cd "$work" && env -i PATH=/usr/bin:/bin python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$work/bin/tyd" "$@")
}
python3 "$here/gen_filesbbs.py" "$work/small.bbs" 5000
printf '\npeak memory        10,000 lines   %d lines\n' "$lines"
for mode in -D "-DF *.ARJ" -GA -GD -DE -S; do
  # shellcheck disable=SC2086
  printf '%-12s %12s KB %12s KB\n' "tyd $mode" "$(peak "$work/small.bbs" $mode)" "$(peak "$work/list.bbs" $mode)"
done
