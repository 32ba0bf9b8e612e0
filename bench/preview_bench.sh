#!/usr/bin/env bash
# Times each list-changing mode for real and as a preview (-N) over the same
# board, side by side: one area whose list holds ENTRIES entries (a file line
# and a continuation line each, bench/gen_filesbbs.py), 95% of whose files
# are on disk. The preview's diffs go to /dev/null as the real run's console
# does. Each time is the best of 5; the list is put back before every run.
#
# usage: bench/preview_bench.sh [BUILD_DIR] [ENTRIES]
set -euo pipefail
set -f
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
entries=${2:-200000}
work=$(mktemp -d /tmp/tyd-preview-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/area" "$work/tmp"
ln -s "$build/tyd" "$work/bin/tyd"
printf 'OUTFILE allfiles.txt\r\nDLCOUNTER [00]\r\nMAKEHTML NO\r\n' > "$work/bin/TYD.INI"
printf 'NAME Bench\r\nPATH %s/area/\r\nADDNEWFILES NO\r\n\r\n' "$work" > "$work/bin/TYD.DIR"
python3 "$here/gen_filesbbs.py" "$work/list.bbs" "$entries"
python3 - "$work/list.bbs" "$work/area" <<'PY'
import os, sys
names = set()
with open(sys.argv[1], "rb") as f:
    for line in f:
        if line[:1] not in (b" ", b"\r", b"\n"):
            names.add(line.split(b" ", 1)[0].decode("latin-1"))
for i, name in enumerate(sorted(names)):
    if i % 20 != 0:
        open(os.path.join(sys.argv[2], name), "wb").close()
PY

now() { date +%s.%N; }
min() { awk -v t="$1" -v b="$2" 'BEGIN { print (b == "" || t + 0 < b + 0) ? t : b }'; }
# Best of 3 of one run; the list is put back first.
best() {
  local b=
  for round in 1 2 3 4 5; do
    cp "$work/list.bbs" "$work/area/FILES.BBS"
    local t0 t1
    t0=$(now)
    (cd "$work" && env -i PATH=/usr/bin:/bin TEMP="$work/tmp" "$work/bin/tyd" "$@" > /dev/null)
    t1=$(now)
    b=$(min "$(awk "BEGIN{print $t1 - $t0}")" "$b")
  done
  echo "$b"
}

printf 'list: %d lines, %d bytes, %d files on disk\n' "$(wc -l < "$work/list.bbs")" \
  "$(wc -c < "$work/list.bbs")" "$(ls "$work/area" | wc -l)"
printf '%-14s %10s %10s %8s\n' mode 'real s' 'preview s' ratio
for mode in "-D" "-DF *.GIF" "-S" "-GD" "-GA" "-DE"; do
  # shellcheck disable=SC2086
  real=$(best $mode)
  # shellcheck disable=SC2086
  preview=$(best $mode -N)
  printf '%-14s %10.3f %10.3f %8.2f\n' "$mode" "$real" "$preview" \
    "$(awk "BEGIN{print $preview / $real}")"
done
