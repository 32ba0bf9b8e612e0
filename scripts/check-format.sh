#!/bin/sh
# Checks that the C++ sources follow .clang-format: every .cc and .h file of
# src/, tests/, bench/ and fuzz/. Prints the places that differ and fails;
# `clang-format -i <file>` puts a file right.
#   check-format.sh [clang-format program]
set -eu
cd "$(dirname "$0")/.."
format=${1:-clang-format}
command -v "$format" >/dev/null || { echo "check-format: $format is missing (apt-get install clang-format)"; exit 1; }
files=$(find src tests bench fuzz -type f \( -name '*.cc' -o -name '*.h' \) | LC_ALL=C sort)
# shellcheck disable=SC2086
if ! "$format" --style=file --dry-run --Werror $files; then
  echo "check-format: the files above do not follow .clang-format"
  exit 1
fi
echo "check-format: $(echo "$files" | wc -l) files follow .clang-format"
