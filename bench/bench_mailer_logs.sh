#!/usr/bin/env bash
# -L over generated mailer and web server logs against a plain scan of the
# same logs, side by side in one run, and the peak memory of -L as the log
# grows.
#
# For each format (T-Mail, binkd, the combined format of nginx) it writes a
# log of LINES lines (default 10 million) under /tmp in the shape the real
# program writes (T-Mail: a third successful sends; binkd: sessions whose
# "sent:" lines name 5000 files in 20 area directories; nginx: downloads of
# those files mixed with pages, 404s, partial answers and a crawler), then
# times `grep -c` of the format's send mark over it and `tyd -L` over it
# (a fresh state each time, so every line is read), and prints both times
# and the ratio (PAIRS rounds, default 3, wall and CPU time). Then the peak resident memory of `tyd -L` over the first
# 10k, 100k and 1M lines of each log, and over the whole log.
# Usage: bench/bench_mailer_logs.sh [build directory] [lines]
set -euo pipefail
build=${1:-build}
lines=${2:-10000000}
tyd=$(cd "$build" && pwd)/tyd
work=$(mktemp -d /tmp/tyd-bench-logs-XXXXXX)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
sub() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

areas=20
for a in $(seq 0 $((areas - 1))); do
  mkdir -p "$work/files/area$a"
  for i in $(seq 0 9); do
    printf 'FILE%04d.ZIP [00] File number %d\r\n' "$((a * 250 + i))" "$i"
  done > "$work/files/area$a/FILES.BBS"
done
mkdir -p "$work/T"
for i in 0 1 2 3 4 5 6 7 8 9; do printf 'FILE000%d.ZIP [00] File %d\r\n' "$i" "$i"; done \
  > "$work/T/FILES.BBS"
printf '%s/files/ /files/\r\n' "$work" > "$work/TYD.URL"
ln -s "$tyd" "$work/tyd"

gen_tmail() {
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      d = 1 + int(i / 100000) % 28; h = int(i / 3600) % 24; m = int(i / 60) % 60; s = i % 60;
      stamp = sprintf("%02d/%02d %02d:%02d:%02d", d, 1 + int(i / 2800000) % 12, h, m, s);
      k = i % 3;
      if (k == 0) printf "%s +S-Sent FILE%04d.ZIP 123456 bytes, 2400 CPS OK: 0:51\r\n", stamp, (i * 7) % 5000;
      else if (k == 1) printf "%s +R-Recv PKT%06d.PKT 4096 bytes, 1800 CPS OK: 0:02\r\n", stamp, i % 1000000;
      else printf "%s  Session with 2:5020/%d.%d established, speed 33600\r\n", stamp, i % 9999, i % 7;
    }
  }'
}
gen_binkd() {
  awk -v n="$1" -v dir="$work/files" 'BEGIN {
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", mon, " ");
    for (i = 0; i < n; i++) {
      d = 1 + int(i / 100000) % 28; h = int(i / 3600) % 24; m = int(i / 60) % 60; s = i % 60;
      stamp = sprintf("%02d %s %02d:%02d:%02d [%d]", d, mon[1 + int(i / 2800000) % 12], h, m, s, 1000 + int(i / 8) % 30000);
      f = (i * 7) % 5000; path = sprintf("%s/area%d/FILE%04d.ZIP", dir, int(f / 250), f);
      k = i % 8;
      if (k == 0) printf "+ %s call to 2:5020/%d@fidonet\n", stamp, i % 9999;
      else if (k == 1) printf "- %s SYS Some Node %d\n", stamp, i % 999;
      else if (k == 2) printf "+ %s sending %s as FILE%04d.ZIP (123456)\n", stamp, path, f;
      else if (k == 3) printf "+ %s sent: %s (123456, 61728.00 CPS, 2:5020/%d@fidonet)\n", stamp, path, i % 9999;
      else if (k == 4) printf "+ %s rcvd: %08x.pkt (4096, 4096.00 CPS, 2:5020/%d@fidonet)\n", stamp, i, i % 9999;
      else if (k == 5) printf "+ %s remote already has FILE%04d.ZIP\n", stamp, f;
      else if (k == 6) printf "+ %s sent: %s (123456, 61728.00 CPS, 2:5020/%d@fidonet)\n", stamp, path, i % 9999;
      else printf "+ %s done (to 2:5020/%d@fidonet, OK, S/R: 2/1 (246912/4096 bytes))\n", stamp, i % 9999;
    }
  }'
}
gen_http() {
  awk -v n="$1" 'BEGIN {
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", mon, " ");
    ua[0] = "Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0";
    ua[1] = "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)";
    ua[2] = "curl/7.88.1"; ua[3] = "Wget/1.21.3";
    ua[4] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
    for (i = 0; i < n; i++) {
      d = 1 + int(i / 100000) % 28; h = int(i / 3600) % 24; m = int(i / 60) % 60; s = i % 60;
      stamp = sprintf("%02d/%s/2026:%02d:%02d:%02d +0100", d, mon[1 + int(i / 2800000) % 12], h, m, s);
      f = (i * 7) % 5000; k = i % 6;
      if (k <= 2) req = sprintf("GET /files/area%d/FILE%04d.ZIP HTTP/1.1\" 200 123456", int(f / 250), f);
      else if (k == 3) req = sprintf("GET /index%d.htm HTTP/1.1\" 200 5120", f % 20);
      else if (k == 4) req = sprintf("GET /files/area%d/NONE%04d.ZIP HTTP/1.1\" 404 153", int(f / 250), f);
      else req = sprintf("GET /files/area%d/FILE%04d.ZIP HTTP/1.1\" 206 1000", int(f / 250), f);
      printf "192.0.2.%d - - [%s] \"%s \"https://bbs.example.org/index%d.htm\" \"%s\"\n", i % 250, stamp, req, f % 20, ua[i % 5];
    }
  }'
}

# One board per format: the log named by MAILERLOG, every area raised.
setup() {
  local format=$1 log=$2
  {
    printf 'OUTFILE %s/OUT.TXT\r\nDLCOUNTER [00]\r\nPARSEFILE %s/TYD.URL\r\n' "$work" "$work"
    printf 'MAILERLOG %s %s\r\n' "$format" "$log"
  } > "$work/TYD.INI"
  {
    if [ "$format" = TMAIL ]; then
      printf 'NAME T\r\nPATH %s/T\r\nDLCOUNTERINCREASE YES\r\n\r\n' "$work"
    else
      for a in $(seq 0 $((areas - 1))); do
        printf 'NAME Area %d\r\nPATH %s/files/area%d\r\nDLCOUNTERINCREASE YES\r\n\r\n' "$a" "$work" "$a"
      done
    fi
  } > "$work/TYD.DIR"
}
run_tyd() { rm -f "$work/TYD.TML" "$work/TYD.TMJ"; (cd "$work" && TEMP="$work" ./tyd -L > /dev/null); }

# Each pair: grep, then tyd, wall time and CPU time (user + system) of each;
# PAIRS pairs per format (default 3), the median of the wall ratios last.
pairs=${PAIRS:-3}
timed() { /usr/bin/time -f '%e %U %S' -o "$work/TIME" "$@"; awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/TIME"; }
printf '%-6s %9s %-8s %8s %8s %8s %8s %7s %7s\n' format lines mark grep_s tyd_s grep_cpu tyd_cpu ratio cpu_rat
declare -A mark=([TMAIL]=' OK: ' [BINKD]='sent:' [HTTP]=' 200 ')
declare -A target=([TMAIL]='1.0' [BINKD]='1.5' [HTTP]='2.0')
for format in TMAIL BINKD HTTP; do
  log="$work/$format.log"
  case $format in
    TMAIL) gen_tmail "$lines" > "$log" ;;
    BINKD) gen_binkd "$lines" > "$log" ;;
    HTTP) gen_http "$lines" > "$log" ;;
  esac
  setup "$format" "$log"
  # grep stops at the first match when its output is the null device, so
  # the counts go to a file. Both run once first to warm the page cache.
  grep -c -- "${mark[$format]}" "$log" > "$work/COUNT" || true
  run_tyd
  ratios=()
  for p in $(seq 1 "$pairs"); do
    read -r gw gc < <(timed sh -c "grep -c -- '${mark[$format]}' '$log' > '$work/COUNT'" || true)
    rm -f "$work/TYD.TML" "$work/TYD.TMJ"
    read -r tw tc < <(cd "$work" && TEMP="$work" timed sh -c './tyd -L > /dev/null')
    r=$(div "$tw" "$gw")
    ratios+=("$r")
    printf '%-6s %9d %-8s %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f\n' "$format" "$lines" "'${mark[$format]}'" \
      "$gw" "$tw" "$gc" "$tc" "$r" "$(div "$tc" "$gc")"
  done
  printf '%-6s median wall ratio %s (target: at most %s)\n' "$format" \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')" \
    "${target[$format]}"
  sizes="10000 100000 1000000"
  [ "$lines" -gt 1000000 ] && sizes="$sizes $lines"
  for n in $sizes; do
    head -n "$n" "$log" > "$work/part.log"
    setup "$format" "$work/part.log"
    rm -f "$work/TYD.TML" "$work/TYD.TMJ"
    kb=$(cd "$work" && TEMP="$work" /usr/bin/time -f %M ./tyd -L 2>&1 > /dev/null | tail -1)
    printf '%-6s peak RSS of tyd -L over %8d lines: %6d KB\n' "$format" "$n" "$kb"
  done
  rm -f "$log" "$work/part.log"
done
