#!/usr/bin/env bash
# Capture speed of `zephkit capture` against real time: 10 s of the default production at
# 640 x 480 and 30 frames a second (libx264 + AAC in .mp4, the defaults), from 20 s on.
# A ratio above 1 is faster than real time. Also prints the processor time the capture took
# (user + system, all threads), which a busy machine changes less than the wall-clock ratio.
#
#   bash bench/capture_speed.sh [BIN_DIR] [extra capture arguments...]
# BIN_DIR defaults to build/bin; it needs zephkit and ZUL-Silo.zul (target production).
# Draws on the display in DISPLAY, or off-screen without one.
set -euo pipefail
BIN=${1:-build/bin}
shift || true
[ -x "$BIN/zephkit" ] || { echo "no $BIN/zephkit" >&2; exit 1; }
[ -f "$BIN/ZUL-Silo.zul" ] || { echo "no $BIN/ZUL-Silo.zul (build target production)" >&2; exit 1; }
WORK=$(mktemp -d /tmp/zeph-capture-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

seconds=10
TIMEFORMAT='%R %U %S'
{ time "$BIN/zephkit" capture --pack "$BIN/ZUL-Silo.zul" -o "$WORK/bench.mp4" --size 640x480 --fps 30 \
    --from 20000 --to $((20000 + seconds * 1000)) "$@" >"$WORK/out" 2>"$WORK/err"; } 2>"$WORK/time" \
  || { cat "$WORK/err" >&2; exit 1; }
cat "$WORK/out"
read -r real user sys <"$WORK/time"
awk -v s="$seconds" -v r="$real" -v u="$user" -v y="$sys" 'BEGIN {
  printf "capture_speed: %d s of video at 640x480, 30 fps: %.1f s wall (%.2f x real time, loading included), ", s, r, s / r
  printf "%.1f s processor (%.2f processor-seconds per video second)\n", u + y, (u + y) / s }'
