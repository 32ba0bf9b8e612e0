#!/usr/bin/env bash
# Installs the Debian packages that building and testing TYD need, when they
# are missing. Prints each package it installs. Needs root for apt-get.
set -euo pipefail

# package:file-or-command that shows it is present
need=(
  "cmake:/usr/bin/cmake"
  "g++:/usr/bin/g++"
  "make:/usr/bin/make"
  "libgtest-dev:/usr/include/gtest/gtest.h"
  "libgmock-dev:/usr/include/gmock/gmock.h"
  "zip:/usr/bin/zip"
  "unzip:/usr/bin/unzip"
)
if [ -f scripts/extra-deps.txt ]; then
  while read -r line; do
    [ -n "$line" ] && [ "${line#\#}" = "$line" ] && need+=("$line")
  done < scripts/extra-deps.txt
fi

missing=()
for item in "${need[@]}"; do
  pkg=${item%%:*}
  probe=${item#*:}
  [ -e "$probe" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" != 0 ]; then
  echo "install-deps: not root; install these packages by hand: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
