#!/bin/sh
# Checks that no include under src/ runs back up the layers. Each folder of
# src/ is one layer; a file may include its own folder and the folders below
# it, never one above. A folder missing from the order fails too, so a new
# folder has to be given its place here.
#   check-layers.sh
set -eu
cd "$(dirname "$0")/.."
order="platform filesbbs logs config html intake lists maint driver"

rank() {
  i=0
  for layer in $order; do
    [ "$layer" = "$1" ] && { echo "$i"; return; }
    i=$((i + 1))
  done
  echo -1
}

bad=0
for dir in src/*/; do
  from=$(basename "$dir")
  if [ "$(rank "$from")" -lt 0 ]; then
    echo "check-layers: src/$from/ has no place in the layer order ($order)"
    bad=1
  fi
done
[ "$bad" -eq 0 ] || exit 1

for file in $(find src -type f \( -name '*.cc' -o -name '*.h' \) | LC_ALL=C sort); do
  from=$(echo "$file" | cut -d/ -f2)
  top=$(rank "$from")
  for to in $(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_0-9]*\)/.*|\1|p' "$file" | sort -u); do
    if [ "$(rank "$to")" -lt 0 ] || [ "$(rank "$to")" -gt "$top" ]; then
      echo "check-layers: $file ($from) includes $to/"
      bad=1
    fi
  done
done
if [ "$bad" -ne 0 ]; then
  echo "check-layers: the layer order is $order (each may include only itself and those before it)"
  exit 1
fi
echo "check-layers: every include of src/ follows $order"
