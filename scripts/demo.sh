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

# New uploads for the area "Fresh uploads": an archive with a FILE_ID.DIZ,
# a GIF picture, an MP3 tune with a tag and a tracker module.
up="$board/files/empty"
diz=$(mktemp -d)
printf 'CHESS MASTER 2.0 - play chess against\r\nthe computer, eight levels.\r\n' > "$diz/FILE_ID.DIZ"
echo prog > "$diz/CHESS.EXE"
(cd "$diz" && zip -q "$up/CHESS20.ZIP" FILE_ID.DIZ CHESS.EXE)
rm -rf "$diz"
printf 'GIF89a\x40\x01\xc8\x00' > "$up/LOGO.GIF"
{ printf '\xff\xfb\x90\x44'; head -c 639868 /dev/zero
  printf 'TAG%-30s%-30s%-30s%s%-30s\x0c' 'Demo tune' 'The Sysops' 'BBS Hits' 1998 ''; } > "$up/TUNE.MP3"
{ printf 'Space Debris'; head -c 1072 /dev/zero; } > "$up/SONG.MOD"
# A real upload whose FILE_ID.DIZ has a CP437 frame, and a file named in
# UTF-8 on disk: the UTF-8 pages show the frame as box characters and link
# the name so that it downloads.
cp "$root/tests/corpus/archives/RECOM105.ZIP" "$up/RECOM105.ZIP"
printf 'Licence of the demo board\r\n' > "$up/Лицензия.txt"

cd "$board"
TEMP="$board/tmp" ./tyd -B

echo
echo "Demo board built in $board:"
echo "  $board/FILES.TXT     all files (title, areas, BDL, statistics, footer)"
echo "  $board/NEWFILES.TXT  files of the last 7 days"
echo "  $board/TYD.LOG       run log"
echo "  $board/files/empty/FILES.BBS  the list of the new uploads, taken in by this run"
echo "  $board/index0.htm    HTML index of the areas, UTF-8 (open it in a browser)"
echo "  $board/files.json    JSON list of all files (JSONFILE)"
echo "  $board/new.atom      Atom feed of the new files (ATOMFEED)"
echo "  $board/search.htm    search page over files.json; it needs a web server:"
echo "                       python3 -m http.server --bind 127.0.0.1 8080 --directory $board"
echo "                       then open http://127.0.0.1:8080/search.htm"
