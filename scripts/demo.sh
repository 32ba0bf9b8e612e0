#!/usr/bin/env bash
# Builds the file lists of the demo board (examples/board) in a scratch
# directory: the board is copied to demo/board, the freshly built `tyd` is
# copied beside its TYD.INI (TYD finds TYD.INI and the templates in its own
# directory), and `tyd -B` runs there. Usage: scripts/demo.sh <build dir>
set -euo pipefail

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build/tyd"
[ -x "$bin" ] || { echo "demo: $bin not found; run make build first" >&2; exit 1; }

out="$root/demo"
board="$out/board"
rm -rf "$out"
mkdir -p "$out"
cp -R "$root/examples/board" "$board"
cp "$bin" "$board/tyd"
mkdir -p "$board/tmp"

# Every file of the board is two months old, except two uploads of today,
# which therefore make up the list of new files.
find "$board/files" -type f ! -name FILES.BBS -exec touch -d '60 days ago' {} +
touch "$board/files/util/CHECKSUM.TXT" "$board/files/games/arcade/PACMAN.TXT"

cd "$board"
TEMP="$board/tmp" ./tyd -B

echo
echo "Demo board built in $board:"
echo "  $board/FILES.TXT     all files (title, areas, BDL, statistics, footer)"
echo "  $board/NEWFILES.TXT  files of the last 7 days"
echo "  $board/TYD.LOG       run log"
echo "  $board/index0.htm    HTML index of the areas (open it in a browser)"
