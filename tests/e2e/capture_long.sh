# zephkit capture of 10 s of the default production with the default codecs (.mp4: libx264 and
# AAC) at 30 frames a second: one video and one audio stream, 300 frames, and the two streams
# as long as each other within one frame.
source "$(dirname "$0")/lib/common.bash"

note "10 s captured into an .mp4"
out="$WORK/ten.mp4"
"$BIN/zephkit" capture --pack "$BIN/ZUL-Silo.zul" -o "$out" --size 320x240 --fps 30 --from 30000 --to 40000 \
  >"$WORK/capture.out" 2>"$WORK/capture.err" || { tail -20 "$WORK/capture.err"; fail "capture failed"; }
cat "$WORK/capture.out"
[ -f "$out" ] || fail "no $out"
[ ! -e "$WORK/ten.part.mp4" ] || fail "the partial file was left behind"

streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,nb_frames,duration -of csv=p=0 "$out")
echo "$streams"
[ "$(echo "$streams" | wc -l)" = 2 ] || fail "not two streams"
video=$(echo "$streams" | grep ',video,' || true)
audio=$(echo "$streams" | grep ',audio,' || true)
[ -n "$video" ] && [ -n "$audio" ] || fail "not one video and one audio stream"
[ "$(echo "$video" | cut -d, -f1)" = h264 ] || fail "video is not H.264: $video"
[ "$(echo "$audio" | cut -d, -f1)" = aac ] || fail "audio is not AAC: $audio"
[ "$(echo "$video" | cut -d, -f4)" = 300 ] || fail "not 300 frames: $video"
vdur=$(echo "$video" | cut -d, -f3)
adur=$(echo "$audio" | cut -d, -f3)
awk -v v="$vdur" -v a="$adur" 'BEGIN { d = v - a; if (d < 0) d = -d; exit !(d <= 1 / 30 && v > 9.99 && v < 10.01) }' \
  || fail "video $vdur s and audio $adur s differ by more than a frame"
note "ok: video $vdur s, audio $adur s"
