#!/usr/bin/env bash
# Capture speed of `zephkit capture` against real time, side by side in one run: 10 s of the
# default production (from 40 s: the grid, particles with their glow, the wobbler and a video)
# with `--jobs 1` and with the default number of jobs, at 640 x 480 and 30 frames a second and
# at 1920 x 1080 and 60 (the default codecs: libx264 + AAC in .mp4). A ratio above 1 is faster
# than real time; wall time includes loading. Processor time is user + system of all processes,
# which a busy machine changes less than the ratio. The load average before each run is shown:
# the machine may be shared.
#
#   bash bench/capture_speed.sh [BIN_DIR] [extra capture arguments...]
#   JOBS="1 2 4 8" bash bench/capture_speed.sh    # also the speed-up per added job at 1920 x 1080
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
from=40000
TIMEFORMAT='%R %U %S'

# run SIZE FPS JOBS-ARGS...: prints "wall processor jobs"
run() {
  local size=$1 fps=$2
  shift 2
  { time "$BIN/zephkit" capture --pack "$BIN/ZUL-Silo.zul" -o "$WORK/bench.mp4" --size "$size" --fps "$fps" \
      --from $from --to $((from + seconds * 1000)) "$@" >"$WORK/out" 2>"$WORK/err"; } 2>"$WORK/time" \
    || { cat "$WORK/err" >&2; exit 1; }
  local jobs
  jobs=$(sed -n 's/.*, \([0-9]*\) jobs (joined.*/\1/p' "$WORK/out")
  read -r real user sys <"$WORK/time"
  echo "$real $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') ${jobs:-1}"
}

report() {  # SIZE FPS LABEL wall processor jobs
  awk -v size="$1" -v fps="$2" -v label="$3" -v r="$4" -v p="$5" -v j="$6" -v s="$seconds" -v load="$7" 'BEGIN {
    printf "capture_speed: %-9s @ %2d fps, %-12s (%2d jobs): %6.1f s wall, %5.2f x real time, %6.1f s processor (load before %s)\n",
      size, fps, label, j, r, s / r, p, load }'
}

echo "capture_speed: $(nproc) cores, $seconds s of video from $from ms"
for setting in "640x480 30" "1920x1080 60"; do
  read -r size fps <<<"$setting"
  load=$(cut -d' ' -f1 /proc/loadavg)
  read -r w p j < <(run "$size" "$fps" --jobs 1 "$@")
  report "$size" "$fps" "--jobs 1" "$w" "$p" "$j" "$load"
  one=$w
  load=$(cut -d' ' -f1 /proc/loadavg)
  read -r w p j < <(run "$size" "$fps" "$@")
  report "$size" "$fps" "default" "$w" "$p" "$j" "$load"
  awk -v a="$one" -v b="$w" -v j="$j" 'BEGIN { printf "capture_speed:   speed-up %.2f x with %d jobs\n", a / b, j }'
done

# The speed-up per added job, at 1920 x 1080 and 60 frames a second.
if [ -n "${JOBS:-}" ]; then
  base=
  for n in $JOBS; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    read -r w p j < <(run 1920x1080 60 --jobs "$n" "$@")
    [ -n "$base" ] || base=$w
    awk -v n="$n" -v w="$w" -v p="$p" -v b="$base" -v s="$seconds" -v load="$load" 'BEGIN {
      printf "capture_speed: --jobs %2d at 1920x1080 @ 60: %6.1f s wall, %5.2f x real time, %6.1f s processor, speed-up %.2f x (%.2f a job; load before %s)\n",
        n, w, s / w, p, b / w, (n > 1 ? (b / w - 1) / (n - 1) : 0), load }'
  done
fi
