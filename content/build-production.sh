#!/usr/bin/env bash
# Builds the default production: build-production.sh ZEPHKIT SEQUENCE WORKDIR PACK
#
#   1. zephkit generate writes every file into WORKDIR, with the sequence the Wavelet videos'
#      frames are drawn from (frames.txt) and the list of videos (videos.txt);
#   2. those frames are drawn by the engine (zephkit render, one PNG each) and each video is
#      encoded with zephkit daw encode into WORKDIR/NAME.daw;
#   3. zephkit pack create packs everything into PACK.
#
# The frames are drawn off-screen by the software renderer, whatever display there is: no
# window shows, and every machine draws the same frames.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 ZEPHKIT SEQUENCE WORKDIR PACK" >&2; exit 2; }
zephkit=$1 sequence=$2 work=$3 pack=$4

unset DISPLAY WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1

"$zephkit" generate "$work" --sequence "$sequence"
"$zephkit" pack create "$work/frames.zul" --manifest "$work/frames-manifest.txt" >/dev/null

while IFS=$'\t' read -r name first step count size; do
  [ -n "$name" ] || continue
  rm -rf "$work/frames-$name"
  mkdir -p "$work/frames-$name"
  pictures=()
  for ((k = 0; k < count; k++)); do
    png=$(printf '%s/frames-%s/%04d.png' "$work" "$name" "$k")
    "$zephkit" render --pack "$work/frames.zul" --sequence frames.txt --time $((first + k * step)) \
      --warmup 0 --size "$size" --aspect 2 -o "$png" >/dev/null 2>&1 \
      || { "$zephkit" render --pack "$work/frames.zul" --sequence frames.txt --time $((first + k * step)) \
             --warmup 0 --size "$size" --aspect 2 -o "$png" >/dev/null; exit 1; }
    pictures+=("$png")
  done
  "$zephkit" daw encode -o "$work/$name.daw" --keep 0.1 --tag SILO "${pictures[@]}"
  echo "build-production: $name.daw, $count frames of $size drawn by the engine"
done <"$work/videos.txt"

"$zephkit" pack create "$pack" --manifest "$work/manifest.txt"
