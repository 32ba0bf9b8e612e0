#!/usr/bin/env bash
# Loading mailer logs (-L) against a plain scan of the same logs.
#
# Generates two T-Mail logs with LINES lines in all (default 10 million; a
# third of them successful sends of 5000 different files) under /tmp, then
# times `grep -c ' OK: '` over them and `tyd -L` over them (one area whose
# list has a counter for a few of the files), and prints both times and the
# ratio. Usage: bench/bench_mailer_logs.sh [build directory] [lines]
set -euo pipefail
build=${1:-build}
lines=${2:-10000000}
tyd=$(cd "$build" && pwd)/tyd
work=$(mktemp -d /tmp/tyd-bench-logs-XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
sub() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

half=$((lines / 2))
for n in 1 2; do
  awk -v n="$half" -v seed="$n" 'BEGIN {
    for (i = 0; i < n; i++) {
      d = 1 + int(i / 100000) % 28; h = int(i / 3600) % 24; m = int(i / 60) % 60; s = i % 60;
      stamp = sprintf("%02d/%02d %02d:%02d:%02d", d, 1 + seed, h, m, s);
      k = i % 3;
      if (k == 0) printf "%s +S-Sent FILE%04d.ZIP 123456 bytes, 2400 CPS OK: 0:51\r\n", stamp, (i * 7 + seed) % 5000;
      else if (k == 1) printf "%s +R-Recv PKT%06d.PKT 4096 bytes, 1800 CPS OK: 0:02\r\n", stamp, i % 1000000;
      else printf "%s  Session with 2:5020/%d.%d established, speed 33600\r\n", stamp, i % 9999, i % 7;
    }
  }' > "$work/T$n.LOG"
done

mkdir -p "$work/FILES"
for i in 0 1 2 3 4 5 6 7 8 9; do
  printf 'FILE000%d.ZIP [00] File number %d\r\n' "$i" "$i"
done > "$work/FILES/FILES.BBS"
printf 'OUTFILE %s/OUT.TXT\r\nDLCOUNTER [00]\r\nT-MAIL-LOG %s/T1.LOG\r\nT-MAIL-LOG %s/T2.LOG\r\n' \
  "$work" "$work" "$work" > "$work/TYD.INI"
printf 'NAME Files\r\nPATH %s/FILES\r\nDLCOUNTERINCREASE YES\r\n\r\n' "$work" > "$work/TYD.DIR"
ln -s "$tyd" "$work/tyd"

size=$(cat "$work/T1.LOG" "$work/T2.LOG" | wc -c)
# grep stops at the first match when its output is the null device, so the
# counts go to a file.
grep -c ' OK: ' "$work/T1.LOG" "$work/T2.LOG" > "$work/COUNT" || true  # warm the page cache

t0=$(now)
grep -c ' OK: ' "$work/T1.LOG" "$work/T2.LOG" > "$work/COUNT" || true
t1=$(now)
(cd "$work" && TEMP="$work" ./tyd -L > /dev/null)
t2=$(now)

grep_s=$(sub "$t1" "$t0")
tyd_s=$(sub "$t2" "$t1")
printf 'mailer logs: %d lines, %d bytes\n' "$lines" "$size"
printf "grep -c ' OK: '   %8.3f s\n" "$grep_s"
printf 'tyd -L            %8.3f s\n' "$tyd_s"
printf 'ratio             %8.2f (target: at most 3)\n' "$(div "$tyd_s" "$grep_s")"
head -c 200 "$work/FILES/FILES.BBS" | head -3
