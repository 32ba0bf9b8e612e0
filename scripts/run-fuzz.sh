#!/bin/sh
# Runs one libFuzzer target for TYD_FUZZ_SECONDS seconds (default 3):
#   run-fuzz.sh <target> <seed directory> <working corpus directory>
# The working corpus keeps what the target found between runs; inputs that
# fail are written beside it as crash-*, leak-*, timeout-*.
set -eu
target=$1
seeds=$2
work=$3
mkdir -p "$work"
set -- "$work"
if [ -d "$seeds" ]; then set -- "$@" "$seeds"; fi
exec "$target" -max_total_time="${TYD_FUZZ_SECONDS:-3}" -max_len=8192 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work-" "$@"
